// signal, cell, band, health, status: what the module reports about the
// radio, the serving cell, registration and its own condition.
#include <climits>
#include <cstdint>
#include <string>

#include "commands.hpp"
#include "names.hpp"
#include "operators.hpp"
#include "quorvel.h"
#include "radio_state.hpp"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field technology{"technology", "Technology"};
  Field level_dbm{"level_dbm", "Signal level"};
  Field quality_db{"quality_db", "Quality"};
  Field level_3g_dbm{"level_3g_dbm", "2G/3G level"};
  // The +CSQ line has one key for a failed query, a null at "csq", and two below it for the values
  // of one that succeeded. Only one of the two forms is reported in a run.
  Field csq{"csq", "RSSI (+CSQ)"};
  Field csq_rssi_dbm{"csq/rssi_dbm", "RSSI (+CSQ)"};
  Field csq_ber{"csq/ber", "Bit error rate"};
  Field operator_name{"operator_name", "Operator"};
  Field state{"state", "State"};
  Field mcc{"mcc", "MCC"};
  Field mnc{"mnc", "MNC"};
  Field cell_id{"cell_id", "Cell ID"};
  Field area_code{"area_code", "Area code"};
  Field frequency_mhz{"frequency_mhz", "Frequency"};
  // Shares its JSON key with frequency_mhz and differs only in the label: this one is used when a
  // frequency is known, the other when the value is null.
  Field downlink_frequency{"frequency_mhz", "Downlink frequency"};
  Field band_label{"band_label", "Band"};
  Field ul_bandwidth_mhz{"ul_bandwidth_mhz", "UL bandwidth"};
  Field dl_bandwidth_mhz{"dl_bandwidth_mhz", "DL bandwidth"};
  Field temperatures_celsius{"temperatures_celsius", "Temperatures"};
  Field voltage_v{"voltage_v", "Supply voltage"};
  Field module_answers{"module_answers", "Module"};
  Field data_connection{"data_connection", "Data connection"};
  Field serving_network{"serving_network", "Serving network"};
  Field functionality{"functionality", "Functionality"};
  Field operator_selection{"operator_selection", "Operator selection"};
  Field access_technology{"access_technology", "Access technology"};
  Field registration{"registration", "Registration (CS)"};
  Field data_registration{"data_registration", "Registration (PS)"};
} kFields;

// An output the library leaves untouched when the cell has no such value.
constexpr int kUntouched = INT_MIN;

// The serving cell's technology from its report: "LTE", "WCDMA", "GSM",
// empty while the module searches or has limited service.
struct Technology {
  // False when the query itself failed; the two members below then say nothing. When it is true,
  // either `searching` is set and the name is empty, or the name holds the technology.
  bool known = false;
  bool searching = false;
  std::string name;
};

// Asks once and sorts the answer into not known, searching or named. The other commands use it
// both for the name to show and to tell a searching module from a failed query.
Technology serving_technology(Tool &tool) {
  char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
  const Result result = QUORVEL_CALL(tool, quorvel_getTechnology_wRetry, rat, tool.count());
  Technology technology;
  if (!tool.expect(result, "no serving-cell report in the module's answer")) return technology;
  technology.known = true;
  // The std::string makes == compare the characters; an array against a literal would compare
  // addresses.
  if (rat == std::string("buSc")) {
    technology.searching = true;
  } else {
    technology.name = unquoted(rat);
    // The rest of the code compares with "LTE" only, in level_measure and for the bandwidths of
    // band, so the library's "4G" has to be renamed here.
    if (technology.name == "4G") technology.name = "LTE";
  }
  return technology;
}

// The JSON value is null both when the query failed and when the module searches; only the text
// for people tells the two apart.
void report_technology(Tool &tool, const Technology &technology) {
  if (!technology.known) {
    tool.report().add(kFields.technology, nullptr, "not available");
  } else if (technology.searching) {
    tool.report().add(kFields.technology, nullptr, "none (searching or limited service)");
  } else {
    tool.report().add(kFields.technology, technology.name, technology.name);
  }
}

