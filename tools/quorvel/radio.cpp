// signal, cell, band, health, status: what the module reports about the
// radio, the serving cell, registration and its own condition.
#include <climits>
#include <string>

#include "commands.hpp"
#include "names.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// An output the library leaves untouched when the cell has no such value.
constexpr int kUntouched = INT_MIN;

// The serving cell's technology from its report: "LTE", "WCDMA", "GSM",
// empty while the module searches or has limited service.
struct Technology {
  bool known = false;
  bool searching = false;
  std::string name;
};

Technology serving_technology(Tool &tool) {
  char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
  const Result result = QUORVEL_CALL(tool, quorvel_getTechnology_wRetry, rat, tool.count());
  Technology technology;
  if (!tool.expect(result, "no serving-cell report in the module's answer")) return technology;
  technology.known = true;
  if (rat == std::string("buSc")) {
    technology.searching = true;
  } else {
    technology.name = unquoted(rat);
    if (technology.name == "4G") technology.name = "LTE";
  }
  return technology;
}

void report_technology(Tool &tool, const Technology &technology) {
  if (!technology.known) {
    tool.report().add("/technology", "Technology", nullptr, "not available");
  } else if (technology.searching) {
    tool.report().add("/technology", "Technology", nullptr, "none (searching or limited service)");
  } else {
    tool.report().add("/technology", "Technology", technology.name, technology.name);
  }
}

const char *level_measure(const std::string &technology) {
  if (technology == "LTE") return "RSRP";
  if (technology == "WCDMA") return "RSCP";
  if (technology == "GSM") return "RxLev";
  return "level";
}

void signal(Tool &tool) {
  Report &report = tool.report();
  tool.require_module();
  const Technology technology = serving_technology(tool);
  report_technology(tool, technology);

  // While the module searches, its report names no cell and the queries
  // over it fail: that is the module's answer, not a failure.
  const bool searching = technology.searching;
  auto cell_answered = [&](const Result &result) {
    return (searching && result.value == -1) ||
           tool.expect(result, "no serving-cell report in the module's answer");
  };

  int level = NO_SERVICE_MARK;
  const Result serving =
      QUORVEL_CALL(tool, quorvel_getSignalLevel2G_3G_wRetry, &level, tool.count());
  if (!cell_answered(serving)) {
    report.add("/level_dbm", "Signal level", nullptr, "not available");
  } else if (searching || level == NO_SERVICE_MARK) {
    report.add("/level_dbm", "Signal level", nullptr, "no service (searching or limited service)");
  } else {
    report.add("/level_dbm", "Signal level", level,
               with_unit(level, "dBm") + " (" + level_measure(technology.name) + ")");
  }

  int quality = kUntouched;
  const Result quality_result =
      QUORVEL_CALL(tool, quorvel_getLevelQuality_wRetry, &quality, tool.count());
  if (!cell_answered(quality_result)) {
    report.add("/quality_db", "Quality", nullptr, "not available");
  } else if (searching) {
    report.add("/quality_db", "Quality", nullptr, "no service");
  } else if (quality == kUntouched) {
    report.add("/quality_db", "Quality", nullptr, "none reported for a GSM cell");
  } else {
    const char *measure = technology.name == "WCDMA" ? "Ec/Io" : "RSRQ";
    report.add("/quality_db", "Quality", quality, with_unit(quality, "dB") + " (" + measure + ")");
  }

  int level_3g = kUntouched;
  const Result result_3g =
      QUORVEL_CALL(tool, quorvel_getSignalLevel3G_wRetry, &level_3g, tool.count());
  if (!cell_answered(result_3g)) {
    report.add("/level_3g_dbm", "2G/3G level", nullptr, "not available");
  } else if (searching || level_3g == kUntouched || level_3g == 0) {
    // An LTE cell has none; 0 while the module searches or has limited
    // service.
    report.set("/level_3g_dbm", nullptr);
  } else {
    report.add("/level_3g_dbm", "2G/3G level", level_3g,
               with_unit(level_3g, "dBm") + " (" + level_measure(technology.name) + ")");
  }

  int rssi = kUntouched, ber = kUntouched;
  const Result csq = QUORVEL_CALL(tool, quorvel_getSignalLevel2G_wRetry, &rssi, &ber, tool.count());
  if (!tool.expect(csq, "no signal quality line (+CSQ) in the module's answer")) {
    report.add("/csq", "RSSI (+CSQ)", nullptr, "not available");
    return;
  }
  report.add("/csq/rssi_dbm", "RSSI (+CSQ)", rssi == NO_SERVICE_MARK ? Json(nullptr) : Json(rssi),
             rssi == NO_SERVICE_MARK ? "not known" : with_unit(rssi, "dBm"));
  report.add("/csq/ber", "Bit error rate", ber,
             ber == 99 ? "99 (not known)" : std::to_string(ber) + " (RXQUAL)");
}

