// Configuration profiles and the module's RAM file area they are added
// from, IMS, the packet data contexts and their addresses, NV items and the
// service domain.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"
#include "text.hpp"

namespace modemsim::detail {
namespace {

// File errors of the module's file commands.
constexpr int kFileNotFound = 405;
constexpr int kFileExists = 407;

// Context identifiers the module has room for.
constexpr int kFirstContext = 1;
constexpr int kLastContext = 16;

// --------------------------------------------------------------- profiles --

Reply profile_list(const Model &m) {
  // The module frames the list as one block: the lines between a leading
  // and a trailing CR LF, each line after the first after a CR LF of its own.
  std::string block = "\r\n";
  for (std::size_t i = 0; i < m.profiles.size(); ++i) {
    const Model::Profile &p = m.profiles[i];
    if (i > 0) block += "\r\n";
    block += "+QMBNCFG: \"List\"," + std::to_string(i) + "," + (p.selected ? "1" : "0") + "," +
             (p.activated ? "1" : "0") + ",\"" + p.name + "\",0x0A01080A,20240115";
  }
  block += "\r\n";
  return Reply().raw(block).ok();
}

// The profile a file in the RAM area holds is named after the file.
std::string profile_name(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

// AT+QMBNCFG="list" | "select",<name> | "Add",<RAM:file>
Reply profiles(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty()) return error();
  const std::string &verb = args[0];

  if (equals_nocase(verb, "list") && args.size() == 1) return profile_list(m);
  if (equals_nocase(verb, "select") && args.size() == 2) {
    const auto chosen = std::find_if(m.profiles.begin(), m.profiles.end(),
                                     [&](const Model::Profile &p) { return p.name == args[1]; });
    if (chosen == m.profiles.end()) return error();
    for (Model::Profile &p : m.profiles)
      p.selected = &p == &*chosen;
    return ok();
  }
  if (equals_nocase(verb, "add") && args.size() == 2) {
    const std::string_view file = args[1];
    if (!file.starts_with("RAM:")) return error();
    if (!m.ram_files.contains(std::string(file.substr(4)))) return cme(kFileNotFound);
    const std::string name = profile_name(file.substr(4));
    for (const Model::Profile &p : m.profiles) {
      if (p.name == name) return error();
    }
    m.profiles.push_back({name, false, false});
    return ok();
  }
  return error();
}

// The module's checksum of an upload: the 16-bit words of the data (a last
// odd byte as the high half of a word) combined by XOR, in hexadecimal.
std::string upload_checksum(const std::string &data) {
  unsigned checksum = 0;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    unsigned word = static_cast<unsigned char>(data[i]) << 8;
    if (i + 1 < data.size()) word |= static_cast<unsigned char>(data[i + 1]);
    checksum ^= word;
  }
  char text[8];
  std::snprintf(text, sizeof text, "%x", checksum);
  return text;
}

// AT+QFUPL="RAM:<name>",<size>: "CONNECT", then the module takes exactly
// <size> bytes as the file's contents and reports their size and checksum.
Reply upload(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() < 2) return error();
  const std::string_view file = args[0];
  const std::optional<int> size = parse_int(args[1]);
  if (!file.starts_with("RAM:") || file.size() == 4 || !size || *size < 0) return error();
  std::string name(file.substr(4));
  if (r.model.ram_files.contains(name)) return cme(kFileExists);

  return Reply().line("CONNECT").receive(
      static_cast<std::size_t>(*size), [name](const std::string &data, Model &m) {
        m.ram_files[name] = data;
        return line_ok("+QFUPL: " + std::to_string(data.size()) + "," + upload_checksum(data));
      });
}

// AT+QFDEL="RAM:<name>": the file goes from the module's RAM area.
Reply delete_file(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1 || !args[0].starts_with("RAM:")) return error();
  if (r.model.ram_files.erase(args[0].substr(4)) == 0) return cme(kFileNotFound);
  return ok();
}

// ------------------------------------------------------------ the settings --

// AT+QCFG="ims" asks; AT+QCFG="ims",<value> (a blank after the comma is
// taken) sets: 0 as the profile says, 1 on, 2 off.
Reply ims(Request &r) {
  Model &m = r.model;
  if (r.args.empty()) {
    return line_ok("+QCFG: \"ims\"," + std::to_string(m.ims_setting) + "," +
                   std::to_string(m.ims_state));
  }
  if (r.args.front() != ',') return error();
  const std::optional<int> value = parse_int(trim(r.args.substr(1)));
  if (!value || *value < 0 || *value > 2) return error();
  m.ims_setting = *value;
  m.ims_state = *value == 2 ? 0 : 1;
  return ok();
}