// An empty or unlisted name falls back to the neutral "level", so a level can still be printed
// when the technology is not known.
const char *level_measure(const std::string &technology) {
  if (technology == "LTE") return "RSRP";
  if (technology == "WCDMA") return "RSCP";
  if (technology == "GSM") return "RxLev";
  return "level";
}

// The technology is asked first, because the handling of the later queries depends on whether the
// module searches. Each value is then queried and reported by itself, so one that is missing does
// not hide the others.
void signal(Tool &tool) {
  Report &report = tool.report();
  tool.require_module();
  const Technology technology = serving_technology(tool);
  report_technology(tool, technology);

  // While the module searches, its report names no cell and the queries
  // over it fail: that is the module's answer, not a failure.
  const bool searching = technology.searching;
  // While searching, a result of -1 is accepted before tool.expect is reached, so it is not put to
  // it as a failure. Any other result goes through tool.expect as usual. Callers must still test
  // `searching` afterwards, since an accepted -1 comes with no value.
  auto cell_answered = [&](const Result &result) {
    return (searching && result.value == -1) ||
           tool.expect(result, "no serving-cell report in the module's answer");
  };

  // Preset to the mark, so an output that was not written reads as no service and not as a level
  // of 0 dBm.
  int level = NO_SERVICE_MARK;
  const Result serving =
      QUORVEL_CALL(tool, quorvel_getSignalLevel2G_3G_wRetry, &level, tool.count());
  if (!cell_answered(serving)) {
    report.add(kFields.level_dbm, nullptr, "not available");
  } else if (searching || level == NO_SERVICE_MARK) {
    report.add(kFields.level_dbm, nullptr, "no service (searching or limited service)");
  } else {
    report.add(kFields.level_dbm, level,
               with_unit(level, "dBm") + " (" + level_measure(technology.name) + ")");
  }

  // Preset to a value no cell reports, so a quality that was never written can be told from a real
  // one, 0 included.
  int quality = kUntouched;
  const Result quality_result =
      QUORVEL_CALL(tool, quorvel_getLevelQuality_wRetry, &quality, tool.count());
  if (!cell_answered(quality_result)) {
    report.add(kFields.quality_db, nullptr, "not available");
  } else if (searching) {
    report.add(kFields.quality_db, nullptr, "no service");
  } else if (quality == kUntouched) {
    report.add(kFields.quality_db, nullptr, "none reported for a GSM cell");
  } else {
    // A GSM cell has no quality and was dealt with above, which leaves the choice between the
    // WCDMA and the LTE measure.
    const char *measure = technology.name == "WCDMA" ? "Ec/Io" : "RSRQ";
    report.add(kFields.quality_db, quality, with_unit(quality, "dB") + " (" + measure + ")");
  }

  int level_3g = kUntouched;
  const Result result_3g =
      QUORVEL_CALL(tool, quorvel_getSignalLevel3G_wRetry, &level_3g, tool.count());
  if (!cell_answered(result_3g)) {
    // The order matters: a failed query is shown as not available, while an answer without such a
    // level is only a null in the JSON, set without a label or a text.
    report.add(kFields.level_3g_dbm, nullptr, "not available");
  } else if (searching || level_3g == kUntouched || level_3g == 0) {
    // An LTE cell has none; 0 while the module searches or has limited
    // service.
    report.set("/level_3g_dbm", nullptr);
  } else {
    report.add(kFields.level_3g_dbm, level_3g,
               with_unit(level_3g, "dBm") + " (" + level_measure(technology.name) + ")");
  }

  int rssi = kUntouched, ber = kUntouched;
  const Result csq = QUORVEL_CALL(tool, quorvel_getSignalLevel2G_wRetry, &rssi, &ber, tool.count());
  // +CSQ is a query of its own and not part of the serving-cell report, so a searching module does
  // not excuse a failure here and cell_answered is not used.
  if (!tool.expect(csq, "no signal quality line (+CSQ) in the module's answer")) {
    report.add(kFields.csq, nullptr, "not available");
    return;
  }
  // The mark becomes null in the JSON, so a reader of the document cannot take it for a measured
  // level.
  report.add(kFields.csq_rssi_dbm, rssi == NO_SERVICE_MARK ? Json(nullptr) : Json(rssi),
             rssi == NO_SERVICE_MARK ? "not known" : with_unit(rssi, "dBm"));
  // 99 is the standard's code for a bit error rate that is not known or not detectable. Other
  // values are RXQUAL classes and not percentages, so 3 is shown as "3 (RXQUAL)".
  report.add(kFields.csq_ber, ber == 99 ? Json(nullptr) : Json(ber),
             ber == 99 ? "99 (not known)" : std::to_string(ber) + " (RXQUAL)");
}

