// What the network sends by itself: messages that arrive (a long one in
// concatenated parts, TS 23.040 9.2.3.24.1), the status report of a
// message that asked for one (9.2.2.3), and how the module routes both to
// the host as +CNMI says: stored and announced (+CMTI, +CDSI), or shown at
// once (+CMT, +CDS), which with AT+CSMS=1 the host acknowledges with
// AT+CNMA (TS 27.005 3.4.4) before the next one is shown.
#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model/messaging.hpp"
#include "text.hpp"

namespace modemsim::detail::messaging {
namespace {

// A message (or status report) that the network hands the module now:
// stored in <mem3> and announced, or shown at once, as AT+CNMI asks. Why
// it cannot be taken, or "".
std::string arrive(Model &m, Interpreter &interp, Reply &unsolicited, StoredMessage message,
                   bool report) {
  const Model::MessageIndications &how = m.message_indications;
  const int routing = report ? how.ds : how.mt;
  std::string indication;
  if (routing == (report ? 1 : 2)) {
    indication = shown_at_once(m, message);
    if (m.message_service == 1 && how.mode != 0 && urcs_here(m)) {
      // Phase 2+: shown one at a time, each until the host acknowledges it.
      const bool first = interp.unacknowledged.empty();
      interp.unacknowledged.push_back({indication, std::move(message)});
      if (!first) return "";
      interp.acknowledge_by = Clock::now() + milliseconds(m.acknowledgement_timeout_ms);
    }
  } else {
    const std::string &memory = m.message_memories[2];
    const int index = free_place(m, memory);
    if (index == 0) return "the store " + memory + " is full";
    message.index = index;
    message.memory = memory;
    m.messages.push_back(std::move(message));
    if (routing != 0) {
      indication = std::string(report ? "\r\n+CDSI: \"" : "\r\n+CMTI: \"") + memory + "\"," +
                   std::to_string(index) + "\r\n";
    }
  }
  if (indication.empty()) return "";
  if (how.mode == 0) {
    interp.held_indications.push_back(std::move(indication));
  } else if (urcs_here(m)) {
    unsolicited.raw(std::move(indication));
  }
  return "";
}

// What is left of an acknowledgement that did not come in time (TS 27.005
// 3.4.4): the module stops routing messages and reports to the host
// (<mt> and <ds> 0), and the network, refused, sends them again, into the
// store.
void stop_routing(Model &m, Interpreter &interp) {
  m.message_indications.mt = 0;
  m.message_indications.ds = 0;
  std::vector<Interpreter::Unacknowledged> left = std::move(interp.unacknowledged);
  interp.unacknowledged.clear();
  interp.acknowledge_by.reset();
  Reply unannounced;
  for (Interpreter::Unacknowledged &waiting : left) {
    const bool report = std::holds_alternative<sms::StatusReport>(tpdu_of(m, waiting.message));
    arrive(m, interp, unannounced, std::move(waiting.message), report);
  }
}

// The next indication waiting for the host, now that the one before it
// has been acknowledged.
void acknowledged(Model &m, Interpreter &interp, Reply &reply) {
  if (!interp.unacknowledged.empty()) interp.unacknowledged.erase(interp.unacknowledged.begin());
  interp.acknowledge_by.reset();
  if (interp.unacknowledged.empty()) return;
  reply.raw(interp.unacknowledged.front().indication);
  interp.acknowledge_by = Clock::now() + milliseconds(m.acknowledgement_timeout_ms);
}

// ------------------------------------------------------- long messages --

// The options of "deliver": reference=8|16 (the concatenation's reference
// in one octet or two), order=shuffled or the parts' numbers in the order
// they arrive (those left out do not), withhold=N (part N never arrives).
struct Delivery {
  bool wide_reference = false;
  bool shuffled = false;
  std::vector<int> order;  // empty: in order
  int withheld = 0;
};

std::string read_option(Delivery &delivery, std::string_view key, std::string_view value) {
  if (key == "reference") {
    if (value != "8" && value != "16") return "reference is 8 or 16";
    delivery.wide_reference = value == "16";
  } else if (key == "order") {
    if (value == "shuffled") {
      delivery.shuffled = true;
      return "";
    }
    for (std::size_t start = 0; start <= value.size();) {
      const std::size_t end = std::min(value.find(',', start), value.size());
      const std::optional<int> part = parse_int(value.substr(start, end - start));
      if (!part || *part < 1) return "order is shuffled or the parts' numbers: 3,1,2";
      delivery.order.push_back(*part);
      start = end + 1;
    }
  } else if (key == "withhold") {
    const std::optional<int> part = parse_int(value);
    if (!part || *part < 1) return "withhold names a part: withhold=2";
    delivery.withheld = *part;
  } else {
    return "unknown option '" + std::string(key) + "' (reference, order, withhold)";
  }
  return "";
}

// The numbers of the parts that arrive, in the order they do.
std::variant<std::vector<int>, std::string> arrival(const Delivery &delivery, int parts) {
  std::vector<int> order = delivery.order;
  if (order.empty()) {
    order.resize(static_cast<std::size_t>(parts));
    std::iota(order.begin(), order.end(), 1);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] > parts) return "there are " + std::to_string(parts) + " parts";
    if (std::find(order.begin(), order.begin() + static_cast<long>(i), order[i]) !=
        order.begin() + static_cast<long>(i)) {
      return "part " + std::to_string(order[i]) + " is named twice";
    }
  }
  if (delivery.withheld > parts) return "there are " + std::to_string(parts) + " parts";
  std::erase(order, delivery.withheld);
  if (delivery.shuffled)
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device{}()));
  return order;
}