// ------------------------------------------------------------------ cell --

void field(Report &report, const std::string &view, const char *name, int value,
           const std::string &text = {}) {
  report.add("/" + view + "/" + name, name, value, text.empty() ? std::to_string(value) : text);
}

void level_field(Report &report, const std::string &view, const char *name, int value, int state,
                 const char *unit) {
  if (state <= 1 && value == NO_SERVICE_MARK) {
    report.add("/" + view + "/" + name, name, nullptr, "no service");
  } else {
    field(report, view, name, value, with_unit(value, unit));
  }
}

std::string hex_text(int value) {
  return hex(static_cast<unsigned>(value)) + " (" + std::to_string(value) + ")";
}

std::string bandwidth_text(int code) {
  const auto mhz = lte_bandwidth_mhz(code);
  if (!mhz) return "code " + std::to_string(code);
  return fixed(*mhz, *mhz < 2 ? 1 : 0) + " MHz (code " + std::to_string(code) + ")";
}

void cell(Tool &tool) {
  Report &report = tool.report();
  ServingCellInfo info{};
  const Result result = QUORVEL_CALL(tool, quorvel_getInfoTdd_wRetry, &info, tool.count());
  if (!result.ok()) {
    // A module that searches describes no cell.
    if (serving_technology(tool).searching) {
      report.add("/technology", "Technology", nullptr, "none");
      report.add("/state", "State", {{"code", 0}, {"name", cell_state_name(0)}},
                 cell_state_name(0));
      return;
    }
    tool.stop(result.operation, result.value, "no serving-cell report in the module's answer");
  }
  const std::string technology = cell_technology_name(info.technology);
  report.add("/technology", "Technology", technology, technology);
  report.add("/state", "State", {{"code", info.state}, {"name", cell_state_name(info.state)}},
             cell_state_name(info.state));
  report.add("/mcc", "MCC", info.mcc, std::to_string(info.mcc));
  report.add("/mnc", "MNC", info.mnc, std::to_string(info.mnc));
  report.add("/cellId", "Cell ID", info.cellId, hex_text(info.cellId));

  if (info.technology == 3) {
    const auto &c = info.lte;
    report.heading("LTE");
    field(report, "lte", "pcid", c.pcid);
    field(report, "lte", "earfcn", c.earfcn);
    field(report, "lte", "freqBandInd", c.freqBandInd, "band " + std::to_string(c.freqBandInd));
    field(report, "lte", "ulBandwidth", c.ulBandwidth, bandwidth_text(c.ulBandwidth));
    field(report, "lte", "dlBandwidth", c.dlBandwidth, bandwidth_text(c.dlBandwidth));
    field(report, "lte", "tac", c.tac, hex_text(c.tac));
    level_field(report, "lte", "rsrp", c.rsrp, info.state, "dBm");
    field(report, "lte", "rsrq", c.rsrq, with_unit(c.rsrq, "dB"));
    field(report, "lte", "rssi", c.rssi, with_unit(c.rssi, "dBm"));
    field(report, "lte", "srxlev", c.srxlev);
    field(report, "lte", "sinr", c.sinr);
  } else if (info.technology == 2) {
    const auto &c = info.wcdma;
    report.heading("WCDMA");
    field(report, "wcdma", "lac", c.lac, hex_text(c.lac));
    field(report, "wcdma", "uarfcn", c.uarfcn);
    field(report, "wcdma", "psc", c.psc);
    field(report, "wcdma", "rac", c.rac);
    level_field(report, "wcdma", "rscp", c.rscp, info.state, "dBm");
    field(report, "wcdma", "ecio", c.ecio, with_unit(c.ecio, "dB"));
    field(report, "wcdma", "phych", c.phych);
    field(report, "wcdma", "sf", c.sf);
    field(report, "wcdma", "slot", c.slot);
    field(report, "wcdma", "speechCode", c.speechCode);
    field(report, "wcdma", "comMod", c.comMod);
  } else if (info.technology == 1) {
    const auto &c = info.gsm;
    report.heading("GSM");
    field(report, "gsm", "lac", c.lac, hex_text(c.lac));
    field(report, "gsm", "bsic", c.bsic);
    field(report, "gsm", "arfcn", c.arfcn);
    field(report, "gsm", "bandIndicator", c.bandIndicator,
          c.bandIndicator == 1 ? "1 (PCS 1900)" : "0 (DCS 1800)");
    level_field(report, "gsm", "rxlev", c.rxlev, info.state, "dBm");
    const std::pair<const char *, int> rest[] = {
        {"txp", c.txp},
        {"rla", c.rla},
        {"drx", c.drx},
        {"c1", c.c1},
        {"c2", c.c2},
        {"gprs", c.gprs},
        {"tch", c.tch},
        {"ts", c.ts},
        {"ta", c.ta},
        {"maio", c.maio},
        {"hsn", c.hsn},
        {"rxlevSub", c.rxlevSub},
        {"rxlevFull", c.rxlevFull},
        {"rxqualSub", c.rxqualSub},
        {"rxqualFull", c.rxqualFull},
    };
    for (const auto &[name, value] : rest)
      field(report, "gsm", name, value);
  }
}

