// radio, net and scan: the radio switches, resets, network selection
// settings and the blind search of base stations.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands.hpp"
#include "names.hpp"
#include "operators.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"
#include "radio_state.hpp"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  // Shared by roaming and scan_mode, so the setting has the same JSON key whichever command
  // reported it.
  Field roaming_service{"roaming_service", "Roaming service"};
  Field scan_mode{"scan_mode", "Scan mode"};
  Field band_flags{"band_flags", "Band flags"};
  Field connection_mode{"connection_mode", "Connection mode"};
} kFields;

// ----------------------------------------------------------------- radio --

constexpr const char *kSwitchLeft =
    "the radio may be at any level (quorvel status shows it; quorvel radio on restores it)";

// clang-format off
constexpr Act kRadio[] = {
    {"on", "Radio on (from radio off or minimum functionality)",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_enableRF_wRetry, t.count()); },
     "the radio was not switched on (it switches only from radio off or minimum "
     "functionality) or no answer",
     "radio_on", "Radio", "on", kSwitchLeft},
    {"off", "Radio off (from full functionality)",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_disableRF_wRetry, t.count()); },
     "the radio was not switched off (it switches only from full functionality) or no answer",
     "radio_off", "Radio", "off", kSwitchLeft},
    {"off-hard", "Minimum functionality (from full functionality)",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_disableRF_Hard_wRetry, t.count()); },
     "the radio was not switched off (it switches only from full functionality) or no answer",
     "minimum_functionality", "Radio", "minimum functionality", kSwitchLeft},
    {"reboot", "Reboot the module",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_rebootModule_wRetry, t.count()); },
     "the module did not take the reboot", "rebooting", "Radio", "rebooting"},
    {"power-down", "Power the module down",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_resetModem_wRetry, t.count()); },
     "the module did not answer", "powering_down", "Radio", "powering down"},
    {"factory-reset", "Return the module to its stored configuration",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_resetModemCfg_wRetry, t.count()); },
     "the module did not take the reset", "configuration_restored", "Radio",
     "configuration restored"},
};

// Each call captures nothing, so the table can be constexpr, and takes its retry count from the
// Tool. The home entry makes the same library call as restore_after_scan. The lte-only entry does
// not pass through scan_mode, so it reports its own lte_only key and says nothing of the roaming
// service.
constexpr Act kNet[] = {
    {"home", "Automatic operator selection",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setCopsHome_wRetry, t.count()); },
     "the module did not take the setting", "automatic_selection", "Operator selection",
     "automatic"},
    {"lte-only", "Scan mode LTE only",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setLteConnection_wRetry, t.count()); },
     "the module did not take the setting", "lte_only", "Scan mode", "LTE only"},
    {"antenna-diversity", "The LTE receiver's tuning NV item",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_setAntennaDiversity_wRetry, t.count()); },
     "the module did not take the setting", "receiver_tuning", "Receiver tuning", "set"},
};
// clang-format on

// --------------------------------------------------------------- network --

// A band flag byte in hexadecimal, as the band tables write them ("F0").
std::uint8_t band_byte(const std::string &text, const std::string &what) {
  std::string digits = text;
  // The prefix is cut only when something follows it. "0xF0" becomes "F0", while a bare "0x" keeps
  // its x and is refused by the digit test below.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // These tests must come before the conversion: std::stoul would throw its own exception on an
  // empty text, stop quietly at a stray letter, and accept values the cast would truncate. "F"
  // passes as 0x0F; "0F0" is refused for its length.
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw UsageError(what + " must be a byte in hexadecimal, 00 to FF");
  }
  return static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16));
}

// Option storage for roaming, bands and connection-mode. CLI11 writes into the members while it
// parses and the actions read them later, so an instance must outlive the parse.
struct Bands {
  // Kept as typed until record() converts them, so a malformed byte raises its UsageError when the
  // action runs, before that action calls the library.
  std::vector<std::string> bytes;  // 2G, 3G, 4G flag bytes
  bool extra_lte = false;
  bool preset = false;
  std::string technologies = "all";
  std::string roaming;