// The parts of a text from `sender`, its `texts` as split_message cut it,
// as SMS-DELIVER TPDUs in hexadecimal, the first one first.
std::vector<std::string> parts_of(Model &m, std::string_view sender, const std::string &text,
                                  const std::vector<std::string> &texts, bool wide_reference) {
  const int reference = m.next_concatenation_reference;
  if (texts.size() > 1) {
    m.next_concatenation_reference = (reference + 1) % (wide_reference ? 0x10000 : 0x100);
  }
  sms::Message message;
  message.service_centre = service_centre(m);
  message.address = sms::address_of(sender);
  message.dcs = sms::dcs_for(text);
  message.time_stamp = time_stamp();
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts.size() > 1) {
      message.part =
          sms::Concatenation{reference, static_cast<int>(texts.size()), static_cast<int>(i + 1)};
      message.header = sms::header_of(*message.part, wide_reference);
    }
    message.text = texts[i];
    parts.push_back(sms::encode(message).hex);
  }
  return parts;
}

// ------------------------------------------------------ status reports --

int outcome_status(std::string_view outcome) {
  if (outcome == "pending") return sms::kStillTrying;
  if (outcome == "failed") return sms::kGaveUp;
  return sms::kDelivered;
}

// The status report of a message sent: from the service centre, on the
// message's reference and recipient, with when it was taken and now.
std::string report_on(Model &m, Interpreter &interp, Reply &unsolicited,
                      const Model::SentMessage &sent, int status) {
  sms::StatusReport report;
  report.service_centre = service_centre(m);
  report.reference = sent.reference;
  report.recipient = sms::address_of(sent.destination);
  report.time_stamp = sent.submitted;
  report.discharge = time_stamp();
  report.status = status;
  StoredMessage message{0,  "REC UNREAD", sent.destination,       sent.submitted,
                        "", "SM",         sms::encode(report).hex};
  return arrive(m, interp, unsolicited, std::move(message), true);
}

}  // namespace

// "deliver [OPTION=VALUE]... <sender> <text>": a text message arrives from
// the network, in as many parts as it needs. Each part is stored in <mem3>
// and announced as AT+CNMI asks ("+CMTI:"), or shown at once ("+CMT:") and
// not stored.
std::string deliver(ControlRequest &r) {
  Model &m = r.model;
  std::string_view args = trim(r.args);
  Delivery delivery;
  for (std::string_view word = args.substr(0, args.find(' '));
       word.find('=') != std::string_view::npos; word = args.substr(0, args.find(' '))) {
    const std::size_t eq = word.find('=');
    if (std::string why = read_option(delivery, word.substr(0, eq), word.substr(eq + 1));
        !why.empty()) {
      return why;
    }
    args = trim(args.substr(word.size()));
  }
  const std::string_view sender = args.substr(0, args.find(' '));
  std::string error;
  const std::optional<std::string> text = text_value(args.substr(sender.size()), error);
  if (!text) return error;
  if (!is_address(sender)) return "usage: deliver SENDER TEXT";
  if (store_unusable(m)) return "the SIM is not ready";
  if (!m.registered) return "the module is not on the network";

  const std::vector<std::string> texts = sms::split_message(*text, delivery.wide_reference);
  if (texts.empty()) return "the text is not UTF-8";
  if (texts.size() > 255) return "the text needs more than 255 parts";
  auto order = arrival(delivery, static_cast<int>(texts.size()));
  if (const auto *why = std::get_if<std::string>(&order)) return *why;
  const std::vector<int> &arriving = std::get<std::vector<int>>(order);
  const std::string &memory = m.message_memories[2];
  if (m.message_indications.mt != 2 && free_places(m, memory) < static_cast<int>(arriving.size())) {
    return "the store " + memory + " is full";
  }
  const std::vector<std::string> parts = parts_of(m, sender, *text, texts, delivery.wide_reference);
  for (const int part : arriving) {
    std::optional<StoredMessage> message =
        kept(sms::from_hex(parts[static_cast<std::size_t>(part - 1)]).value_or(""), "REC UNREAD",
             "SM", error);
    if (!message) return error;
    if (std::string why = arrive(m, r.interp, r.unsolicited, std::move(*message), false);
        !why.empty()) {
      return why;
    }
  }
  return "";
}

