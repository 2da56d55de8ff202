// USSD (3GPP TS 27.007 +CUSD) and the routing of unsolicited results
// (+QURCCFG): a request is taken with OK, and the network's answer comes
// later as an unsolicited "+CUSD:" line, on the port unsolicited results
// are routed to. Strings and answers travel in the +CSCS character set.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"
#include "sms/charset.hpp"

namespace modemsim::detail {
namespace {

// +CME ERROR codes of a USSD request: no network (TS 27.007), and the
// module's own for a menu choice the network did not offer and for a
// service code it does not know.
constexpr int kNoNetwork = 30;
constexpr int kUnknownMenuChoice = 100;
constexpr int kUnknownServiceCode = 258;

constexpr int kUssdDataCodingScheme = 15;

// ----------------------------------------------------------------- URCs --

// AT+QURCCFG="urcport"[,"<port>"]: where unsolicited results go.
Reply urc_port(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args[0] != "urcport" || args.size() > 2) return error();
  if (args.size() == 1) return line_ok("+QURCCFG: \"urcport\",\"" + r.model.urc_port + "\"");
  if (args[1] != "uart1" && args[1] != "usbat") return error();
  r.model.urc_port = args[1];
  return ok();
}

// ----------------------------------------------------------------- USSD --

bool is_service_code(std::string_view code) {
  return code.size() >= 2 && (code.front() == '*' || code.front() == '#') && code.back() == '#' &&
         code.find_first_not_of("0123456789*#") == std::string_view::npos;
}

bool is_menu_choice(std::string_view code) {
  return !code.empty() && code.find_first_not_of("0123456789") == std::string_view::npos;
}

// The answer's text travels in the host's character set (UCS2 hex while
// AT+CSCS="UCS2").
std::string ussd_line(const Model &m, int status, const std::string &text) {
  return "+CUSD: " + std::to_string(status) + ",\"" + sms::to_set(text, m.character_set) + "\"," +
         std::to_string(kUssdDataCodingScheme);
}

// The module takes the request with OK; the network answers later, on the
// port that unsolicited results go to, or not at all.
Reply ussd_answer(const Model &m, int status, const std::string &text) {
  Reply reply = ok();
  if (m.ussd_network_answers && urcs_here(m)) {
    reply.pause(std::chrono::milliseconds(m.ussd_answer_delay_ms)).line(ussd_line(m, status, text));
  }
  return reply;
}

// AT+CUSD=1,"<code>": a service code starts a session, a number answers
// the menu of the open one; AT+CUSD=2 ends the session. A request needs
// the card unlocked and the network.
Reply ussd_request(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 3) return error();
  const std::optional<int> mode = parse_int(args[0]);
  if (!mode || *mode < 0 || *mode > 2) return error();
  if (*mode == 2) {
    m.ussd_open_menu.clear();
    return ok();
  }
  if (args.size() == 1) return ok();  // only the presentation of results
  if (auto failure = sim_not_ready(m)) return *failure;
  if (!m.registered) return cme(kNoNetwork);

  // The string comes in the host's character set.
  const std::optional<std::string> decoded = sms::from_set(args[1], m.character_set);
  if (!decoded) return cme(kUnknownServiceCode);
  const std::string &code = *decoded;
  if (is_service_code(code)) {
    const auto service = m.ussd_services.find(code);
    if (service == m.ussd_services.end()) return cme(kUnknownServiceCode);
    const bool menu = !service->second.options.empty();
    m.ussd_open_menu = menu ? code : "";
    return ussd_answer(m, menu ? 1 : 0, service->second.answer);
  }
  if (!is_menu_choice(code)) return cme(kUnknownServiceCode);
  // A choice with no menu open: the session has expired on the network.
  const auto menu = m.ussd_services.find(m.ussd_open_menu);
  m.ussd_open_menu.clear();
  if (menu == m.ussd_services.end()) return ussd_answer(m, 2, "UNKNOWN APPLICATION");
  const auto option = menu->second.options.find(code);
  if (option == menu->second.options.end()) return cme(kUnknownMenuChoice);
  return ussd_answer(m, 0, option->second);
}

Reply ussd_modes(Request &) {
  return line_ok("+CUSD: (0-2)");
}

// clang-format off
const Command kCommands[] = {
    {"AT+QURCCFG=", Match::prefix, urc_port},
    {"AT+CUSD=?",   Match::exact,  ussd_modes},
    {"AT+CUSD=",    Match::prefix, ussd_request},
};
// clang-format on

// ------------------------------------------------------------ state keys --

// ussd_service = <code> <answer>: the network's answer to a service code
// (a new one, or in place of the one it had); "none" forgets them all.
std::string set_ussd_service(Model &m, Interpreter &, std::string_view value) {
  value = trim(value);
  if (value == "none") {
    m.ussd_services.clear();
    m.ussd_open_menu.clear();
    return "";
  }
  const std::string_view code = value.substr(0, value.find(' '));
  const std::string_view answer = trim(value.substr(code.size()));
  if (!is_service_code(code) || answer.empty()) return "expected <code> <answer>: *222# Saldo 10";
  m.ussd_services[std::string(code)] = {std::string(answer), {}};
  return "";
}

std::vector<std::string> ussd_service_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const auto &[code, service] : m.ussd_services)
    entries.push_back(code + " " + service.answer);
  return entries;
}

// ussd_option = <code> <choice> <answer>: the answer to a choice in the
// menu of a service; the service then opens a menu.
std::string set_ussd_option(Model &m, Interpreter &, std::string_view value) {
  value = trim(value);
  const std::string_view code = value.substr(0, value.find(' '));
  value = trim(value.substr(code.size()));
  const std::string_view choice = value.substr(0, value.find(' '));
  const std::string_view answer = trim(value.substr(choice.size()));
  if (!is_menu_choice(choice) || answer.empty()) {
    return "expected <code> <choice> <answer>: *144# 1 Recarga";
  }
  const auto service = m.ussd_services.find(std::string(code));
  if (service == m.ussd_services.end())
    return "no service " + std::string(code) + " (ussd_service)";
  service->second.options[std::string(choice)] = std::string(answer);
  return "";
}

std::vector<std::string> ussd_option_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const auto &[code, service] : m.ussd_services) {
    for (const auto &[choice, answer] : service.options)
      entries.push_back(code + " " + choice + " " + answer);
  }
  return entries;
}

constexpr int kLongestDelay = 3600 * 1000;

const StateKey kState[] = {
    word_key<&Model::urc_port, "uart1|usbat">("urc_port"),
    {"ussd_service", "<code> <answer>|none", set_ussd_service, nullptr, ussd_service_entries},
    {"ussd_option", "<code> <choice> <answer>", set_ussd_option, nullptr, ussd_option_entries},
    number_key<&Model::ussd_answer_delay_ms, 0, kLongestDelay>("ussd_answer_delay_ms"),
    switch_key<&Model::ussd_network_answers>("ussd_network_answers"),
};

}  // namespace

Family ussd_family() {
  return {"ussd", kCommands, kState};
}

}  // namespace modemsim::detail