// AT+QCFG="servicedomain" asks; AT+QCFG="servicedomain",<domain>,<effect> sets.
Reply service_domain(Request &r) {
  Model &m = r.model;
  if (r.args.empty()) {
    return line_ok("+QCFG: \"servicedomain\"," + std::to_string(m.service_domain));
  }
  if (r.args.front() != ',') return error();
  const std::vector<std::string> args = split_args(r.args.substr(1));
  const std::optional<int> domain = args.empty() ? std::nullopt : parse_int(args[0]);
  if (!domain || *domain < 0 || *domain > 2 || args.size() > 2) return error();
  if (args.size() == 2) {
    const std::optional<int> effect = parse_int(args[1]);
    if (!effect || *effect < 0 || *effect > 1) return error();
  }
  m.service_domain = *domain;
  return ok();
}

// ------------------------------------------------------- contexts and NV --

std::optional<int> context_id(std::string_view text) {
  const std::optional<int> cid = parse_int(text);
  if (!cid || *cid < kFirstContext || *cid > kLastContext) return std::nullopt;
  return cid;
}

// AT+CGDCONT=<cid> clears the context; AT+CGDCONT=<cid>,<type>,<apn>,...
// defines it (inactive until it is activated).
Reply define_context(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  const std::optional<int> cid = args.empty() ? std::nullopt : context_id(args[0]);
  if (!cid) return error();
  if (args.size() == 1) {
    r.model.contexts.erase(*cid);
    return ok();
  }
  const std::string &type = args[1];
  if (type != "IP" && type != "IPV6" && type != "IPV4V6") return error();
  r.model.contexts[*cid] = {type, args.size() > 2 ? args[2] : "", false, "", ""};
  return ok();
}

Reply list_contexts(Request &r) {
  Reply reply;
  for (const auto &[cid, context] : r.model.contexts) {
    reply.line("+CGDCONT: " + std::to_string(cid) + ",\"" + context.type + "\",\"" + context.apn +
               "\",\"0.0.0.0\",0,0,0,0");
  }
  return reply.ok();
}

// +CGPADDR: <cid>[,<address 1>[,<address 2>]]: no address while the context
// is not active.
std::string address_line(int cid, const Model::PdpContext &context) {
  std::string line = "+CGPADDR: " + std::to_string(cid);
  if (!context.active) return line;
  for (const std::string &address : {context.ipv4, context.ipv6}) {
    if (!address.empty()) line += ",\"" + address + "\"";
  }
  return line;
}

// AT+CGPADDR=<cid> for one context, AT+CGPADDR for all defined ones.
Reply context_addresses(Request &r) {
  const Model &m = r.model;
  Reply reply;
  if (r.args.empty()) {
    for (const auto &[cid, context] : m.contexts)
      reply.line(address_line(cid, context));
    return reply.ok();
  }
  if (r.args.front() != '=') return error();
  const std::optional<int> cid = context_id(r.args.substr(1));
  if (!cid) return error();
  if (const auto found = m.contexts.find(*cid); found != m.contexts.end()) {
    reply.line(address_line(*cid, found->second));
  }
  return reply.ok();
}

// AT+QNVFR="<path>" reads an item as its value was written.
Reply read_item(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1) return error();
  const auto found = r.model.nv_files.find(args[0]);
  if (found == r.model.nv_files.end()) return error();
  return line_ok("+QNVFR: " + found->second);
}

// AT+QNVFW="<path>",<hex bytes> writes an item.
Reply write_item(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 2 || !args[0].starts_with("/nv/") || args[1].empty()) return error();
  for (const char c : args[1]) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return error();
  }
  r.model.nv_files[args[0]] = args[1];
  return ok();
}

const Command kCommands[] = {
    {"AT+QMBNCFG=", Match::prefix, profiles},
    {"AT+QFUPL=", Match::prefix, upload},
    {"AT+QFDEL=", Match::prefix, delete_file},
    {"AT+QCFG=\"ims\"", Match::prefix, ims},
    {"AT+QCFG=\"servicedomain\"", Match::prefix, service_domain},
    {"AT+CGDCONT=", Match::prefix, define_context},
    {"AT+CGDCONT?", Match::exact, list_contexts},
    {"AT+CGPADDR", Match::prefix, context_addresses},
    {"AT+QNVFR=", Match::prefix, read_item},
    {"AT+QNVFW=", Match::prefix, write_item},
};

}  // namespace

Family ims_family() {
  return {"ims", kCommands};
}

}  // namespace modemsim::detail
