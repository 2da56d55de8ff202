// Radio control and network selection: the functionality level and its
// transitions, the reset commands, the +QCFG network settings, operator
// selection, the LTE receiver's NV item and the base-station scan.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// A hexadecimal mask, with or without "0x".
std::optional<unsigned long long> parse_hex(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The module is on the network while its radio is on and it has not been
// taken off it.
void update_registration(Model &m) {
  m.registered = m.functionality == 1 && m.selection_mode != 2;
}

// --------------------------------------------------------- functionality --

Reply functionality_query(Request &r) {
  return line_ok("+CFUN: " + std::to_string(r.model.functionality));
}

Reply functionality_levels(Request &) {
  return line_ok("+CFUN: (0,1,4),(0,1)");
}

// AT+CFUN=<fun>[,<rst>]: 0 minimum, 1 full, 4 radio off; <rst> 1 restarts
// the module first. The answer comes once the radio has switched.
Reply functionality_set(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2) return error();
  const std::optional<int> level = parse_int(args[0]);
  const std::optional<int> restart = args.size() == 2 ? parse_int(args[1]) : 0;
  if (!level || (*level != 0 && *level != 1 && *level != 4)) return error();
  if (!restart || (*restart != 0 && *restart != 1)) return error();
  if (*restart == 1) {
    if (*level != 1) return error();
    ++m.reboots;
  }
  m.functionality = *level;
  update_registration(m);
  return Reply().pause(milliseconds(m.functionality_delay_ms)).ok();
}

// The module answers, then switches itself off (the simulator goes on
// answering).
Reply power_down(Request &r) {
  ++r.model.power_downs;
  return Reply().ok().line("POWERED DOWN");
}

// AT+QPRTPARA=3 restores the stored configuration: the network settings go
// back to their defaults.
Reply restore_configuration(Request &r) {
  if (r.args != "3") return error();
  const Model defaults;
  Model &m = r.model;
  m.roaming_service = defaults.roaming_service;
  m.scan_mode = defaults.scan_mode;
  m.gsm_wcdma_bands = defaults.gsm_wcdma_bands;
  m.lte_bands = defaults.lte_bands;
  m.debug_control = defaults.debug_control;
  return ok();
}

// ------------------------------------------------------------ +QCFG items --

// AT+QCFG="<item>" reports an item; AT+QCFG="<item>",<value>[,<effect>]
// sets it when `valid` accepts the value.
Reply number_item(Request &r, const char *item, int &value, bool (*valid)(int)) {
  if (r.args.empty()) {
    return line_ok(std::string("+QCFG: \"") + item + "\"," + std::to_string(value));
  }
  if (!r.args.starts_with(",")) return error();
  const std::vector<std::string> args = split_args(r.args.substr(1));
  if (args.empty() || args.size() > 2) return error();
  const std::optional<int> wanted = parse_int(args[0]);
  if (!wanted || !valid(*wanted)) return error();
  value = *wanted;
  return ok();
}

Reply roaming_service(Request &r) {
  return number_item(r, "roamservice", r.model.roaming_service,
                     [](int v) { return v == 1 || v == 2 || v == 255; });
}

Reply scan_mode(Request &r) {
  return number_item(r, "nwscanmode", r.model.scan_mode, [](int v) { return v >= 0 && v <= 3; });
}

Reply debug_control(Request &r) {
  return number_item(r, "DBGCTL", r.model.debug_control, [](int v) { return v == 0 || v == 1; });
}

// AT+QCFG="band",<GSM/WCDMA mask>,<LTE mask>,<TD-SCDMA mask>[,<effect>]
Reply band(Request &r) {
  Model &m = r.model;
  if (r.args.empty()) {
    char text[80];
    std::snprintf(text, sizeof text, "+QCFG: \"band\",0x%x,0x%llx,0x0", m.gsm_wcdma_bands,
                  m.lte_bands);
    return line_ok(text);
  }
  if (!r.args.starts_with(",")) return error();
  const std::vector<std::string> args = split_args(r.args.substr(1));
  if (args.size() < 3 || args.size() > 4) return error();
  const auto gsm_wcdma = parse_hex(args[0]);
  const auto lte = parse_hex(args[1]);
  if (!gsm_wcdma || *gsm_wcdma > 0xFF || !lte || !parse_hex(args[2])) return error();
  m.gsm_wcdma_bands = static_cast<unsigned>(*gsm_wcdma);
  m.lte_bands = *lte;
  return ok();
}

// ------------------------------------------------------ operator selection --

