// Sending and storing: AT+CMGS and AT+CMGW open the prompt, the text (or
// PDU) up to its Ctrl-Z is the message, which goes to the network (it
// answers with the message reference) or to the store (which answers with
// the place); AT+CMSS sends a stored one. In text mode the text comes in
// the +CSCS set, or in hexadecimal as +CSMP asks; in PDU mode the TPDU
// comes whole.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/messaging.hpp"
#include "model/support.hpp"
#include "sms/charset.hpp"
#include "sms/pdu.hpp"

namespace modemsim::detail {
namespace messaging {
namespace {

// The largest TPDU PDU mode takes: 164 octets of SMS-SUBMIT.
constexpr int kLongestTpdu = 164;

// What the prompt opens: in text mode AT+CMGS="<da>"[,<toda>] (AT+CMGW
// may leave out the address), in PDU mode AT+CMGS=<length> (AT+CMGW also
// <length>,<stat>). The text or PDU follows up to Ctrl-Z.
Reply open_message(Request &r, bool to_store) {
  Model &m = r.model;
  Interpreter &interp = r.interp;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  interp.prompted = to_store ? Interpreter::Prompted::store : Interpreter::Prompted::send;
  interp.message_status = "STO UNSENT";
  if (!m.text_mode) {
    const std::optional<int> length = args.empty() ? std::nullopt : parse_int(args[0]);
    const std::optional<int> status = args.size() == 2 ? parse_int(args[1]) : 2;
    if (!length || *length < 1 || *length > kLongestTpdu || args.size() > (to_store ? 2u : 1u) ||
        !status || *status < 0 || *status >= kAllStatuses) {
      return cms(kInvalidPduModeParameter);
    }
    interp.message_length = *length;
    interp.message_status = kStatuses[*status];
    return Reply().prompt();
  }
  const std::optional<std::string> destination =
      args.empty() ? std::optional<std::string>("") : sms::from_set(args[0], m.character_set);
  if (args.size() > 2 || !destination || (!to_store && !is_address(*destination)) ||
      (!destination->empty() && !is_address(*destination))) {
    return cms(kInvalidTextModeParameter);
  }
  interp.message_length = -1;
  interp.message_destination = *destination;
  return Reply().prompt();
}

// What a message handed to the network says: its destination, its text
// (8-bit data in hexadecimal, as they came), the part of a concatenated
// message it is, and whether it asks for a status report.
Model::SentMessage sent_of(const sms::Message &message) {
  Model::SentMessage sent{message.address.number, message.text, 0};
  if (sms::alphabet_of(message.dcs) == sms::Alphabet::eight_bit) {
    sent.text = sms::to_hex(message.text);
  }
  sent.dcs = message.dcs;
  if (message.part) {
    sent.concatenation = message.part->reference;
    sent.part = message.part->sequence;
    sent.parts = message.part->total;
  }
  sent.report_requested = message.status_report;
  return sent;
}

// The network takes a message: its reference, and the message as sent,
// whose status report (if it asked for one) is then due.
int hand_to_network(Model &m, Interpreter &interp, Model::SentMessage sent) {
  const int reference = interp.next_message_reference;
  interp.next_message_reference = (reference + 1) % 256;
  sent.reference = reference;
  await_report(m, sent);
  m.sent.push_back(std::move(sent));
  return reference;
}

// What the host wrote after the prompt, as the module takes it: the
// octets of its TPDU behind the service centre prefix, and what they say.
// No octets for a text longer than one message, which this module sends
// (and stores) as it is.
struct Written {
  std::string octets;
  sms::Message message;
};

// AT+CMGS and AT+CMGW in text mode: the text in the host's set, or in
// hexadecimal as +CSMP's coding and first octet ask (TS 27.005 3.1, 3.5.1),
// made an SMS-SUBMIT with +CSMP's parameters.
std::variant<Written, Reply> written_text(const Model &m, std::string_view body,
                                          const std::string &destination) {
  const auto &[first, validity, pid, coding] = m.text_parameters;
  sms::Message message{.deliver = false, .address = sms::address_of(destination)};
  message.pid = pid;
  message.dcs = coding;
  if ((first >> 3 & 3) != 0) message.validity = sms::RelativeValidity{validity};
  message.status_report = (first & 0x20) != 0;
  message.reject_duplicates = (first & 0x04) != 0;
  const std::optional<sms::Alphabet> alphabet = sms::alphabet_of(coding);
  const bool header = (first & 0x40) != 0;
  if (header || alphabet != sms::Alphabet::gsm7) {
    const std::optional<std::string> octets = sms::from_hex(body);
    if (!octets || octets->size() > 140) return cms(kInvalidTextModeParameter);
    // As many septets as the octets hold, after the header and its fill.
    auto read =
        quorvel::sms::read_user_data(*octets, alphabet.value_or(sms::Alphabet::eight_bit), header);
    auto *data = std::get_if<quorvel::sms::ReadUserData>(&read);
    if (data == nullptr) return cms(kInvalidTextModeParameter);
    message.header = std::move(data->header);
    message.part = data->part;
    message.text = std::move(data->text);
  } else {
    const std::optional<std::string> decoded = sms::from_set(body, m.character_set);
    if (!decoded) return cms(kInvalidTextModeParameter);
    message.text = *decoded;
    // +CSMP's coding, unless the text needs more than the default alphabet.
    if (coding == 0) message.dcs = sms::dcs_for(message.text);
  }
  Written written{"", message};
  if (sms::split_message(message.text).size() == 1 || header) {
    written.octets = sms::from_hex(sms::encode(message).hex).value_or("");
  }
  return written;
}

// AT+CMGS=<length> and AT+CMGW=<length> in PDU mode: the service centre
// prefix and the TPDU, an SMS-SUBMIT (or an SMS-DELIVER to store).
std::variant<Written, Reply> written_pdu(std::string_view body, int length, bool to_store) {
  auto decoded = sms::decode(body, length);
  if (const auto *failure = std::get_if<sms::PduError>(&decoded)) return cms(failure->cms);
  const sms::Message &message = std::get<sms::Message>(decoded);
  if (message.deliver && !to_store) return cms(kInvalidPduModeParameter);
  return Written{sms::from_hex(body).value_or(""), message};
}

}  // namespace

Reply send_message(Request &r) {
  return open_message(r, false);
}

Reply write_message(Request &r) {
  return open_message(r, true);
}

Reply write_empty(Request &r) {
  if (!r.model.text_mode) return cms(kInvalidPduModeParameter);
  return open_message(r, true);
}

// AT+CMSS=<index>[,"<da>"]: a stored message goes to the network, to its
// own destination or to the one given; it is then "STO SENT".
Reply send_stored(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  const std::optional<int> index = args.empty() ? std::nullopt : parse_int(args[0]);
  if (!index || args.size() > 3) return error();
  Model::StoredMessage *message = stored_at(m, m.message_memories[1], *index);
  if (message == nullptr) return cms(kInvalidMemoryIndex);
  const Tpdu tpdu = tpdu_of(m, *message);
  const auto *submit = std::get_if<sms::Message>(&tpdu);
  if (is_received(*message) || submit == nullptr || submit->deliver) {
    return cms(kSmsOperationNotAllowed);
  }
  Model::SentMessage sent = sent_of(*submit);
  sent.text = message->pdu.empty() ? message->text : sent.text;  // the model's text, whole
  if (args.size() >= 2) {
    const std::optional<std::string> given = sms::from_set(args[1], m.character_set);
    if (!given || !is_address(*given)) return cms(kInvalidTextModeParameter);
    sent.destination = *given;
  }
  if (!is_address(sent.destination)) return cms(kSmsOperationNotAllowed);
  if (!m.registered) return cms(kNoNetworkService);
  const int reference = hand_to_network(m, r.interp, std::move(sent));
  message->status = "STO SENT";
  return line_ok("+CMSS: " + std::to_string(reference));
}

}  // namespace messaging

// The text (or PDU) up to its Ctrl-Z goes to the network, which answers
// with the message reference, or with an error when there is no network;
// after AT+CMGW it goes to the store instead, which answers with its
// place; after AT+CNMA it is the acknowledgement's TPDU.
Reply text_answer(const std::string &text, Model &model, Interpreter &interp) {
  using namespace messaging;
  const std::string_view body = std::string_view(text).substr(0, text.size() - 1);
  // What the prompt was opened for is used up by this text.
  const int length = std::exchange(interp.message_length, -1);
  const auto prompted = std::exchange(interp.prompted, Interpreter::Prompted::send);
  if (prompted == Interpreter::Prompted::acknowledge) {
    return acknowledgement_text(body, length, model, interp);
  }
  const bool to_store = prompted == Interpreter::Prompted::store;
  auto taken = length >= 0 ? written_pdu(body, length, to_store)
                           : written_text(model, body, interp.message_destination);
  if (const Reply *refused = std::get_if<Reply>(&taken)) return *refused;
  Written &written = std::get<Written>(taken);

  if (to_store) {
    const std::string &memory = model.message_memories[1];
    const int index = free_place(model, memory);
    if (index == 0) return cms(kMemoryFull);
    std::string why;
    std::optional<StoredMessage> message =
        written.octets.empty() ? std::nullopt
                               : kept(written.octets, interp.message_status, memory, why);
    // A text longer than one message, or one whose TPDU does not read back
    // (a destination of more than the 20 digits an address field holds), is
    // kept as text.
    if (!message) {
      message = StoredMessage{.index = 0,
                              .status = interp.message_status,
                              .address = interp.message_destination,
                              .timestamp = "",
                              .text = written.message.text,
                              .memory = memory};
    }
    message->index = index;
    model.messages.push_back(std::move(*message));
    return line_ok("+CMGW: " + std::to_string(index));
  }
  Reply reply = Reply().pause(std::chrono::milliseconds(model.sms_answer_delay_ms));
  if (!model.registered) return reply.cms_error(kNoNetworkService);
  const int reference = hand_to_network(model, interp, sent_of(written.message));
  return reply.line("+CMGS: " + std::to_string(reference)).ok();
}

}  // namespace modemsim::detail