// ------------------------------------------------------------------ cell --

// How a word of the serving-cell report is shown, and what unit its JSON
// key names.
enum class Shown {
  number,     // as it is
  dbm,        // a level in dBm
  db,         // a ratio in dB
  level,      // the view's signal level in dBm: none while searching or in limited service
  hex,        // an area code or identity, in hexadecimal for people
  bandwidth,  // an LTE bandwidth code, in MHz
};

// One row of a technology's table: where a word lies in its view and how it is shown. With the
// rows as data, cell_view needs no code of its own for each technology.
template <class View>
struct CellField {
  const char *key;  // snake_case, with the unit
  const char *label;
  // A pointer to member, read as words.*word. It is typed by the view, so a row for one technology
  // cannot be put in the table of another.
  std::int32_t View::*word;
  Shown shown;
};

using Lte = decltype(ServingCellInfo::lte);
using Wcdma = decltype(ServingCellInfo::wcdma);
using Gsm = decltype(ServingCellInfo::gsm);

// clang-format off
constexpr CellField<Lte> kLte[] = {
    {"pcid", "Physical cell ID", &Lte::pcid, Shown::number},
    {"earfcn", "EARFCN", &Lte::earfcn, Shown::number},
    {"band_number", "Band", &Lte::freqBandInd, Shown::number},
    {"ul_bandwidth_mhz", "UL bandwidth", &Lte::ulBandwidth, Shown::bandwidth},
    {"dl_bandwidth_mhz", "DL bandwidth", &Lte::dlBandwidth, Shown::bandwidth},
    {"tac", "TAC", &Lte::tac, Shown::hex},
    {"rsrp_dbm", "RSRP", &Lte::rsrp, Shown::level},
    {"rsrq_db", "RSRQ", &Lte::rsrq, Shown::db},
    {"rssi_dbm", "RSSI", &Lte::rssi, Shown::dbm},
    {"srxlev", "Srxlev", &Lte::srxlev, Shown::number},
    {"sinr", "SINR", &Lte::sinr, Shown::number},
};
// The rows are printed in the order of the table. A new word needs only a row here, with a key not
// yet used in this view.
constexpr CellField<Wcdma> kWcdma[] = {
    {"lac", "LAC", &Wcdma::lac, Shown::hex},
    {"uarfcn", "UARFCN", &Wcdma::uarfcn, Shown::number},
    {"psc", "PSC", &Wcdma::psc, Shown::number},
    {"rac", "RAC", &Wcdma::rac, Shown::number},
    {"rscp_dbm", "RSCP", &Wcdma::rscp, Shown::level},
    {"ecio_db", "Ec/Io", &Wcdma::ecio, Shown::db},
    {"phych", "Physical channel", &Wcdma::phych, Shown::number},
    {"sf", "Spreading factor", &Wcdma::sf, Shown::number},
    {"slot", "Slot", &Wcdma::slot, Shown::number},
    {"speech_code", "Speech code", &Wcdma::speechCode, Shown::number},
    {"com_mod", "Compressed mode", &Wcdma::comMod, Shown::number},
};
// Only rxlev is treated as a level in dBm. The sub and full values of RxLev and RxQual are passed
// on as plain numbers, and their keys name no unit.
constexpr CellField<Gsm> kGsm[] = {
    {"lac", "LAC", &Gsm::lac, Shown::hex},
    {"bsic", "BSIC", &Gsm::bsic, Shown::number},
    {"arfcn", "ARFCN", &Gsm::arfcn, Shown::number},
    {"band_indicator", "Band indicator", &Gsm::bandIndicator, Shown::number},
    {"rxlev_dbm", "RxLev", &Gsm::rxlev, Shown::level},
    {"txp", "TX power", &Gsm::txp, Shown::number},
    {"rla", "RLA", &Gsm::rla, Shown::number},
    {"drx", "DRX", &Gsm::drx, Shown::number},
    {"c1", "C1", &Gsm::c1, Shown::number},
    {"c2", "C2", &Gsm::c2, Shown::number},
    {"gprs", "GPRS", &Gsm::gprs, Shown::number},
    {"tch", "TCH", &Gsm::tch, Shown::number},
    {"ts", "Timeslot", &Gsm::ts, Shown::number},
    {"ta", "Timing advance", &Gsm::ta, Shown::number},
    {"maio", "MAIO", &Gsm::maio, Shown::number},
    {"hsn", "HSN", &Gsm::hsn, Shown::number},
    {"rxlev_sub", "RxLev sub", &Gsm::rxlevSub, Shown::number},
    {"rxlev_full", "RxLev full", &Gsm::rxlevFull, Shown::number},
    {"rxqual_sub", "RxQual sub", &Gsm::rxqualSub, Shown::number},
    {"rxqual_full", "RxQual full", &Gsm::rxqualFull, Shown::number},
};
// clang-format on

