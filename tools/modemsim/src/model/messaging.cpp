// Messages and USSD: the message format and character set, the SIM's
// message store (+CPMS, +CMGL, +CMGD), sending (+CMGS, its prompt and the
// text up to Ctrl-Z), the routing of unsolicited results (+QURCCFG) and
// USSD requests (+CUSD), whose answers come later as unsolicited lines.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// +CMS ERROR codes of 3GPP TS 27.005.
constexpr int kInvalidPduModeParameter = 304;
constexpr int kInvalidTextModeParameter = 305;
constexpr int kSmsSimNotInserted = 310;
constexpr int kInvalidMemoryIndex = 321;
constexpr int kNoNetworkService = 331;

// +CME ERROR codes of a USSD request: no network (TS 27.007), and the
// module's own for a menu choice the network did not offer and for a
// service code it does not know.
constexpr int kNoNetwork = 30;
constexpr int kUnknownMenuChoice = 100;
constexpr int kUnknownServiceCode = 258;

constexpr int kUssdDataCodingScheme = 15;

Reply cms(int code) {
  return Reply().cms_error(code);
}

std::optional<Reply> store_unusable(const Model &m) {
  if (!m.sim_inserted) return cms(kSmsSimNotInserted);
  return std::nullopt;
}

// ------------------------------------------------------------- settings --

Reply format_query(Request &r) {
  return line_ok(std::string("+CMGF: ") + (r.model.text_mode ? "1" : "0"));
}

Reply format_set(Request &r) {
  const std::optional<int> mode = parse_int(trim(r.args));
  if (!mode || *mode < 0 || *mode > 1) return error();
  r.model.text_mode = *mode == 1;
  return ok();
}

Reply character_set_query(Request &r) {
  return line_ok("+CSCS: \"" + r.model.character_set + "\"");
}

Reply character_set_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1) return error();
  for (const char *known : {"GSM", "IRA", "UCS2"}) {
    if (args[0] == known) {
      r.model.character_set = known;
      return ok();
    }
  }
  return error();
}

// ---------------------------------------------------------------- store --

Reply storage_query(Request &r) {
  if (auto failure = store_unusable(r.model)) return *failure;
  const std::string memory = "\"SM\"," + std::to_string(r.model.messages.size()) + "," +
                             std::to_string(r.model.message_capacity);
  return line_ok("+CPMS: " + memory + "," + memory + "," + memory);
}

bool is_listed(const std::string &wanted, const Model::StoredMessage &message) {
  return wanted == "ALL" || wanted == message.status;
}

// AT+CMGL="<stat>": each message as a header line and its text, each ended
// by CR LF, then OK. Listing a received message marks it read.
Reply list_messages(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::string_view args = trim(r.args);
  const bool quoted = args.size() >= 2 && args.front() == '"' && args.back() == '"';
  // PDU mode takes the status as a number and lists PDUs, which this model
  // does not hold.
  if (!m.text_mode) return cms(kInvalidPduModeParameter);
  if (!quoted) return cms(kInvalidTextModeParameter);
  const std::string wanted(args.substr(1, args.size() - 2));
  if (wanted != "ALL" && wanted != "REC UNREAD" && wanted != "REC READ" && wanted != "STO UNSENT" &&
      wanted != "STO SENT") {
    return cms(kInvalidTextModeParameter);
  }

  std::vector<Model::StoredMessage *> listed;
  for (Model::StoredMessage &message : m.messages) {
    if (is_listed(wanted, message)) listed.push_back(&message);
  }
  std::sort(listed.begin(), listed.end(),
            [](const auto *a, const auto *b) { return a->index < b->index; });
  std::string bytes;
  for (Model::StoredMessage *message : listed) {
    bytes += "+CMGL: " + std::to_string(message->index) + ",\"" + message->status + "\",\"" +
             message->address + "\",,\"" + message->timestamp + "\"\r\n" + message->text + "\r\n";
    if (message->status == "REC UNREAD") message->status = "REC READ";
  }
  Reply reply;
  if (!bytes.empty()) reply.raw("\r\n" + bytes);
  return reply.ok();
}