void cell_id(Tool &tool) {
  int cell_id = 0, area = 0;
  tool.require(QUORVEL_CALL(tool, quorvel_getCellIdAndLac_wRetry, &cell_id, &area, tool.count()),
               "no serving-cell report in the module's answer");
  tool.report().add("/cellId", "Cell ID", cell_id, hex_text(cell_id));
  tool.report().add("/area_code", "Area code", area,
                    hex_text(area) + " (LAC, or TAC of an LTE cell)");
}

// ------------------------------------------------------------------ band --

void band(Tool &tool) {
  Report &report = tool.report();
  const Technology technology = serving_technology(tool);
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
  if (technology.searching || (label == NO_SERVICE_MARK && frequency == 3.0f)) {
    report.add("/frequency_mhz", "Frequency", nullptr, "no service (searching or limited service)");
    report.set("/band", nullptr);
    return;
  }
  report_technology(tool, technology);
  if (label == 0) {
    report.add("/frequency_mhz", "Frequency", nullptr, "channel outside the known bands");
    report.set("/band", nullptr);
  } else {
    report.add("/frequency_mhz", "Downlink frequency", frequency, fixed(frequency, 1) + " MHz");
    report.add("/band", "Band", label, band_label_text(label));
  }
  if (technology.name == "LTE") {
    report.add("/ulBandwidth", "UL bandwidth", ul, bandwidth_text(ul));
    report.add("/dlBandwidth", "DL bandwidth", dl, bandwidth_text(dl));
  }
}

// ---------------------------------------------------------------- health --