std::string hex_text(int value) {
  // The cast hands hex() the bit pattern of the value, while the brackets keep the signed decimal,
  // so a negative value can still be recognised.
  return hex(static_cast<unsigned>(value)) + " (" + std::to_string(value) + ")";
}

std::string bandwidth_text(int code) {
  const auto mhz = lte_bandwidth_mhz(code);
  if (!mhz) return "code " + std::to_string(code);
  // LTE's narrowest bandwidth is 1.4 MHz, so a value below 2 keeps one decimal; the others are
  // whole and are shown without one, as in "10 MHz".
  return fixed(*mhz, *mhz < 2 ? 1 : 0) + " MHz (code " + std::to_string(code) + ")";
}

Json bandwidth_value(int code) {
  const auto mhz = lte_bandwidth_mhz(code);
  // An unknown code gives null here, as the key promises megahertz; the code itself is still shown
  // by bandwidth_text.
  return mhz ? Json(*mhz) : Json(nullptr);
}

void cell_word(Report &report, const std::string &view, const char *key, const char *label,
               int value, Shown shown, bool in_service) {
  // The view's name becomes a level of the document: "lte" and "rsrp_dbm" give "/lte/rsrp_dbm".
  const std::string pointer = "/" + view + "/" + key;
  // Each case returns and there is no default, so a compiler that checks switches over enums can
  // point out a value of Shown added without a case.
  switch (shown) {
    case Shown::number:
      report.add(pointer, label, value, std::to_string(value));
      return;
    case Shown::level:
      // Both conditions are needed. With a cell in service the same number is printed as a level,
      // and out of service a level other than the mark is still shown.
      if (!in_service && value == NO_SERVICE_MARK) {
        report.add(pointer, label, nullptr, "no service");
        return;
      }
      // A level that was not replaced by "no service" is printed like any other value in dBm.
      [[fallthrough]];
    case Shown::dbm:
      report.add(pointer, label, value, with_unit(value, "dBm"));
      return;
    case Shown::db:
      report.add(pointer, label, value, with_unit(value, "dB"));
      return;
    case Shown::hex:
      report.add(pointer, label, value, hex_text(value));
      return;
    case Shown::bandwidth:
      report.add(pointer, label, bandwidth_value(value), bandwidth_text(value));
      return;
  }
}

