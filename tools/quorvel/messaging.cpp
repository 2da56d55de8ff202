// sms and ussd: text messages in text mode, and USSD sessions.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "checks.hpp"
#include "commands.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field number{"number", "Sent to"};
  Field count{"count", "Stored messages"};
  Field deleted{"deleted", "Deleted"};
  Field text_mode{"text_mode", "Text mode"};
  Field urc_port{"urc_port", "Unsolicited results"};
} kFields;

// Room for the listing of a full SIM store: 255 messages of a header and
// 160 characters each.
constexpr int kListingBlocks = 256;

// Text mode and the IRA character set, which sending and listing need.
void text_mode(Tool &tool) {
  tool.require(QUORVEL_CALL(tool, quorvel_setSMSMode_wRetry, tool.count()),
               "the module did not answer the text mode setting");
  tool.require(QUORVEL_CALL(tool, quorvel_setCharCode_wRetry, tool.count()),
               "the module did not answer the character set setting");
}

std::string read_standard_input() {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

struct Send {
  std::string number;
  std::string text;
};

// Before anything is sent: the text read from standard input when asked,
// and both arguments checked.
void check_send(Send &message) {
  check_command_text("number", message.number, QUORVEL_SMS_NUMBER_MAX);
  if (message.text == "-") message.text = read_standard_input();
  check_sms_text("text", message.text);
}

// Whether the module is registered (+CREG 1 home, 5 roaming), when it
// says: a text the module refuses while it is not was refused for want of
// the network. The library's send keeps the module's error code to
// itself.
std::optional<bool> registered(Tool &tool) {
  int state = -1;
  const Result result = QUORVEL_CALL(tool, quorvel_getStatusRegister_wRetry, &state, 0);
  if (!result.ok()) return std::nullopt;
  return state == 1 || state == 5;
}

void send(Tool &tool, Send &message) {
  tool.defer_signals("the text may or may not have been sent");
  text_mode(tool);
  int taken = -1;
  const Result sent = QUORVEL_CALL(tool, quorvel_sendSMS_wRetry, message.number.c_str(),
                                   message.text.c_str(), &taken, tool.count_once());
  if (!sent.ok()) {
    if (taken == 0) {
      tool.stop(sent, "no answer to the text: it may or may not have gone out");
    }
    if (registered(tool) == false) {
      tool.stop(sent, "the module is not registered: the network did not take the text",
                Cause::network);
    }
    tool.stop(sent, "the module refused the message");
  }
  tool.report().set("/sent", true);
  tool.report().add(kFields.number, message.number, message.number);
}

// The module's AT+CSDH setting (0: headers without the texts' lengths), or
// nothing when it does not say.
std::optional<int> header_values(Tool &tool) {
  const Passed shown = pass_through(tool, "AT+CSDH?", tool.count());
  if (!shown.result.ok() || final_result(shown.reply) != "OK") return std::nullopt;
  return first_number(shown.reply, "+CSDH: ");
}

// Each header carries its text's length only after "AT+CSDH=1"; the
// listing is walked by those lengths (parse_sms_listing). The setting is
// the module's for every program that lists messages: it is read first
// and put back on every path.
void list(Tool &tool) {
  text_mode(tool);
  const auto before = header_values(tool);
  if (!before) {
    tool.stop(Result{"quorvel_sendCommand_wRetry", -1},
              "no answer to AT+CSDH?: the texts' lengths cannot be asked for and put back");
  }
  auto put_back = [setting = *before](Tool &t) {
    const std::string command = "AT+CSDH=" + std::to_string(setting);
    const Passed back = pass_through(t, command, t.count());
    if (!back.result.ok() || final_result(back.reply) != "OK") {
      t.fail(back.result, "the module did not take " + command + ": its headers stay as they are");
    }
  };
  if (*before != 1) {
    tool.defer_signals("the module may show its headers with the texts' lengths (AT+CSDH=1)",
                       put_back);
    const Passed lengths = pass_through(tool, "AT+CSDH=1", tool.count());
    if (!lengths.result.ok() || final_result(lengths.reply) != "OK") {
      tool.stop(lengths.result,
                "the module did not take AT+CSDH=1 (an error, or no answer): without the texts' "
                "lengths the listing cannot be told from its texts");
    }
  }
  std::vector<char> listing(static_cast<std::size_t>(kListingBlocks) * QUORVEL_SMS_BLOCK_SIZE);
  const Result listed =
      QUORVEL_CALL(tool, quorvel_getSMS_wRetry, listing.data(), kListingBlocks, tool.count());
  if (*before != 1) put_back(tool);
  tool.require(listed, "the listing did not end in OK");
  const SmsListing walked = parse_sms_listing({listing.data(), listing.size()});

  Json array = Json::array();
  std::string text;
  for (const SmsMessage &message : walked.messages) {
    const auto time = sms_time_iso(message.timestamp);
    const bool received = message.status.rfind("REC ", 0) == 0;
    Json entry = {{"index", message.index},
                  {"status", message.status},
                  {"received", received},
                  {"unread", message.status == "REC UNREAD"},
                  {"address", message.address},
                  {"address_type", message.address_type},
                  {"time", time ? Json(*time) : Json(nullptr)},
                  {"text", message.text},
                  {"text_in_hex", message.text_in_hex}};
    array.push_back(std::move(entry));
    text += "#" + std::to_string(message.index) + "  " + message.status + "  " + message.address;
    if (time) text += "  " + time->substr(0, 10) + " " + time->substr(11);
    text += "\n";
    const std::string &body = message.text;
    for (std::size_t at = 0; at <= body.size();) {
      const std::size_t end = body.find('\n', at);
      text += "    " + body.substr(at, end == std::string::npos ? end : end - at) + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  tool.report().set("/messages", std::move(array));
  tool.report().set("/complete", walked.whole());
  if (walked.messages.empty() && walked.whole()) text = "No messages.\n";
  tool.report().block(text);
  if (!walked.whole()) {
    tool.fail(listed, "the listing does not add up (" + walked.problem +
                          "): the messages before it are shown, no text is taken for a header");
  }
}

void count(Tool &tool) {
  int used = -1;
  const Result stored = QUORVEL_CALL(tool, quorvel_getNumSMS_wRetry, &used, tool.count());
  tool.require(stored, "no message count in the module's answer");
  tool.report().add(kFields.count, stored.value, std::to_string(stored.value));
}

struct Delete {
  std::string which;
  bool all = false;
};

void check_delete(const Delete &options) {
  if (options.which == "all" || (options.which.empty() && options.all)) {
    if (!options.all) {
      throw UsageError("deleting every stored message needs --all", "index");
    }
    return;
  }
  if (options.which.empty()) throw UsageError("a message index, or --all", "index");
  if (options.all) throw UsageError("either an index or --all", "index");
  check_sms_index("index", options.which);
}

void remove(Tool &tool, const Delete &options) {
  const bool all = options.all;
  tool.defer_signals(all ? "the messages may or may not have been deleted"
                         : "the message may or may not have been deleted");
  const std::string index = all ? "ALL" : options.which;  // "ALL" as the library takes it
  int deleted = 0;
  const Result result =
      QUORVEL_CALL(tool, quorvel_delSMS_wRetry, index.c_str(), &deleted, tool.count());
  tool.require(result, all ? "the module did not delete the messages"
                           : "the module did not delete message " + index);
  tool.report().add(kFields.deleted, all ? Json("all") : Json(std::stoi(index)),
                    all ? "all messages" : "message " + index);
}

void set_text_mode(Tool &tool) {
  text_mode(tool);
  tool.report().add(kFields.text_mode, true, "on, IRA character set");
}

// ------------------------------------------------------------------ USSD --

void ussd(Tool &tool, const std::string &code) {
  tool.defer_signals(
      "unsolicited results may stay routed to this port (quorvel ussd urc-port "
      "uart1 routes them back)");
  char answer[QUORVEL_USSD_RESULT_SIZE] = "";
  const Result result =
      QUORVEL_CALL(tool, quorvel_USSDHandler_wRetry, answer, 0, code.c_str(), tool.count_once());
  if (result.value == -2) {
    // The library's text for the error, and the code it was made from.
    const auto meaning = library_text(answer);
    const bool network = meaning && meaning->network;
    tool.stop(result, answer, network ? Cause::network : Cause::module,
              meaning ? meaning->code : std::nullopt);
  }
  tool.require(result, "no answer from the network");
  const auto parsed = parse_ussd_answer(answer);
  if (!parsed) {
    tool.report().set("/answer", answer);
    tool.stop(result, "the answer holds no +CUSD line");
  }
  Report &report = tool.report();
  report.set("/code", code);
  report.set("/status", {{"code", parsed->status}, {"name", ussd_status_name(parsed->status)}});
  report.set("/text", parsed->text);
  report.set("/coding", parsed->coding ? Json(*parsed->coding) : Json(nullptr));
  report.set("/session_open", parsed->status == 1);
  report.block(parsed->text);
  if (parsed->status == 1) {
    report.block("(the network waits for a reply: quorvel ussd CHOICE)");
  } else if (parsed->status != 0) {
    report.block("(" + ussd_status_name(parsed->status) + ")");
  }
}

void urc_port(Tool &tool, const std::string &port) {
  const int value = port == "uart1" ? 1 : 2;
  tool.require(QUORVEL_CALL(tool, quorvel_changeToUrcPort_wRetry, value, tool.count()),
               "the module did not answer the routing");
  tool.report().add(kFields.urc_port, port, "routed to " + port);
}

}  // namespace

void add_messaging(Commands &commands, CLI::App &app) {
  CLI::App *sms = commands.group(app, "sms", "Text messages (text mode, IRA character set)");
  auto message = std::make_shared<Send>();
  CLI::App *sending = commands.command(
      *sms, "send", "Send a text message (sets text mode first; no retry unless --retries)",
      [message](Tool &tool) { send(tool, *message); }, [message] { check_send(*message); });
  sending->add_option("number", message->number, "The destination")->required();
  sending
      ->add_option("text", message->text,
                   "The text (at most " + std::to_string(QUORVEL_SMS_TEXT_MAX) +
                       " characters; - reads standard input)")
      ->required();
  commands.command(*sms, "list", "List the stored messages (sets text mode first)", list);
  commands.command(*sms, "count", "Count the stored messages", count);
  auto which = std::make_shared<Delete>();
  CLI::App *deleting = commands.command(
      *sms, "delete", "Delete one message, or every stored message with --all",
      [which](Tool &tool) { remove(tool, *which); }, [which] { check_delete(*which); });
  deleting->add_option("index", which->which, "A message index (all, with --all: every one)");
  deleting->add_flag("--all", which->all, "Delete every stored message");
  commands.command(*sms, "text-mode", "Put the module in text mode with the IRA character set",
                   set_text_mode);

  auto code = std::make_shared<std::string>();
  CLI::App *session = commands.command(
      app, "ussd", "Run a USSD request, or answer the open menu (no retry unless --retries)",
      [code](Tool &tool) { ussd(tool, *code); },
      [code] {
        if (code->empty()) throw UsageError("a USSD code is required, e.g. *222#", "code");
        check_command_text("code", *code, QUORVEL_USSD_CODE_MAX);
      });
  session->add_option("code", *code, "The USSD string: a service code such as *222#, or a choice");
  session->require_subcommand(0, 1);
  auto port = std::make_shared<std::string>();
  CLI::App *routing = commands.command(*session, "urc-port",
                                       "Route unsolicited results to uart1 or usbat (this port)",
                                       [port](Tool &tool) { urc_port(tool, *port); });
  routing->add_option("port", *port, "uart1 or usbat")
      ->required()
      ->check(CLI::IsMember({"uart1", "usbat"}));
}

}  // namespace quorvel::cli