void health(Tool &tool) {
  Report &report = tool.report();
  int t1 = 0, t2 = 0, t3 = 0;
  const Result temperatures =
      QUORVEL_CALL(tool, quorvel_getTemperature_wRetry, &t1, &t2, &t3, tool.count());
  if (tool.expect(temperatures, "no temperatures in the module's answer")) {
    report.add("/temperatures_celsius", "Temperatures", {t1, t2, t3},
               with_unit(t1, "°C") + ", " + with_unit(t2, "°C") + ", " + with_unit(t3, "°C"));
  } else {
    report.add("/temperatures_celsius", "Temperatures", nullptr, "not available");
  }
  float voltage = 0;
  const Result supply = QUORVEL_CALL(tool, quorvel_getVoltageModule_wRetry, &voltage, tool.count());
  if (tool.expect(supply, "no supply reading in the module's answer")) {
    report.add("/voltage_v", "Supply voltage", voltage, fixed(voltage, 2) + " V");
  } else {
    report.add("/voltage_v", "Supply voltage", nullptr, "not available");
  }
}

// ---------------------------------------------------------------- status --

void registration(Tool &tool, const Result &result, int state, const std::string &pointer,
                  const std::string &label) {
  if (tool.expect(result, "no registration state in the module's answer")) {
    tool.report().add(pointer, label, {{"state", state}, {"name", registration_name(state)}},
                      registration_name(state) + " (" + std::to_string(state) + ")");
  } else {
    tool.report().add(pointer, label, nullptr, "not available");
  }
}

void status(Tool &tool) {
  Report &report = tool.report();
  tool.require_module();
  report.add("/module_answers", "Module", true, "answers");

  int circuit = -1;
  const Result cs = QUORVEL_CALL(tool, quorvel_getStatusRegister_wRetry, &circuit, tool.count());
  registration(tool, cs, circuit, "/registration", "Registration (CS)");
  int packet = -1;
  const Result ps = QUORVEL_CALL(tool, quorvel_getStatusDataRegister_wRetry, &packet, tool.count());
  registration(tool, ps, packet, "/data_registration", "Registration (PS)");

  int active = -1;
  const Result data =
      QUORVEL_CALL(tool, quorvel_getStatusDataConnection_wRetry, &active, tool.count());
  if (!tool.expect(data, "no state of PDP context 1 in the module's answer")) {
    report.add("/data_connection", "Data connection", nullptr, "not available");
  } else if (active == -1) {
    report.add("/data_connection", "Data connection", nullptr, "context 1 not listed first");
  } else {
    report.add("/data_connection", "Data connection", active == 1,
               active == 1 ? "active (PDP context 1)" : "inactive (PDP context 1)");
  }

  report_technology(tool, serving_technology(tool));

  char access[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
  const Result result = QUORVEL_CALL(tool, quorvel_getAccessTecnology_wRetry, access, tool.count());
  if (!tool.expect(result, "no network information (+QNWINFO) in the module's answer")) {
    report.add("/access_technology", "Access technology", nullptr, "not available");
  } else if (access == std::string("------")) {
    report.add("/access_technology", "Access technology", nullptr, "none, or not a known one");
  } else {
    report.add("/access_technology", "Access technology", access, access);
  }
}

}  // namespace

void add_radio(Commands &commands, CLI::App &app) {
  commands.command(app, "signal", "Signal level and quality of the serving cell, and +CSQ", signal);
  CLI::App *cells = commands.command(
      app, "cell", "The serving cell's report, with the field names of its technology", cell);
  cells->require_subcommand(0, 1);
  commands.command(*cells, "id", "Cell identity and area code only", cell_id);
  commands.command(app, "band", "Downlink frequency and band of the serving cell", band);
  commands.command(app, "health", "The module's temperatures and supply voltage", health);
  commands.command(app, "status",
                   "Whether the module answers, registration, data connection and technology",
                   status);
}

}  // namespace quorvel::cli