// The length N is taken from the array, so the tables need no count or end marker. View ties the
// words to a table of the same type.
template <class View, std::size_t N>
void cell_view(Report &report, const char *view, const char *heading, const View &words,
               const CellField<View> (&fields)[N], bool in_service) {
  report.heading(heading);
  for (const CellField<View> &field : fields) {
    cell_word(report, view, field.key, field.label, words.*field.word, field.shown, in_service);
  }
}

// A network without a name is no failure: the JSON gets null and the text says why.
void network_name(Report &report, int mcc, int mnc) {
  const std::string name = operator_name(mcc, mnc);
  report.add(kFields.operator_name, name.empty() ? Json(nullptr) : Json(name),
             name.empty() ? "not in the provider database" : name);
}

void cell(Tool &tool) {
  Report &report = tool.report();
  ServingCellInfo info{};
  const Result result = QUORVEL_CALL(tool, quorvel_getInfoTdd_wRetry, &info, tool.count());
  // A failed query has two meanings, so a second one tells them apart: a searching module is
  // reported as state 0 and the command ends normally, anything else is an error.
  if (!result.ok()) {
    // A module that searches describes no cell.
    if (serving_technology(tool).searching) {
      report.add(kFields.technology, nullptr, "none");
      report.add(kFields.state, {{"code", 0}, {"name", cell_state_name(0)}}, cell_state_name(0));
      return;
    }
    // This call has to leave the function, since the lines below read `info` as filled.
    tool.stop(result, "no serving-cell report in the module's answer");
  }
  const std::string technology = cell_technology_name(info.technology);
  report.add(kFields.technology, technology, technology);
  report.add(kFields.state, {{"code", info.state}, {"name", cell_state_name(info.state)}},
             cell_state_name(info.state));
  report.add(kFields.mcc, info.mcc, std::to_string(info.mcc));
  report.add(kFields.mnc, info.mnc, std::to_string(info.mnc));
  network_name(report, info.mcc, info.mnc);
  report.add(kFields.cell_id, info.cellId, hex_text(info.cellId));

  // States 0 and 1 are the ones without service. It matters only to the rows shown as a level: in
  // state 1 the mark reads "no service", from state 2 on the figure is printed.
  const bool in_service = info.state > 1;
  // The number of the technology picks the one view to read: 3 LTE, 2 WCDMA, 1 GSM. Another number
  // prints none of them, and the report ends with the common values above.
  if (info.technology == 3) cell_view(report, "lte", "LTE", info.lte, kLte, in_service);
  if (info.technology == 2) cell_view(report, "wcdma", "WCDMA", info.wcdma, kWcdma, in_service);
  if (info.technology == 1) cell_view(report, "gsm", "GSM", info.gsm, kGsm, in_service);
}

// Unlike cell, this makes no exception for a searching module: a failed query goes straight to
// tool.require.
void cell_id(Tool &tool) {
  int cell_id = 0, area = 0;
  tool.require(QUORVEL_CALL(tool, quorvel_getCellIdAndLac_wRetry, &cell_id, &area, tool.count()),
               "no serving-cell report in the module's answer");
  tool.report().add(kFields.cell_id, cell_id, hex_text(cell_id));
  tool.report().add(kFields.area_code, area, hex_text(area) + " (LAC, or TAC of an LTE cell)");
}

// ------------------------------------------------------------------ band --

