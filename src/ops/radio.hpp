// Pure parsers of the radio replies: the serving-cell report, the signal,
// registration and context lines, the technology names, the carrier
// frequency of a channel number and the module's health readings.
//
// None of them touches the port, the lock or the standard streams; all
// their working storage is their own, so they may run in any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "quorvel.h"

namespace quorvel::ops {

// --------------------------------------------------------- serving cell --

// Which words of a ServingCellInfo a report carried: bit n for word n.
using CellWords = std::uint32_t;
constexpr CellWords word_bit(int word) {
  return CellWords{1} << word;
}

// Words that the queries pick out of the record.
inline constexpr int kCellIdWord = 4;
inline constexpr int kAreaCodeWord = 5;    // WCDMA and GSM: lac
inline constexpr int kSignalWord = 9;      // WCDMA: rscp; GSM: rxlev
inline constexpr int kEcioWord = 10;       // WCDMA
inline constexpr int kTacWord = 10;        // LTE
inline constexpr int kLteSignalWord = 11;  // LTE: rsrp
inline constexpr int kRsrqWord = 12;       // LTE

// The serving-cell report, the reply to AT+QENG="servingcell", as a record.
// An LTE report
//   +QENG: "servingcell","NOCONN","LTE","FDD",724,05,1A2B3C4,123,2850,7,5,5,
//          3A1,-95,-10,-65,15,40
// gives technology 3, state 2, mcc 724, mnc 5, cellId 0x1A2B3C4, pcid 123,
// earfcn 2850, freqBandInd 7, bandwidths 5 and 5, tac 0x3A1, rsrp -95,
// rsrq -10, rssi -65, and the last two crosswise: srxlev 40 in word 14,
// sinr 15 in word 15. WCDMA and GSM reports give the area code before the
// cell id; the record keeps the cell id in word 4 and the area code in
// word 5 for every technology. The GSM band field is one character: 1 sets
// bandIndicator, anything else clears it. While the module searches or has
// limited service the signal word (rsrp, rscp, rxlev) is NO_SERVICE_MARK.
//
// The technology is the first of "LTE", "WCDMA" and "GSM" (quoted) that the
// reply names anywhere. Matching stops at the first field that does not
// fit; the words after it are 0 and the result is still 0. Returns 0 with
// all 26 words written; -1 when the reply names no technology or has no
// "+QENG:", and then only word 0 is written (0). `carried`, when given,
// receives the words that the report filled (the signal word counts as
// carried when the state replaced it).
int parse_serving_cell(const char *reply, ServingCellInfo *info, CellWords *carried = nullptr);

// The state word from the report's second field, with its double quotes:
// "SEARCH" 0, "LIMSRV" 1, "NOCONN" 2, "CONNECT" 3, anything else 4.
void parse_cell_state(const char *stateToken, ServingCellInfo *info);

// The 3G level of a serving-cell report: the signal field, the eleventh of
// the report (rscp in WCDMA, rxlev in GSM):
//   +QENG: "servingcell","NOCONN","WCDMA",724,05,1F4A,1A2B3C4,10700,123,1,
//          -85,-6,...                                          ->  -85
// 0 while the module searches or has limited service (result 0). An LTE
// report has no 3G level: result 0 and `rssi` untouched. No "+QENG:": `rssi`
// 0 and -1; a report that ends before the signal field: -1, untouched.
int parse_3g_level(const char *reply, int *rssi);

// The technology name of a serving-cell report, with its double quotes, for
// a buffer of QUORVEL_TECHNOLOGY_SIZE bytes: "\"LTE\"", "\"WCDMA\"", or
// "buSc" while the module searches or has limited service; "\"4G\"" when the
// reply names it. 0, or -1 with `rat` untouched when the reply has no
// "+QENG:" or its report ends before the name is complete.
int parse_technology(const char *reply, char *rat);

// ----------------------------------------------------- signal, network --

// The 2G level in dBm and the bit error rate from
//   +CSQ: 20,99   ->  rssi 2 x 20 - 113 = -73, ber 99
// The index 99 (not known) gives NO_SERVICE_MARK as the level. No "+CSQ:":
// both 0 and -1; a line without its two numbers: -1, both untouched.
int parse_signal_quality(const char *reply, int *rssi, int *ber);

// The state of PDP context 1 from the lines of "AT+CGACT?", wherever the
// line stands among them:
//   +CGACT: 2,0
//   +CGACT: 1,1   ->  1
// 0; without a line for context 1, `status` -1 and -1.
int parse_context_state(const char *reply, int *status);

// The access technology of
//   +QNWINFO: "FDD LTE","72405","LTE BAND 7",2850   ->  "FDD LTE"
// for a buffer of QUORVEL_ACCESS_TECHNOLOGY_SIZE bytes: one of "GSM",
// "GPRS", "WCDMA", "EDGE", "HSDPA", "HSUPA", "HSPA+", "FDD LTE", "TDD LTE",
// or "------" for any other first field (result 0). No "+QNWINFO:": "-----"
// and -1.
int parse_access_technology(const char *reply, char *tecnology);

// ------------------------------------------------------ frequency band --

// A downlink carrier: its frequency in MHz and the band's label (the MHz
// name of an FDD band, the band number written twice for a TDD band).
struct Carrier {
  float frequency;
  int band;
};

// The carrier of an LTE channel (EARFCN): F = F_low + 0.1 (N - N_offs).
std::optional<Carrier> lte_carrier(int earfcn);
// The carrier of a WCDMA downlink channel (UARFCN): F = offset + N / 5.
std::optional<Carrier> wcdma_carrier(int uarfcn);
// The downlink carrier of a GSM channel (ARFCN) and the report's band
// indicator (1 PCS 1900, 0 DCS 1800 for the channels they share).
std::optional<Carrier> gsm_carrier(int arfcn, int band_indicator);

// What the band report gives its caller.
struct BandReport {
  float frequency = 0.0f;
  int band = 0;
  int ul_bandwidth = 0;  // LTE only: the report's codes, unconverted
  int dl_bandwidth = 0;
};

// The band report of a serving-cell report:
//   +QENG: "servingcell","NOCONN","LTE","FDD",724,05,1A2B3C4,123,1300,3,5,5,
//          ...                     ->  1815.0 MHz, band 1800, bandwidths 5, 5
// While the module searches or has limited service: band NO_SERVICE_MARK,
// frequency 3.0, result 0. An LTE channel in no known band: frequency and
// band 0 with the bandwidths, result 0. -1, with everything 0, when the reply
// names no technology, has no "+QENG:", ends before the fields it needs, or
// gives a WCDMA or GSM channel in no known band.
int parse_band_report(const char *reply, BandReport *report);

// ------------------------------------------------------- module health --

// The three temperatures of "+QTEMP: 36,35,37", in the module's order. 0;
// -1 without "+QTEMP:" (all untouched) or with fewer than three numbers
// (those read are written).
int parse_temperatures(const char *reply, int *temperature1, int *temperature2, int *temperature3);

// The voltage of "+QADC: 1,500": 500 x 0.00734 = 3.67 V (the product in
// double precision, rounded to single). 0; without "+QADC:" `voltage` 0.0
// and -1; a line without its second number: -1, `voltage` untouched.
int parse_voltage(const char *reply, float *voltage);

}  // namespace quorvel::ops