// Which messages a delete flag of AT+CMGD takes besides the one index.
bool flag_deletes(int flag, const Model::StoredMessage &message) {
  switch (flag) {
    case 1:
      return message.status == "REC READ";
    case 2:
      return message.status == "REC READ" || message.status == "STO SENT";
    case 3:
      return message.status != "REC UNREAD";
    case 4:
      return true;
  }
  return false;
}

// AT+CMGD=<index>[,<delflag>]: flag 0 (or none) deletes that one place,
// 1 to 4 delete by status whatever the index.
Reply delete_messages(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2) return error();
  const std::optional<int> index = parse_int(args[0]);
  const std::optional<int> flag = args.size() == 2 ? parse_int(args[1]) : 0;
  if (!index || !flag || *flag < 0 || *flag > 4) return error();
  if (*flag == 0 && (*index < 1 || *index > m.message_capacity)) return cms(kInvalidMemoryIndex);

  std::erase_if(m.messages, [&](const Model::StoredMessage &message) {
    return *flag == 0 ? message.index == *index : flag_deletes(*flag, message);
  });
  return ok();
}

// -------------------------------------------------------------- sending --

bool is_address(std::string_view address) {
  return !address.empty() && address.find_first_not_of("+0123456789*#") == std::string_view::npos;
}

// AT+CMGS="<da>": the prompt, after which the text is taken up to Ctrl-Z.
Reply send_message(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (!m.text_mode) return cms(kInvalidPduModeParameter);  // PDU mode wants a length
  if (args.empty() || args.size() > 2 || !is_address(args[0])) {
    return cms(kInvalidTextModeParameter);
  }
  r.interp.message_destination = args[0];
  return Reply().prompt();
}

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

std::string ussd_line(int status, const std::string &text) {
  return "+CUSD: " + std::to_string(status) + ",\"" + text + "\"," +
         std::to_string(kUssdDataCodingScheme);
}

// The module takes the request with OK; the network answers later, on the
// port that unsolicited results go to, or not at all.
Reply ussd_answer(const Model &m, int status, const std::string &text) {
  Reply reply = ok();
  if (m.ussd_network_answers && m.urc_port == "usbat") {
    reply.pause(std::chrono::milliseconds(m.ussd_answer_delay_ms)).line(ussd_line(status, text));
  }
  return reply;
}

// AT+CUSD=1,"<code>": a service code starts a session, a number answers
// the menu of the open one; AT+CUSD=2 ends the session.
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
  if (!m.registered) return cme(kNoNetwork);

  const std::string &code = args[1];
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

const Command kCommands[] = {
    {"AT+CMGF?", Match::exact, format_query},        {"AT+CMGF=", Match::prefix, format_set},
    {"AT+CSCS?", Match::exact, character_set_query}, {"AT+CSCS=", Match::prefix, character_set_set},
    {"AT+CPMS?", Match::exact, storage_query},       {"AT+CMGL=", Match::prefix, list_messages},
    {"AT+CMGD=", Match::prefix, delete_messages},    {"AT+CMGS=", Match::prefix, send_message},
    {"AT+QURCCFG=", Match::prefix, urc_port},        {"AT+CUSD=", Match::prefix, ussd_request},
};

}  // namespace

std::span<const Command> messaging_commands() {
  return kCommands;
}

// The text up to its Ctrl-Z goes to the network, which answers with the
// message reference, or with an error when there is no network.
Reply message_text(const std::string &text, Model &model, Interpreter &interp) {
  Reply reply = Reply().pause(std::chrono::milliseconds(model.sms_answer_delay_ms));
  if (!model.registered) return reply.cms_error(kNoNetworkService);
  const int reference = interp.next_message_reference;
  interp.next_message_reference = (reference + 1) % 256;
  model.sent.push_back({interp.message_destination, text.substr(0, text.size() - 1), reference});
  return reply.line("+CMGS: " + std::to_string(reference)).ok();
}

}  // namespace modemsim::detail