void band(Tool &tool) {
  Report &report = tool.report();
  const Technology technology = serving_technology(tool);
  // Without the technology the code below could not tell a searching module from a missing band,
  // so the command ends before the band is queried.
  if (!technology.known) throw Stop{};
  float frequency = 0;
  int label = 0, ul = 0, dl = 0;
  // This export pauses before each attempt and makes `count` attempts, not
  // count + 1: one more keeps --retries meaning retries.
  const signed char attempts =
      static_cast<signed char>(tool.count() < 127 ? tool.count() + 1 : 127);
  tool.require(
      QUORVEL_CALL(tool, quorvel_getFrequencyBand_wRetry, &frequency, &label, &ul, &dl, attempts),
      "no band for the serving cell's channel");
  // No service shows in two ways: the technology query said so, or the library gave the mark
  // together with a frequency of 3. The exact comparison works because a float holds 3.0 without
  // rounding.
  if (technology.searching || (label == NO_SERVICE_MARK && frequency == 3.0f)) {
    report.add(kFields.frequency_mhz, nullptr, "no service (searching or limited service)");
    report.set("/band_label", nullptr);
    return;
  }
  report_technology(tool, technology);
  // A label of 0 means that the channel matched no band, so the frequency is not shown either.
  // This differs from no service: the technology has already been reported.
  if (label == 0) {
    report.add(kFields.frequency_mhz, nullptr, "channel outside the known bands");
    report.set("/band_label", nullptr);
  } else {
    // The library computes the carrier in tenths of a megahertz.
    report.add(kFields.downlink_frequency, rounded(frequency, 1), fixed(frequency, 1) + " MHz");
    report.add(kFields.band_label, label, band_label_text(label));
  }
  // Only LTE has bandwidth codes to convert; for other technologies `ul` and `dl` are left out of
  // the report.
  if (technology.name == "LTE") {
    report.add(kFields.ul_bandwidth_mhz, bandwidth_value(ul), bandwidth_text(ul));
    report.add(kFields.dl_bandwidth_mhz, bandwidth_value(dl), bandwidth_text(dl));
  }
}

// ---------------------------------------------------------------- health --

void health(Tool &tool) {
  // The temperatures and the voltage are separate queries. Each one reports its value or a null,
  // so a failure of the first does not keep the second from being asked.
  Report &report = tool.report();
  int t1 = 0, t2 = 0, t3 = 0;
  const Result temperatures =
      QUORVEL_CALL(tool, quorvel_getTemperature_wRetry, &t1, &t2, &t3, tool.count());
  if (tool.expect(temperatures, "no temperatures in the module's answer")) {
    // The JSON holds the three readings as an array, in the order in which the library gives them.
    report.add(kFields.temperatures_celsius, {t1, t2, t3},
               with_unit(t1, "°C") + ", " + with_unit(t2, "°C") + ", " + with_unit(t3, "°C"));
  } else {
    report.add(kFields.temperatures_celsius, nullptr, "not available");
  }
  float voltage = 0;
  const Result supply = QUORVEL_CALL(tool, quorvel_getVoltageModule_wRetry, &voltage, tool.count());
  if (tool.expect(supply, "no supply reading in the module's answer")) {
    // The converter's reading times 0.00734 V: two decimals are what it
    // resolves.
    report.add(kFields.voltage_v, rounded(voltage, 2), fixed(voltage, 2) + " V");
  } else {
    report.add(kFields.voltage_v, nullptr, "not available");
  }
}

// ---------------------------------------------------------------- status --

void registration(Tool &tool, const Result &result, int state, const Field &field) {
  // Shared by the circuit and the packet side, which differ only in the field. The code is kept
  // next to its name, so a program can test the number and need not rely on the wording.
  if (tool.expect(result, "no registration state in the module's answer")) {
    tool.report().add(field, {{"code", state}, {"name", registration_name(state)}},
                      registration_name(state) + " (" + std::to_string(state) + ")");
  } else {
    tool.report().add(field, nullptr, "not available");
  }
}