// AT+COPS=<mode>[,<format>[,<oper>]]: 0 automatic, 1 manual, 2 off the
// network, 3 the format only, 4 manual then automatic. The format (0 long
// name, 1 short name, 2 numeric) is the one "+COPS?" answers in from then on.
Reply operator_selection(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  const std::optional<int> mode = args.empty() ? std::nullopt : parse_int(args[0]);
  if (!mode || *mode < 0 || *mode > 4) return error();
  if ((*mode == 1 || *mode == 4) && args.size() < 3) return error();
  if (*mode == 3 && args.size() != 2) return error();
  if (args.size() >= 2) {
    const std::optional<int> format = parse_int(args[1]);
    if (!format || *format < 0 || *format > 2) return error();
    m.operator_format = *format;
  }
  if (*mode != 3) m.selection_mode = *mode;
  update_registration(m);
  return ok();
}

// The <AcT> of +COPS for a station line's technology ("2G" 0, "3G" 2, "4G"
// 7); -1 for anything else.
int access_technology(std::string_view tag) {
  if (tag == "2G") return 0;
  if (tag == "3G") return 2;
  if (tag == "4G") return 7;
  return -1;
}

// AT+COPS=?: the networks in reach, from the stations a scan reports, each
// network code once per technology: the one the module is registered on
// current (2), the others available (1). Then the modes and formats.
//   +COPS: (2,"ZAV Telecom","ZAV Telecom","72405",7),(1,...),,(0-4),(0-2)
Reply network_list(Request &r) {
  const Model &m = r.model;
  if (m.functionality != 1) return cme(kOperationNotAllowed);
  std::vector<std::pair<std::string, int>> listed;
  std::string text = "+COPS: ";
  for (const std::string &station : m.stations) {
    const std::size_t colon = station.find(':');
    if (colon == std::string::npos) continue;
    const std::vector<std::string> fields = split_args(station.substr(colon + 1));
    if (fields.size() < 3) continue;
    const int act = access_technology(fields[0]);
    const std::pair<std::string, int> network{fields[2], act};
    if (act < 0 || std::find(listed.begin(), listed.end(), network) != listed.end()) continue;
    listed.push_back(network);
    const bool current = m.registered && fields[1] == m.operator_name && act == m.access_technology;
    text += std::string(listed.size() > 1 ? "," : "") + "(" + (current ? "2" : "1") + ",\"" +
            fields[1] + "\",\"" + fields[1] + "\",\"" + fields[2] + "\"," + std::to_string(act) +
            ")";
  }
  return line_ok(text + ",,(0-4),(0-2)");
}

// ------------------------------------------------------------------- scan --

// The technology bit of a station line: its first quoted field "2G" (1),
// "3G" (2) or "4G" (4); 0 for anything else.
int technology_bit(const std::string &line) {
  const std::size_t open = line.find('"');
  const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
  if (close == std::string::npos) return 0;
  const std::string tag = line.substr(open + 1, close - open - 1);
  if (tag == "2G") return 1;
  if (tag == "3G") return 2;
  if (tag == "4G") return 4;
  return 0;
}

// AT+QCOPS=<technologies>,<x>: the stations of the technologies asked for
// (1 2G, 2 3G, 4 4G, summed), after a silence while the module scans. The
// radio must be on.
Reply station_scan(Request &r) {
  const Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  const std::optional<int> technologies = args.empty() ? std::nullopt : parse_int(args[0]);
  if (args.size() != 2 || !technologies || *technologies < 1 || *technologies > 7) return error();
  if (m.functionality != 1) return cme(kOperationNotAllowed);
  Reply reply;
  reply.pause(milliseconds(m.scan_silence_ms));
  for (const std::string &station : m.stations) {
    const int bit = technology_bit(station);
    if (bit == 0 || (*technologies & bit) != 0) reply.line(station);
  }
  return reply.pause(milliseconds(m.scan_silence_ms)).ok();
}

const Command kCommands[] = {
    {"AT+CFUN?", Match::exact, functionality_query},
    {"AT+CFUN=?", Match::exact, functionality_levels},
    {"AT+CFUN=", Match::prefix, functionality_set},
    {"AT+QPOWD", Match::exact, power_down},
    {"AT+QPRTPARA=", Match::prefix, restore_configuration},
    {"AT+QCFG=\"roamservice\"", Match::prefix, roaming_service},
    {"AT+QCFG=\"nwscanmode\"", Match::prefix, scan_mode},
    {"AT+QCFG=\"band\"", Match::prefix, band},
    {"AT+QCFG=\"DBGCTL\"", Match::prefix, debug_control},
    {"AT+COPS=?", Match::exact, network_list},
    {"AT+COPS=", Match::prefix, operator_selection},
    {"AT+QCOPS=", Match::prefix, station_scan},
};

}  // namespace

Family radio_control_family() {
  return {"radio control", kCommands};
}

}  // namespace modemsim::detail
