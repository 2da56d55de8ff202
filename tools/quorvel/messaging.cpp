// sms and ussd: text messages in text mode, and USSD sessions.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "commands.hpp"
#include "module_settings.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"
#include "texts.hpp"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field number{"number", "Sent to"};
  Field parts{"parts", "Parts"};
  Field count{"count", "Stored messages"};
  Field deleted{"deleted", "Deleted"};
  Field text_mode{"text_mode", "Text mode"};
  Field urc_port{"urc_port", "Unsolicited results"};
} kFields;

// Room for the listing of a full store in the UCS2 set: 255 messages, each
// a header with its address in UCS2 (about 150 characters) and a text of
// at most 640 hexadecimal digits (160 characters, four digits each).
constexpr int kListingBlocks = 1024;

// Text mode, which sending and listing need.
void text_mode(Tool &tool) {
  tool.require(QUORVEL_CALL(tool, quorvel_setSMSMode_wRetry, tool.count()),
               "the module did not answer the text mode setting");
}

// Reads blocks of up to 512 bytes until read returns 0 or less, so the input's length is not
// limited here; check_send applies the limit afterwards.
std::string read_standard_input() {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Removes every newline at the end, such as the one echo adds, but keeps those inside the text:
  // "a\nb\n\n" becomes "a\nb". Input of newlines alone becomes empty.
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

constexpr int kDefaultMostParts = 6;

struct Send {
  std::string number;
  std::string text;
  int most_parts = kDefaultMostParts;
  TextPlan plan = {};
};

// "7 parts of up to 59 characters (UCS2)", or "one message (UCS2)".
std::string parts_text(const TextPlan &plan) {
  const std::size_t parts = plan.parts.size();
  return (parts == 1 ? std::string("one message") : std::to_string(parts) + " parts") +
         " of up to " + std::to_string(most_characters(plan)) + " characters (" +
         alphabet_name(plan) + ")";
}

// Before anything is sent: the text read from standard input when asked,
// both arguments checked, and the parts the text needs.
void check_send(Send &message) {
  check_command_text("number", message.number, QUORVEL_SMS_NUMBER_MAX);
  if (message.text == "-") message.text = read_standard_input();
  check_sms_text("text", message.text);
  message.plan = *plan_text(message.text, message.number);
  if (message.plan.parts.size() > static_cast<std::size_t>(message.most_parts)) {
    throw UsageError(std::to_string(message.plan.characters) + " characters need " +
                         parts_text(message.plan) + ", more than --max-parts " +
                         std::to_string(message.most_parts),
                     "text");
  }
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

// The concatenation's reference: another for each long text, so that a
// phone does not join the parts of two.
int new_reference() {
  std::random_device random;
  return static_cast<int>(random() & 0xFF);
}

// The module's character set and text parameters for the plan: +CSCS for
// the destination and a text not in hexadecimal, +CSMP's coding and its
// first octet's TP-UDHI for hexadecimal data.
void set_for(Tool &tool, ModuleSettings &settings, const TextPlan &plan) {
  const std::string set = std::string("\"") + character_set(plan) + "\"";
  const Result character_set = settings.set(tool, Setting::character_set, set);
  if (!character_set.ok()) {
    tool.stop(character_set, "the module did not take AT+CSCS=" + set);
  }
  const std::string &before = settings.before(tool, Setting::text_parameters);
  std::optional<TextParameters> parameters = text_parameters(before);
  if (!parameters) {
    tool.stop({"quorvel_sendCommand_wRetry", 0},
              "the module's text mode parameters (+CSMP: " + before + ") cannot be read");
  }
  parameters->first_octet = (parameters->first_octet & ~0x40) | (with_header(plan) ? 0x40 : 0);
  parameters->coding = coding(plan);
  const std::string wanted = text_parameters_value(*parameters);
  const Result set_parameters = settings.set(tool, Setting::text_parameters, wanted);
  if (!set_parameters.ok()) {
    tool.stop(set_parameters, "the module did not take AT+CSMP=" + wanted);
  }
}

void send_parts(Tool &tool, const Send &message) {
  const TextPlan &plan = message.plan;
  const std::size_t parts = plan.parts.size();
  const int reference = new_reference();
  const std::string number = export_number(plan, message.number);
  Report &report = tool.report();
  Json sent_parts = Json::array(), not_sent = Json::array();
  for (std::size_t part = 1; part <= parts; ++part)
    not_sent.push_back(part);
  report.set("/number", message.number);
  report.set("/parts", parts);
  report.set("/alphabet", plan.ucs2 ? "ucs2" : "gsm7");
  if (with_header(plan)) report.set("/reference", reference);
  for (std::size_t part = 0; part < parts; ++part) {
    report.set("/parts_sent", sent_parts);
    report.set("/parts_not_sent", not_sent);
    const std::string text = export_text(plan, part, reference);
    const std::string which =
        parts == 1 ? "the text"
                   : "part " + std::to_string(part + 1) + " of " + std::to_string(parts);
    int taken = -1;
    const Result sent = QUORVEL_CALL(tool, quorvel_sendSMS_wRetry, number.c_str(), text.c_str(),
                                     &taken, tool.count_once());
    if (!sent.ok()) {
      if (taken == 0) {
        tool.stop(sent, "no answer to " + which + ": it may or may not have gone out");
      }
      if (registered(tool) == false) {
        tool.stop(sent, "the module is not registered: the network did not take " + which,
                  Cause::network);
      }
      tool.stop(sent, "the module refused " + which);
    }
    sent_parts.push_back(part + 1);
    not_sent.erase(not_sent.begin());
  }
  report.set("/parts_sent", sent_parts);
  report.set("/parts_not_sent", not_sent);
}

void send(Tool &tool, Send &message) {
  const TextPlan &plan = message.plan;
  if (plan.parts.size() > 1 && !tool.settings().quiet) {
    write_all(tool.error_fd(), "quorvel: sms send: " + std::to_string(plan.characters) +
                                   " characters: " + parts_text(plan) + "\n");
  }
  const auto settings = settings_kept(
      tool,
      "the text may be partly sent, and the module's character set and text mode parameters "
      "left as they were set for it (quorvel at AT+CSCS? and AT+CSMP? show them)");
  text_mode(tool);
  settings->around(tool, [&] {
    set_for(tool, *settings, plan);
    send_parts(tool, message);
  });
  tool.report().add(kFields.number, message.number, message.number);
  tool.report().set("/sent", true);
  if (plan.parts.size() > 1) {
    tool.report().add(kFields.parts, plan.parts.size(),
                      std::to_string(plan.parts.size()) + " (" + alphabet_name(plan) + ")");
  }
}

// The texts' lengths in the listing's headers ("AT+CSDH=1"), by which it
// is walked (parse_sms_listing), and the UCS2 set ("AT+CSCS=\"UCS2\""),
// in which every text reads whole, whatever its script. Both are the
// module's for every program, and are put back on every path.
void set_for_listing(Tool &tool, ModuleSettings &settings, bool &in_ucs2) {
  const Result lengths = settings.set(tool, Setting::header_values, "1");
  if (!lengths.ok()) {
    tool.stop(lengths,
              "the module did not take AT+CSDH=1 (an error, or no answer): without the texts' "
              "lengths the listing cannot be told from its texts");
  }
  // A module without the UCS2 set lists in its own.
  in_ucs2 = settings.set(tool, Setting::character_set, "\"UCS2\"").ok();
}

// A text the module shows in hexadecimal as octets (8-bit or UCS2 data,
// or any data behind a user data header) reads by its first octet and
// coding scheme, which only "AT+CMGR" shows; marking the message read as
// the listing did. Nothing when it does not say.
std::optional<HexData> read_octets(Tool &tool, const SmsMessage &message) {
  const Passed read = pass_through(tool, "AT+CMGR=" + std::to_string(message.index), tool.count());
  if (!read.result.ok()) return std::nullopt;
  const std::optional<MessageCoding> coding = parse_message_coding(read.reply);
  if (!coding) return std::nullopt;
  return read_hex_data(message.text, coding->first_octet, coding->dcs);
}

// The listing's messages with their addresses and texts read: in the UCS2
// set, a text of four digits a counted character is the text itself, one
// of two a counted octet (or of its hexadecimal digits) is data to read
// by its coding.
std::vector<ListedText> read_texts(Tool &tool, const std::vector<SmsMessage> &messages,
                                   bool in_ucs2) {
  std::vector<ListedText> listed;
  for (const SmsMessage &message : messages) {
    ListedText text{message, std::nullopt};
    if (in_ucs2) {
      if (auto address = from_ucs2_hex(message.address)) text.message.address = *address;
    }
    const bool octets = message.hex_digits == 2 || (in_ucs2 && message.hex_digits == 0);
    if (in_ucs2 && message.hex_digits == 4) {
      if (auto decoded = from_ucs2_hex(message.text)) {
        text.message.text = *decoded;
        text.message.text_in_hex = false;
      }
    } else if (octets && !message.text.empty() &&
               message.text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
      if (auto data = read_octets(tool, message)) {
        text.message.text = data->text;
        text.message.text_in_hex = data->text_in_hex;
        text.part = data->part;
      } else {
        text.message.text_in_hex = true;
      }
    }
    listed.push_back(std::move(text));
  }
  return listed;
}

// The store as listed, walked and with its texts read; once the module's
// settings are those of set_for_listing.
struct Store {
  Result listed{"quorvel_getSMS_wRetry", -1};
  SmsListing walked;
  std::vector<ListedText> texts;
};

Store read_store(Tool &tool, bool in_ucs2) {
  Store store;
  std::vector<char> listing(static_cast<std::size_t>(kListingBlocks) * QUORVEL_SMS_BLOCK_SIZE);
  store.listed =
      QUORVEL_CALL(tool, quorvel_getSMS_wRetry, listing.data(), kListingBlocks, tool.count());
  if (!store.listed.ok()) return store;
  store.walked = parse_sms_listing({listing.data(), listing.size()});
  store.texts = read_texts(tool, store.walked.messages, in_ucs2);
  return store;
}

constexpr char kListingLeft[] =
    "the module may show its headers with the texts' lengths (AT+CSDH=1) and its texts in "
    "UCS2 (AT+CSCS=\"UCS2\")";

// Each header carries its text's length only after "AT+CSDH=1"; the
// listing is walked by those lengths (parse_sms_listing), its texts read
// in the UCS2 set, and the parts of long messages joined.
void list(Tool &tool) {
  text_mode(tool);
  const auto settings = settings_kept(tool, kListingLeft);
  Store store;
  settings->around(tool, [&] {
    bool in_ucs2 = false;
    set_for_listing(tool, *settings, in_ucs2);
    store = read_store(tool, in_ucs2);
  });
  const Result &listed = store.listed;
  const SmsListing &walked = store.walked;
  const std::vector<ListedText> &texts = store.texts;
  tool.require(listed, "the listing did not end in OK");

  Json array = Json::array();
  std::string text;
  for (const JoinedText &joined : join_parts(texts)) {
    const SmsMessage &message = joined.message;
    const auto time = sms_time_iso(message.timestamp);
    const bool received = message.status.rfind("REC ", 0) == 0;
    Json parts = Json::array();
    std::string indexes;
    for (const std::optional<int> &index : joined.indexes) {
      parts.push_back(index ? Json(*index) : Json(nullptr));
      indexes += (indexes.empty() ? "" : ", ") + (index ? std::to_string(*index) : "-");
    }
    Json entry = {{"index", message.index},
                  {"status", message.status},
                  {"received", received},
                  {"unread", message.status == "REC UNREAD"},
                  {"address", message.address},
                  {"address_type", message.address_type},
                  {"time", time ? Json(*time) : Json(nullptr)},
                  {"text", message.text},
                  {"text_in_hex", message.text_in_hex},
                  {"parts", std::move(parts)},
                  {"complete", joined.complete()}};
    array.push_back(std::move(entry));
    text += "#" + std::to_string(message.index) + "  " + message.status + "  " + message.address;
    if (time) text += "  " + time->substr(0, 10) + " " + time->substr(11);
    if (joined.indexes.size() > 1) text += "  (parts " + indexes + ")";
    text += "\n";
    const std::string &body = joined.shown_text;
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
  // The count reported is the value the call returns, not the one it can write through used.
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

// The indexes of the message at `index`: its own, or those of every part
// of the long message it is a part of. A part says so in its first octet
// ("AT+CMGR"); its others are then found in the listing, which marks the
// store's messages read.
std::vector<int> parts_of(Tool &tool, int index) {
  std::vector<int> indexes{index};
  const auto settings = settings_kept(tool, kListingLeft);
  text_mode(tool);
  settings->around(tool, [&] {
    bool in_ucs2 = false;
    set_for_listing(tool, *settings, in_ucs2);
    const Passed read = pass_through(tool, "AT+CMGR=" + std::to_string(index), tool.count());
    const std::optional<MessageCoding> coding =
        read.result.ok() ? parse_message_coding(read.reply) : std::nullopt;
    if (!coding || (coding->first_octet & 0x40) == 0) return;
    const Store store = read_store(tool, in_ucs2);
    for (const JoinedText &joined : join_parts(store.texts)) {
      if (std::find(joined.indexes.begin(), joined.indexes.end(), index) == joined.indexes.end())
        continue;
      indexes.clear();
      for (const std::optional<int> &part : joined.indexes) {
        if (part) indexes.push_back(*part);
      }
    }
  });
  return indexes;
}

void remove(Tool &tool, const Delete &options) {
  if (options.all) {
    tool.defer_signals("the messages may or may not have been deleted");
    int deleted = 0;
    const Result result =
        QUORVEL_CALL(tool, quorvel_delSMS_wRetry, "ALL", &deleted, tool.count());  // every one
    tool.require(result, "the module did not delete the messages");
    tool.report().add(kFields.deleted, "all", "all messages");
    return;
  }
  const int index = std::stoi(options.which);
  const std::vector<int> indexes = parts_of(tool, index);
  tool.defer_signals(indexes.size() > 1 ? "the message's parts may be partly deleted"
                                        : "the message may or may not have been deleted");
  Json deleted_parts = Json::array();
  std::string shown;
  for (const int part : indexes) {
    const std::string which = std::to_string(part);
    int deleted = 0;
    const Result result =
        QUORVEL_CALL(tool, quorvel_delSMS_wRetry, which.c_str(), &deleted, tool.count());
    if (!result.ok()) tool.report().set("/parts", deleted_parts);
    tool.require(result, "the module did not delete message " + which);
    deleted_parts.push_back(part);
    shown += (shown.empty() ? "" : ", ") + which;
  }
  tool.report().add(
      kFields.deleted, index,
      "message " + std::to_string(index) + (indexes.size() > 1 ? " (parts " + shown + ")" : ""));
  tool.report().set("/parts", std::move(deleted_parts));
}

// For the host's own programs, which the library's exports serve as they
// are: text mode and the IRA set, left so.
void set_text_mode(Tool &tool) {
  text_mode(tool);
  tool.require(QUORVEL_CALL(tool, quorvel_setCharCode_wRetry, tool.count()),
               "the module did not answer the character set setting");
  tool.report().add(kFields.text_mode, true, "on, IRA character set");
}

// ------------------------------------------------------------------ USSD --

// The request in the UCS2 set where it fits (ussd_in_ucs2), otherwise in
// the IRA set; the module's set is put back as it was.
void ussd(Tool &tool, const std::string &code) {
  const bool in_ucs2 = ussd_in_ucs2(code);
  const std::string request = in_ucs2 ? to_ucs2_hex(code) : code;
  const std::string set = in_ucs2 ? "\"UCS2\"" : "\"IRA\"";
  const auto settings = settings_kept(
      tool,
      "unsolicited results may stay routed to this port (quorvel ussd urc-port uart1 routes "
      "them back), and the module's character set be " +
          set + " (quorvel at AT+CSCS? shows it)");
  char answer[QUORVEL_USSD_RESULT_SIZE] = "";
  Result result{"quorvel_USSDHandler_wRetry", -1};
  settings->around(tool, [&] {
    const Result character_set = settings->set(tool, Setting::character_set, set);
    if (!character_set.ok()) tool.stop(character_set, "the module did not take AT+CSCS=" + set);
    result = QUORVEL_CALL(tool, quorvel_USSDHandler_wRetry, answer, 0, request.c_str(),
                          tool.count_once());
  });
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
  const std::string text = read_ussd_text(parsed->text, parsed->coding, in_ucs2).text;
  Report &report = tool.report();
  report.set("/code", code);
  report.set("/status", {{"code", parsed->status}, {"name", ussd_status_name(parsed->status)}});
  report.set("/text", text);
  report.set("/coding", parsed->coding ? Json(*parsed->coding) : Json(nullptr));
  report.set("/session_open", parsed->status == 1);
  report.block(text);
  if (parsed->status == 1) {
    report.block("(the network waits for a reply: quorvel ussd CHOICE)");
  } else if (parsed->status != 0) {
    report.block("(" + ussd_status_name(parsed->status) + ")");
  }
}

void urc_port(Tool &tool, const std::string &port) {
  // The option admits only uart1 and usbat, so everything that is not uart1 is usbat and gives 2.
  const int value = port == "uart1" ? 1 : 2;
  tool.require(QUORVEL_CALL(tool, quorvel_changeToUrcPort_wRetry, value, tool.count()),
               "the module did not answer the routing");
  tool.report().add(kFields.urc_port, port, "routed to " + port);
}

}  // namespace

void add_messaging(Commands &commands, CLI::App &app) {
  CLI::App *sms = commands.group(app, "sms", "Text messages in any language (text mode)");
  auto message = std::make_shared<Send>();
  CLI::App *sending = commands.command(
      *sms, "send",
      "Send a text message, in parts when it is long (sets text mode first; no retry unless "
      "--retries)",
      [message](Tool &tool) { send(tool, *message); }, [message] { check_send(*message); });
  sending->add_option("number", message->number, "The destination")->required();
  sending
      ->add_option("text", message->text,
                   "The text in UTF-8 (- reads standard input): one message carries 160 "
                   "characters of ASCII or 62 of any script, a part of a longer one 134 or 59")
      ->required();
  sending
      ->add_option("--max-parts", message->most_parts,
                   "Refuse a text that needs more parts than this (" +
                       std::to_string(kDefaultMostParts) + " by default)")
      ->check(CLI::Range(1, 255));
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
      [code](Tool &tool) { ussd(tool, *code); }, [code] { check_ussd_code("code", *code); });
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