void status(Tool &tool) {
  Report &report = tool.report();
  // Has to come first: the next line reports that the module answers without testing anything
  // itself.
  tool.require_module();
  report.add(kFields.module_answers, true, "answers");

  int circuit = -1;
  const Result cs = QUORVEL_CALL(tool, quorvel_getStatusRegister_wRetry, &circuit, tool.count());
  registration(tool, cs, circuit, kFields.registration);
  // Not registered (searching, denied, no SIM) is the module's state, not
  // a failure.
  report.set("/registered", cs.ok() ? Json(circuit == 1 || circuit == 5) : Json(nullptr));
  // The packet state is reported beside the circuit one but does not enter "/registered". That key
  // rests on the circuit codes alone, 1 for the home network and 5 for roaming, and is null when
  // the query failed.
  int packet = -1;
  const Result ps = QUORVEL_CALL(tool, quorvel_getStatusDataRegister_wRetry, &packet, tool.count());
  registration(tool, ps, packet, kFields.data_registration);

  // The preset -1 survives when the query succeeds without giving a state for context 1. This
  // keeps three cases apart: a failed query, a context not listed first, and a state that was
  // read.
  int active = -1;
  const Result data =
      QUORVEL_CALL(tool, quorvel_getStatusDataConnection_wRetry, &active, tool.count());
  if (!tool.expect(data, "no state of PDP context 1 in the module's answer")) {
    report.add(kFields.data_connection, nullptr, "not available");
  } else if (active == -1) {
    report.add(kFields.data_connection, nullptr, "context 1 not listed first");
  } else {
    report.add(kFields.data_connection, active == 1,
               active == 1 ? "active (PDP context 1)" : "inactive (PDP context 1)");
  }

  const Technology technology = serving_technology(tool);
  report_technology(tool, technology);

  // The last argument has three states: empty when the technology query failed, otherwise whether
  // the module searches. This passes on the answer obtained above, with no need to ask the module
  // again.
  report_serving_network(
      tool, kFields.serving_network,
      technology.known ? std::optional<bool>(technology.searching) : std::nullopt);

  // From here on each value is optional. One that could not be read is reported as not available,
  // and the command goes on to the next.
  const auto level = functionality_level(tool);
  if (level) {
    report.add(kFields.functionality, {{"code", *level}, {"name", functionality_name(*level)}},
               functionality_name(*level) + " (" + std::to_string(*level) + ")");
  } else {
    report.add(kFields.functionality, nullptr, "not available");
  }
  const auto selection = selection_mode(tool);
  if (selection) {
    report.add(kFields.operator_selection,
               {{"code", *selection}, {"name", selection_mode_name(*selection)}},
               selection_mode_name(*selection) + " (" + std::to_string(*selection) + ")");
  } else {
    report.add(kFields.operator_selection, nullptr, "not available");
  }

  char access[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
  const Result result = QUORVEL_CALL(tool, quorvel_getAccessTecnology_wRetry, access, tool.count());
  // Here too, three outcomes are kept apart: a failed query, the placeholder of dashes for no
  // known technology, and a name, which is passed on as it came.
  if (!tool.expect(result, "no network information (+QNWINFO) in the module's answer")) {
    report.add(kFields.access_technology, nullptr, "not available");
  } else if (access == std::string("------")) {
    report.add(kFields.access_technology, nullptr, "none, or not a known one");
  } else {
    report.add(kFields.access_technology, access, access);
  }
}

}  // namespace

// The commands themselves are local to this file. This wrapper and the four below give code
// elsewhere a way to run the same queries on a Tool of its own.
void query_signal(Tool &tool) {
  signal(tool);
}
void query_cell(Tool &tool) {
  cell(tool);
}
void query_status(Tool &tool) {
  status(tool);
}
void query_band(Tool &tool) {
  band(tool);
}
void query_health(Tool &tool) {
  health(tool);
}

void add_radio(Commands &commands, CLI::App &app) {
  commands.command(app, "signal", "Signal level and quality of the serving cell, and +CSQ", signal);
  // The returned command is kept so that "id" can be attached to it and not to the program itself.
  CLI::App *cells = commands.command(
      app, "cell", "The serving cell's report, with the field names of its technology", cell);
  // None or one subcommand: "cell" alone stays valid, and "cell id" is accepted as well.
  cells->require_subcommand(0, 1);
  commands.command(*cells, "id", "Cell identity and area code only", cell_id);
  commands.command(app, "band", "Downlink frequency and band of the serving cell", band);
  commands.command(app, "health", "The module's temperatures and supply voltage", health);
  commands.command(app, "status",
                   "Whether the module answers, registration, data connection, technology, "
                   "serving network, functionality level and operator selection",
                   status);
}

}  // namespace quorvel::cli