  FreqTechnology record() const {
    // Value-initialised, so whatever is not set below is zero. SEARCH_MODE is left at 0 here, and
    // connection_mode fills it in afterwards.
    FreqTechnology record{};
    // With --preset there are no bytes, and the three band fields stay 0. The options accept
    // exactly three values, so the indexes below are in range.
    if (bytes.size() == 3) {
      record.BANDS_2G = band_byte(bytes[0], "the 2G bands");
      record.BANDS_3G = band_byte(bytes[1], "the 3G bands");
      record.BANDS_4G = band_byte(bytes[2], "the 4G bands");
    }
    // Bit 7 carries the extra LTE band and bit 0 the host's preset: --extra-lte alone gives 0x80,
    // both together 0x81. The bands command has no --preset, so it sends 0x00 or 0x80.
    record.OPTIONS = static_cast<std::uint8_t>((extra_lte ? 0x80 : 0) | (preset ? 0x01 : 0));
    return record;
  }
};

// Scan modes of the scan-mode setter and the connection mode.
int search_mode(const std::string &technologies) {
  // The argument has already passed a CLI::IsMember check in both callers, so the final 0 stands
  // for "all". A new technology name added to those checks needs a line here, or it would silently
  // select 0.
  if (technologies == "2g") return 1;
  if (technologies == "3g") return 2;
  if (technologies == "4g") return 3;
  if (technologies == "3g4g") return 4;
  return 0;
}

void roaming(Tool &tool, const std::string &mode) {
  if (mode.empty()) {
    int status = -1;
    tool.require(QUORVEL_CALL(tool, quorvel_getRoaming_wRetry, &status, tool.count()),
                 "no roaming service setting in the module's answer");
    const char *name = status == 1 ? "off" : status == 2 ? "on" : status == 255 ? "automatic" : "";
    tool.report().add(kFields.roaming_service,
                      {{"code", status}, {"name", *name ? Json(name) : Json(nullptr)}},
                      std::to_string(status) + (*name ? std::string(" (") + name + ")" : ""));
    return;
  }
  const unsigned value = mode == "off" || mode == "1" ? 1 : 2;
  tool.require(QUORVEL_CALL(tool, quorvel_setRoaming_wRetry, value, tool.count()),
               "the module did not take the roaming setting");
  tool.report().add(kFields.roaming_service, {{"code", value}, {"name", value == 1 ? "off" : "on"}},
                    std::to_string(value) + (value == 1 ? " (off)" : " (on)"));
}

void scan_mode(Tool &tool, const std::string &technologies) {
  const unsigned mode = static_cast<unsigned>(search_mode(technologies));
  tool.require(QUORVEL_CALL(tool, quorvel_setConnectionModem_wRetry, mode, tool.count()),
               "the module did not answer the scan mode setting");
  tool.report().add(kFields.scan_mode, technologies, technologies);
  tool.report().add(kFields.roaming_service, {{"code", 1}, {"name", "off"}},
                    "1 (set with the scan mode)");
}

void bands(Tool &tool, const Bands &bands) {
  // Converted first, so a bad byte ends the command before anything is sent to the module.
  const FreqTechnology record = bands.record();
  tool.require(QUORVEL_CALL(tool, quorvel_setBrasilianBand_wRetry, record, tool.count()),
               "the module did not answer the band setting");
  // Four two-digit bytes and three spaces take 11 characters. F0 F0 F7 with --extra-lte is shown
  // as "F0 F0 F7 80".
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", record.BANDS_2G, record.BANDS_3G,
                record.BANDS_4G, record.OPTIONS);
  tool.report().add(kFields.band_flags, text, std::string(text) + " (2G 3G 4G options)");
}

void connection_mode(Tool &tool, const Bands &bands) {
  FreqTechnology record = bands.record();
  tool.defer_signals(
      "the bands and the scan mode may be partly set (quorvel net connection-mode "
      "again sets them)");
  record.SEARCH_MODE = search_mode(bands.technologies);
  const Result result = QUORVEL_CALL(tool, quorvel_setConnectionModeAndFrequency_wRetry, record);
  if (result.value == -10) {
    tool.stop(result, "the host's band preset could not be read (flash get SYSTEM_CTRL)");
  }
  tool.require(result,
               "the selection was refused (a single technology without bands?) or a "
               "setting failed");
  tool.report().add(kFields.connection_mode, bands.technologies,
                    bands.technologies + (bands.preset ? ", bands from the host's preset" : ""));
}