// "report [delivered|pending|failed|<TP-ST>] [<mr>]": the network reports
// now on the message sent with that reference (the last one that asked for
// a report when none is given), delivered unless told otherwise.
std::string report(ControlRequest &r) {
  Model &m = r.model;
  int status = sms::kDelivered;
  std::optional<int> reference;
  std::string_view args = trim(r.args);
  while (!args.empty()) {
    const std::string_view word = args.substr(0, args.find(' '));
    args = trim(args.substr(word.size()));
    if (word == "delivered" || word == "pending" || word == "failed") {
      status = outcome_status(word);
      continue;
    }
    const std::optional<int> number = parse_int(word);
    if (!number || *number < 0 || *number > 255) {
      return "usage: report [delivered|pending|failed] [MR]";
    }
    reference = *number;
  }
  const auto sent = std::find_if(m.sent.rbegin(), m.sent.rend(), [&](const auto &message) {
    return reference ? message.reference == *reference : message.report_requested;
  });
  if (sent == m.sent.rend()) {
    return reference ? "no message sent with the reference " + std::to_string(*reference)
                     : "no message sent asked for a status report";
  }
  sent->report_due.reset();
  return report_on(m, r.interp, r.unsolicited, *sent, status);
}

void await_report(Model &m, Model::SentMessage &sent) {
  sent.submitted = time_stamp();
  if (sent.report_requested && m.status_report_outcome != "none") {
    sent.report_due = Clock::now() + milliseconds(m.status_report_delay_ms);
  }
}

// AT+CSMS? answers +CSMS: <service>,<mt>,<mo>,<bm>: both services take
// messages to and from the module and cell broadcasts.
Reply service_query(Request &r) {
  return line_ok("+CSMS: " + std::to_string(r.model.message_service) + ",1,1,1");
}

// AT+CSMS=<service>: 0 (phase 2) or 1 (phase 2+, +CNMA acknowledges),
// answered +CSMS: <mt>,<mo>,<bm>. Leaving phase 2+, what waited behind the
// message shown is shown now, needing no acknowledgement.
Reply service_set(Request &r) {
  const std::optional<int> service = parse_int(trim(r.args));
  if (!service || *service < 0 || *service > 1) return cms(kSmsOperationNotSupported);
  r.model.message_service = *service;
  Reply reply = line_ok("+CSMS: 1,1,1");
  if (*service == 0 && !r.interp.unacknowledged.empty()) {
    for (auto waiting = r.interp.unacknowledged.begin() + 1;
         waiting != r.interp.unacknowledged.end(); ++waiting) {
      reply.raw(waiting->indication);
    }
    r.interp.unacknowledged.clear();
    r.interp.acknowledge_by.reset();
  }
  return reply;
}

Reply services(Request &) {
  return line_ok("+CSMS: (0,1)");
}

// AT+CNMA acknowledges the +CMT or +CDS shown (TS 27.005 3.4.4); in PDU mode
// also AT+CNMA=<n>[,<length>]: 0 and 1 an RP-ACK, 2 an RP-ERROR (the
// network takes the message back), with the TPDU of the report after the
// prompt when <length> is given. +CMS ERROR: 340 when nothing waits for
// one.
Reply acknowledge(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args =
      trim(r.args).empty() ? std::vector<std::string>() : split_args(r.args);
  const std::optional<int> kind = args.empty() ? 0 : parse_int(args[0]);
  const std::optional<int> length = args.size() == 2 ? parse_int(args[1]) : 0;
  if (m.text_mode && !args.empty()) return cms(kInvalidTextModeParameter);
  if (!kind || *kind < 0 || *kind > 2 || !length || *length < 0 || *length > 164 ||
      args.size() > 2) {
    return cms(kInvalidPduModeParameter);
  }
  if (m.message_service != 1 || r.interp.unacknowledged.empty()) {
    return cms(kNoAcknowledgementExpected);
  }
  if (*length > 0) {
    r.interp.prompted = Interpreter::Prompted::acknowledge;
    r.interp.message_length = *length;
    return Reply().prompt();
  }
  Reply reply = ok();
  acknowledged(m, r.interp, reply);
  return reply;
}

// The TPDU of an SMS-DELIVER-REPORT after AT+CNMA=<n>,<length>: its
// hexadecimal must hold the announced octets.
Reply acknowledgement_text(std::string_view hex, int length, Model &m, Interpreter &interp) {
  const std::optional<std::string> octets = sms::from_hex(hex);
  if (!octets || octets->size() != static_cast<std::size_t>(length)) {
    return cms(kInvalidPduModeParameter);
  }
  if (interp.unacknowledged.empty()) return cms(kNoAcknowledgementExpected);
  Reply reply = ok();
  acknowledged(m, interp, reply);
  return reply;
}

Reply network_due(Model &m, Interpreter &interp, Clock::time_point now) {
  Reply said;
  for (Model::SentMessage &sent : m.sent) {
    if (!sent.report_due || *sent.report_due > now) continue;
    sent.report_due.reset();
    report_on(m, interp, said, sent, outcome_status(m.status_report_outcome));
  }
  if (interp.acknowledge_by && now >= *interp.acknowledge_by) stop_routing(m, interp);
  return said;
}

}  // namespace modemsim::detail::messaging
