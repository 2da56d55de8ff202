// Names and units for the numbers the library reports: registration and
// call states as 3GPP TS 27.007 names them, the serving cell's state and
// technology, band labels, levels in dBm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::cli {

// +CREG / +CGREG <stat>.
std::string registration_name(int state);
// +CLCC <dir> and <stat>.
std::string call_direction_name(int direction);
std::string call_state_name(int state);
// +CUSD <m>.
std::string ussd_status_name(int status);
// ServingCellInfo.technology and .state.
std::string cell_technology_name(int technology);
std::string cell_state_name(int state);
// +QSIMSTAT <inserted_status>.
std::string sim_card_name(int status);
// The band label of quorvel_getFrequencyBand_wRetry: "2600 MHz band", or
// "TDD band 38" for the labels 3838 and 4141.
std::string band_label_text(int label);
// An LTE bandwidth code of the serving-cell report in MHz (0 is 1.4 MHz,
// 5 is 20 MHz), when it is one of the six.
std::optional<double> lte_bandwidth_mhz(int code);

// "-95 dBm"; a unit after any number: "-10 dB".
std::string with_unit(int value, std::string_view unit);
// A number with a fixed count of decimals: fixed(2655.0, 1) is "2655.0".
std::string fixed(double value, int decimals);
// The number rounded to `decimals` places, for the JSON document: a float
// reading 3.67 gives 3.67, not 3.6700000762939453.
double rounded(double value, int decimals);
// A number in hexadecimal, upper case ("3A1").
std::string hex(long long value);

// The text without one pair of surrounding double quotes.
std::string unquoted(std::string_view text);

}  // namespace quorvel::cli