// ------------------------------------------------------------------ scan --

// The longest one attempt of the blind search can take by the library's
// limits: its 9 s of pauses, the hard radio off and the radio on (a level
// query of up to 7 s, a 1 s pause and up to 50 s each), four commands of
// up to 7 s each around the scan, up to 120 s for the scan's first byte
// (a module with echo off is silent until it finds a station), and two scan
// reads of up to 144 s of silence.
constexpr long long kScanAttemptSeconds = 9 + 2 * (7 + 1 + 50) + 4 * 7 + 120 + 2 * 144;

// "7 min 21 s", "40 s".
std::string duration_text(long long seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

// When the library last ran the scan's idle callback: the module is silent
// while it scans.
std::atomic<std::int64_t> g_last_tick{0};

// Runs on the caller's thread while the library holds the modem lock: it
// only notes the time.
extern "C" void on_idle_tick(void) {
  // The variable is atomic, so scan_phase can read it without a lock even if the progress line is
  // drawn from another thread.
  g_last_tick = time_usec();
}

// The scan's phase as far as the tool can tell it: before the module's
// silence the radio restarts, during it the module scans, after it the
// radio comes back onto the network.
const char *scan_phase() {
  // Read once, so both tests judge the same tick. Zero means no tick since scan cleared it. The
  // limit is in microseconds: a tick 1.2 s old still counts as scanning, one 1.6 s old means the
  // silence is over.
  const std::int64_t tick = g_last_tick.load();
  if (tick == 0) return "restarting the radio";
  if (time_usec() - tick < 1'500'000) return "scanning for base stations";
  return "back to automatic operator selection";
}

// After an interrupted scan: what the library's own last step did not put
// back, put back now (full functionality, automatic selection).
void restore_after_scan(Tool &tool) {
  // No value means the query failed and recorded that itself; the step is then skipped, since the
  // level to restore from is unknown. At level 4, for example, the radio is switched on and the
  // note names level 4.
  const auto level = functionality_level(tool);
  if (level && *level != 1) {
    if (tool.expect(QUORVEL_CALL(tool, quorvel_enableRF_wRetry, tool.count()),
                    "the radio did not come back on")) {
      tool.note("restored full functionality (the module was at level " + std::to_string(*level) +
                ")");
    }
  }
  // Done after the radio step, and also when that step failed: expect records a failure without
  // throwing. The notes added here end up in the interruption message that finish writes.
  const auto selection = selection_mode(tool);
  if (selection && *selection != 0) {
    if (tool.expect(QUORVEL_CALL(tool, quorvel_setCopsHome_wRetry, tool.count()),
                    "automatic operator selection was not restored")) {
      tool.note("restored automatic operator selection (the mode was " +
                std::to_string(*selection) + ")");
    }
  }
  // Both values date from before any repair, so this note appears only when nothing had to be
  // restored, never beside the two notes above.
  if (level && *level == 1 && selection && *selection == 0) {
    tool.note("the module is at full functionality with automatic operator selection");
  }
}

void scan(Tool &tool, const std::vector<std::string> &technologies) {
  std::set<std::string> chosen(technologies.begin(), technologies.end());
  if (chosen.empty()) chosen = {"2g", "3g", "4g"};
  const bool g2 = chosen.count("2g") > 0, g3 = chosen.count("3g") > 0, g4 = chosen.count("4g") > 0;

  BlindSearchResults results{};
  FreqTechnology &what = results.freq_technology;
  // The scan command sums 1 (2G), 2 (3G) and 4 (4G); these selections give
  // each set of technologies.
  if (g2 && g3 && g4) {
    what.OPTIONS = 0x01;
  } else if (!g4) {
    what.SEARCH_MODE = g2 && g3 ? 0 : g2 ? 1 : 2;
    what.BANDS_2G = g2 ? 0xF0 : 0;
  } else if (!g2 && !g3) {
    what.SEARCH_MODE = 3;
  } else if (g3 && !g2) {
    what.SEARCH_MODE = 4;
    what.BANDS_3G = 0xF0;
    what.BANDS_4G = 0xF7;
  } else {
    what.BANDS_2G = g2 ? 0xF0 : 0;
    what.BANDS_3G = g3 ? 0xF0 : 0;
    what.BANDS_4G = 0xF7;
  }

  const std::int64_t started = time_usec();
  const int attempts = tool.count() + 1;
  tool.defer_signals(
      "the module may be left with its radio off or off the network (quorvel status shows "
      "it; quorvel radio on and quorvel net home restore it)",
      restore_after_scan, [started, attempts] {
        const long long left = std::max<long long>(
            0, attempts * kScanAttemptSeconds - (time_usec() - started) / 1000000);
        return "the module's scan cannot be cut short: it may take up to " + duration_text(left) +
               " more (the library waits up to 120 s for the scan's first byte, up to 144 s of "
               "silence for each of its two scan reads and up to 50 s for each radio switch" +
               (attempts > 1 ? ", and each of " + std::to_string(attempts - 1) +
                                   " retries runs the search again"
                             : std::string()) +
               "); then the radio and automatic selection are put back";
      });
  g_last_tick = 0;
  if (!tool.settings().quiet && ::isatty(tool.error_fd()) == 1) {
    tool.watch()->show_progress(tool.error_fd(), [started] {
      char line[96];
      std::snprintf(line, sizeof line, "%s... %lld s", scan_phase(),
                    static_cast<long long>((time_usec() - started) / 1000000));
      return std::string(line);
    });
  }
  const Result result =
      QUORVEL_CALL(tool, quorvel_startSearchERBs_wRetry, on_idle_tick, &results, tool.count());
  tool.watch()->hide_progress();
  tool.require(result, "the scan gave no station list");

  Json stations = Json::array();
  std::string table = "TECH  MCC  MNC  ORDER KEY  OPERATOR\n";
  for (unsigned i = 0; i < results.entry_count && i < BLIND_SEARCH_MAX_ENTRIES; ++i) {
    const BlindSearchEntry &entry = results.entries[i];
    const std::string technology = entry.technology >= 1 && entry.technology <= 3
                                       ? std::to_string(entry.technology + 1) + "G"
                                       : "?";
    const std::string name = operator_name(entry.mcc, entry.mnc);
    stations.push_back({{"technology", technology},
                        {"mcc", entry.mcc},
                        {"mnc", entry.mnc},
                        {"order_key", entry.order_key},
                        {"operator_name", name.empty() ? Json(nullptr) : Json(name)}});
    char row[64];
    std::snprintf(row, sizeof row, "%-4s  %3d  %3d  %9d  ", technology.c_str(), entry.mcc,
                  entry.mnc, entry.order_key);
    table += row + (name.empty() ? std::string("-") : name) + "\n";
  }
  tool.report().set("/count", results.entry_count);
  tool.report().set("/stations", std::move(stations));
  tool.report().block(results.entry_count == 0 ? std::string("No station found.\n") : table);
}

// ------------------------------------------------------ operator selection --

// <AcT> of +COPS for the technologies the tool names.
int access_technology_code(const std::string &technology) {
  if (technology == "gsm") return 0;
  if (technology == "wcdma") return 2;
  return 7;  // lte
}

const char *access_technology_name(int code) {
  switch (code) {
    case 0:
      return "GSM";
    case 2:
      return "UTRAN";
    case 7:
      return "E-UTRAN";
  }
  return nullptr;
}

const char *operator_status_name(int status) {
  static const char *const names[] = {"unknown", "available", "current", "forbidden"};
  return status >= 0 && status <= 3 ? names[status] : nullptr;
}

struct Selection {
  std::string network;  // MCC and MNC, 5 or 6 digits
  std::string technology;
};

void check_selection(const Selection &selection) {
  if ((selection.network.size() != 5 && selection.network.size() != 6) ||
      selection.network.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("MCC and MNC as 5 or 6 digits, e.g. 72405", "network");
  }
}

// After an interrupted selection or listing: the selection mode it found
// put back (automatic selection, as a rule).
std::function<void(Tool &)> restore_selection(std::optional<int> before) {
  return [before](Tool &tool) {
    const auto now = selection_mode(tool);
    if (!before || !now || *now == *before) {
      if (now) tool.note("the operator selection is " + selection_mode_name(*now));
      return;
    }
    if (*before == 0 && tool.expect(QUORVEL_CALL(tool, quorvel_setCopsHome_wRetry, tool.count()),
                                    "automatic operator selection was not restored")) {
      tool.note("restored automatic operator selection (the mode was " + std::to_string(*now) +
                ")");
    }
  };
}

constexpr const char *kSelectionLeft =
    "the module may be left with manual operator selection (quorvel status shows it; quorvel "
    "net auto restores it)";

// Manual selection of one network (AT+COPS=1,2,"<MCC MNC>"[,<AcT>]),
// through the passthrough.
void select(Tool &tool, const Selection &selection) {
  const auto before = selection_mode(tool);
  tool.defer_signals(kSelectionLeft, restore_selection(before));
  std::string command = "AT+COPS=1,2,\"" + selection.network + "\"";
  if (!selection.technology.empty()) {
    command += "," + std::to_string(access_technology_code(selection.technology));
  }
  const Passed passed = pass_through(tool, command, tool.count());
  if (!passed.ok()) {
    tool.stop(passed.result, "the module did not select " + selection.network +
                                 " (the network refused it, or no answer within the "
                                 "passthrough's limit of about 12 s of silence)");
  }
  const int mcc = std::stoi(selection.network.substr(0, 3));
  const int mnc = std::stoi(selection.network.substr(3));
  const std::string name = operator_name(mcc, mnc);
  tool.report().add(
      "/selected", "Selected",
      {{"mcc", mcc},
       {"mnc", mnc},
       {"operator_name", name.empty() ? Json(nullptr) : Json(name)},
       {"technology", selection.technology.empty() ? Json(nullptr) : Json(selection.technology)}},
      "MCC " + std::to_string(mcc) + ", MNC " + std::to_string(mnc) +
          (name.empty() ? "" : " (" + name + ")") + ", manual selection");
}

// The networks in reach (AT+COPS=?), which the module searches for before
// it answers.
void operators(Tool &tool) {
  const auto before = selection_mode(tool);
  tool.defer_signals(kSelectionLeft, restore_selection(before));
  if (!tool.settings().quiet && ::isatty(tool.error_fd()) == 1) {
    const std::int64_t started = time_usec();
    tool.watch()->show_progress(tool.error_fd(), [started] {
      return "listing the networks in reach (up to about 12 s of silence)... " +
             std::to_string((time_usec() - started) / 1000000) + " s";
    });
  }
  const Passed passed = pass_through(tool, "AT+COPS=?", 0);
  tool.watch()->hide_progress();
  if (!passed.ok()) {
    tool.stop(passed.result,
              "no list of networks (refused, or none within the passthrough's limit of about "
              "12 s of silence)");
  }
  const auto listed = parse_operator_list(passed.reply);
  if (!listed) tool.stop(passed.result, "the list of networks is malformed");
  Json entries = Json::array();
  std::string table = "STATUS     MCC  MNC  TECH     NAME\n";
  for (const NetworkOperator &entry : *listed) {
    const std::string name = operator_name(entry.mcc, entry.mnc);
    const char *status = operator_status_name(entry.status);
    const char *technology = entry.technology ? access_technology_name(*entry.technology) : nullptr;
    entries.push_back(
        {{"status", {{"code", entry.status}, {"name", status ? Json(status) : Json(nullptr)}}},
         {"long_name", entry.long_name},
         {"short_name", entry.short_name},
         {"mcc", entry.mcc},
         {"mnc", entry.mnc},
         {"technology", entry.technology
                            ? Json{{"code", *entry.technology},
                                   {"name", technology ? Json(technology) : Json(nullptr)}}
                            : Json(nullptr)},
         {"operator_name", name.empty() ? Json(nullptr) : Json(name)}});
    char row[96];
    std::snprintf(row, sizeof row, "%-9s  %3d  %3d  %-7s  ", status ? status : "?", entry.mcc,
                  entry.mnc, technology ? technology : "-");
    table += row + entry.long_name + "\n";
  }
  tool.report().set("/operators", std::move(entries));
  tool.report().block(listed->empty() ? std::string("No network in reach.\n") : table);
}

}  // namespace

void add_radio_control(Commands &commands, CLI::App &app) {
  CLI::App *radio = commands.group(app, "radio", "Radio switches, reboot, power-down, reset");
  add_acts(commands, *radio, kRadio);

  CLI::App *net = commands.group(app, "net", "Network selection settings");
  auto options = std::make_shared<Bands>();
  commands
      .command(*net, "roaming", "Show the roaming service, or set it (1 off, 2 on)",
               [options](Tool &tool) { roaming(tool, options->roaming); })
      ->add_option("mode", options->roaming, "off, on, 1 or 2")
      ->check(CLI::IsMember({"off", "on", "1", "2"}));
  auto technologies = std::make_shared<std::string>();
  commands
      .command(*net, "scan-mode",
               "Which technologies the module may use; also sets the roaming service to 1",
               [technologies](Tool &tool) { scan_mode(tool, *technologies); })
      ->add_option("technologies", *technologies, "all, 2g, 3g, 4g or 3g4g")
      ->required()
      ->check(CLI::IsMember({"all", "2g", "3g", "4g", "3g4g"}));
  CLI::App *band_setting =
      commands.command(*net, "bands", "Set the band masks from the 2G, 3G and 4G flag bytes",
                       [options](Tool &tool) { bands(tool, *options); });
  band_setting->add_option("flags", options->bytes, "Three bytes in hexadecimal: 2G 3G 4G")
      ->required()
      ->expected(3);
  band_setting->add_flag("--extra-lte", options->extra_lte, "Select the one more LTE band");
  add_acts(commands, *net, kNet);
  auto mode = std::make_shared<Bands>();
  CLI::App *connection = commands.command(
      *net, "connection-mode",
      "Technologies and bands, with the host's band preset (flash get SYSTEM_CTRL); once, "
      "without retries",
      [mode](Tool &tool) { connection_mode(tool, *mode); },
      [mode] {
        if (mode->preset == !mode->bytes.empty()) {
          throw UsageError("give either --preset or --bands 2G 3G 4G");
        }
      });
  connection->add_option("--tech", mode->technologies, "all (default), 2g, 3g or 3g4g")
      ->check(CLI::IsMember({"all", "2g", "3g", "3g4g"}));
  connection->add_flag("--preset", mode->preset, "Take the bands from the host's preset");
  connection->add_option("--bands", mode->bytes, "Three bytes in hexadecimal: 2G 3G 4G")
      ->expected(3);
  connection->add_flag("--extra-lte", mode->extra_lte, "Select the one more LTE band");

  auto selection = std::make_shared<Selection>();
  CLI::App *selecting = commands.command(
      *net, "select", "Manual operator selection of one network (AT+COPS=1,2,...)",
      [selection](Tool &tool) { select(tool, *selection); },
      [selection] { check_selection(*selection); });
  selecting->add_option("network", selection->network, "MCC and MNC, e.g. 72405")->required();
  selecting->add_option("--technology", selection->technology, "gsm, wcdma or lte")
      ->check(CLI::IsMember({"gsm", "wcdma", "lte"}));
  commands.command(*net, "auto", "Automatic operator selection again", [](Tool &tool) {
    tool.require(QUORVEL_CALL(tool, quorvel_setCopsHome_wRetry, tool.count()),
                 "the module did not take the setting");
    tool.report().add("/automatic_selection", "Operator selection", true, "automatic");
  });
  commands.command(*net, "operators",
                   "The networks in reach, as the module lists them (AT+COPS=?; it searches "
                   "first)",
                   operators);

  auto scanned = std::make_shared<std::vector<std::string>>();
  CLI::App *search = commands.command(
      app, "scan",
      "Blind search of the base stations in reach (restarts the radio; about 15 s or more)",
      [scanned](Tool &tool) { scan(tool, *scanned); });
  search->add_option("--tech", *scanned, "Technologies to scan: 2g, 3g, 4g (default all)")
      ->delimiter(',')
      ->check(CLI::IsMember({"2g", "3g", "4g"}));
}

}  // namespace quorvel::cli
