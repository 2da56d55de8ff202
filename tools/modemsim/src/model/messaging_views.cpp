// How a stored message reads. The store keeps TPDUs, as the module does:
// PDU mode shows them byte for byte, text mode shows their fields as TS
// 27.005 3.1 has them. A message that a test or a scenario gave as text has
// no TPDU of its own; it reads as the SMS-DELIVER from its sender (or the
// SMS-SUBMIT to its destination) that its fields make, its text as it is.
#include <algorithm>
#include <string>
#include <variant>

#include "model/messaging.hpp"
#include "sms/charset.hpp"

namespace modemsim::detail::messaging {
namespace {

// The type of an address (TS 24.008): 145 international, 129 otherwise.
int address_type(std::string_view address) {
  return address.starts_with('+') ? 145 : 129;
}

// The length of a text: its characters, as the UTF-8 text holds them.
int text_length(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// What the text-mode answers show of an SMS-DELIVER or SMS-SUBMIT: the
// fields of the long header (+CSDH=1) and the data.
struct TextView {
  bool received;         // the received form (<oa>, <scts>) or the stored one (<da>, <vp>)
  std::string address;   // in the host's set
  int address_type;      // <tooa>, <toda>
  std::string stamp;     // <scts>, without quotes; empty for one to send
  int first_octet;       // <fo>
  int pid;               // <pid>
  int dcs;               // <dcs>
  std::string validity;  // <vp> as text mode writes it (a number, or quoted)
  std::string centre;    // <sca>, quoted
  int centre_type;       // <tosca>
  std::string data;      // <data>
  int length;            // of <data>, in characters
  bool hexadecimal;      // <data> are octets in hexadecimal (8-bit, UCS2 with a header)
};

// <vp> of an SMS-SUBMIT in text mode: relative as its number, absolute as a
// quoted time stamp, enhanced as quoted hexadecimal; none without one.
std::string validity_field(const sms::Validity &validity) {
  if (const auto *relative = std::get_if<sms::RelativeValidity>(&validity)) {
    return std::to_string(relative->code);
  }
  if (const auto *absolute = std::get_if<sms::AbsoluteValidity>(&validity)) {
    return quoted(absolute->time);
  }
  if (const auto *enhanced = std::get_if<sms::EnhancedValidity>(&validity)) {
    return quoted(sms::to_hex(enhanced->octets));
  }
  return "";
}

// The view of a message the module keeps as its TPDU. The data (TS 27.005
// 3.1): a text of the default alphabet in the host's set; octets in
// hexadecimal when they are 8-bit data or a user data header comes first.
// UCS2 text without a header is converted into the host's set as well, as
// the default alphabet is (in "UCS2" that is the same hexadecimal).
TextView view_of(const Model &m, const sms::Message &tpdu) {
  const sms::Address centre = tpdu.service_centre.value_or(service_centre(m));
  const bool hexadecimal =
      !tpdu.header.empty() || sms::alphabet_of(tpdu.dcs) == sms::Alphabet::eight_bit;
  std::string data = hexadecimal ? sms::to_hex(tpdu.user_data) : in_set(m, tpdu.text);
  const int length = hexadecimal ? static_cast<int>(data.size()) : text_length(tpdu.text);
  return {tpdu.deliver,
          in_set(m, tpdu.address.number),
          tpdu.address.type,
          tpdu.time_stamp,
          tpdu.first_octet,
          tpdu.pid,
          tpdu.dcs,
          validity_field(tpdu.validity),
          quoted(centre.number),
          centre.type,
          std::move(data),
          length,
          hexadecimal};
}

// The view of a message given as text: its fields as they are, the
// module's parameters for what they do not say.
TextView view_of(const Model &m, const StoredMessage &message) {
  const bool received = is_received(message);
  return {received,
          in_set(m, message.address),
          address_type(message.address),
          message.timestamp,
          received ? 4 : m.text_parameters[0],
          0,
          sms::dcs_for(message.text),
          std::to_string(m.text_parameters[1]),
          quoted(m.service_centre),
          m.service_centre_type,
          in_set(m, message.text),
          text_length(message.text),
          false};
}

// <fo>,<mr>,"<ra>",<tora>,"<scts>","<dt>",<st>: what text mode shows of a
// status report (TS 27.005 3.4.2), in +CMGL, +CMGR and +CDS alike.
std::string report_fields(const Model &m, const sms::StatusReport &report) {
  return std::to_string(report.first_octet) + "," + std::to_string(report.reference) + "," +
         quoted(in_set(m, report.recipient.number)) + "," + std::to_string(report.recipient.type) +
         "," + quoted(report.time_stamp) + "," + quoted(report.discharge) + "," +
         std::to_string(report.status);
}

// A stored TPDU decoded; a message given as text has none.
std::optional<Tpdu> kept_tpdu(const StoredMessage &message) {
  if (message.pdu.empty()) return std::nullopt;
  auto decoded = sms::decode_stored(sms::from_hex(message.pdu).value_or(""));
  if (auto *tpdu = std::get_if<sms::Message>(&decoded)) return *tpdu;
  if (auto *report = std::get_if<sms::StatusReport>(&decoded)) return *report;
  return std::nullopt;  // refused when it was kept: cannot happen
}

// The text view of a stored SMS-DELIVER or SMS-SUBMIT, from the TPDU it is
// kept as (`tpdu`, decoded by the caller) or from its fields.
TextView text_view(const Model &m, const StoredMessage &message, const std::optional<Tpdu> &tpdu) {
  if (tpdu) {
    if (const auto *kept = std::get_if<sms::Message>(&*tpdu)) return view_of(m, *kept);
  }
  return view_of(m, message);
}

// The fields of the long header (+CSDH=1) after the address, from <tooa>
// (<toda>) to <length>, each behind its comma: <tooa>,<fo>,<pid>,<dcs>,
// <sca>,<tosca>,<length> for one received, with [<vp>] before <sca> for one
// to send.
std::string long_header(const TextView &view) {
  return "," + std::to_string(view.address_type) + "," + std::to_string(view.first_octet) + "," +
         std::to_string(view.pid) + "," + std::to_string(view.dcs) + "," +
         (view.received ? "" : view.validity + ",") + view.centre + "," +
         std::to_string(view.centre_type) + "," + std::to_string(view.length);
}

const sms::StatusReport *as_report(const std::optional<Tpdu> &tpdu) {
  return tpdu ? std::get_if<sms::StatusReport>(&*tpdu) : nullptr;
}

}  // namespace

std::optional<StoredMessage> kept(std::string_view octets, std::string status, std::string memory,
                                  std::string &error) {
  auto decoded = sms::decode_stored(octets);
  if (const auto *failure = std::get_if<sms::PduError>(&decoded)) {
    error = failure->why;
    return std::nullopt;
  }
  StoredMessage message{0, std::move(status), "", "", "", std::move(memory), sms::to_hex(octets)};
  if (const auto *report = std::get_if<sms::StatusReport>(&decoded)) {
    message.address = report->recipient.number;
    message.timestamp = report->time_stamp;
    return message;
  }
  const auto &tpdu = std::get<sms::Message>(decoded);
  message.address = tpdu.address.number;
  message.timestamp = tpdu.time_stamp;
  const bool octets_only = sms::alphabet_of(tpdu.dcs) == sms::Alphabet::eight_bit;
  message.text = octets_only ? sms::to_hex(tpdu.text) : tpdu.text;
  return message;
}

Tpdu tpdu_of(const Model &m, const StoredMessage &message) {
  if (std::optional<Tpdu> tpdu = kept_tpdu(message)) return *tpdu;
  sms::Message made;
  made.deliver = is_received(message);
  const bool named = message.address.find_first_not_of("+0123456789") != std::string::npos;
  made.address = named ? sms::Address{message.address, 0xD0} : sms::address_of(message.address);
  made.dcs = sms::dcs_for(message.text);
  made.text = sms::first_message(message.text);  // a longer text of the model is cut
  if (made.deliver) {
    made.service_centre = service_centre(m);
    made.time_stamp = message.timestamp;
  } else {
    made.validity = sms::RelativeValidity{167};
  }
  return made;
}

sms::Encoded pdu_of(const Model &m, const StoredMessage &message) {
  if (!message.pdu.empty()) {
    const std::string octets = sms::from_hex(message.pdu).value_or("");
    const std::size_t centre = octets.empty() ? 0 : static_cast<unsigned char>(octets[0]);
    return {sms::to_hex(octets),
            static_cast<int>(octets.size() - std::min(octets.size(), 1 + centre))};
  }
  return std::visit([](const auto &tpdu) { return sms::encode(tpdu); }, tpdu_of(m, message));
}

// +CMGL: <index>,<stat>,<oa/da>,[<alpha>],[<scts>][,<tooa/toda>,<length>]
// and the data; a status report: +CMGL: <index>,<stat>,<fo>,<mr>,[<ra>],
// [<tora>],<scts>,<dt>,<st> and no data.
std::string listed(const Model &m, const StoredMessage &message) {
  const std::string head = "+CMGL: " + std::to_string(message.index) + "," + quoted(message.status);
  const std::optional<Tpdu> tpdu = kept_tpdu(message);
  if (const sms::StatusReport *report = as_report(tpdu)) {
    return head + "," + report_fields(m, *report) + "\r\n";
  }
  const TextView view = text_view(m, message, tpdu);
  std::string text = head + "," + quoted(view.address) + ",,";
  if (m.text_header_values) {
    text += (view.stamp.empty() ? "" : quoted(view.stamp)) + "," +
            std::to_string(view.address_type) + "," + std::to_string(view.length);
  } else {
    text += quoted(view.stamp);
  }
  return text + "\r\n" + view.data + "\r\n";
}

// +CMGR: <stat>,<oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,
// <tosca>,<length>] for one received; +CMGR: <stat>,<da>,[<alpha>]
// [,<toda>,<fo>,<pid>,<dcs>,[<vp>],<sca>,<tosca>,<length>] for one to
// send; the data after either. A status report: +CMGR: <stat>,<fo>,<mr>,
// [<ra>],[<tora>],<scts>,<dt>,<st>.
std::string read_out(const Model &m, const StoredMessage &message) {
  const std::string head = "+CMGR: " + quoted(message.status);
  const std::optional<Tpdu> tpdu = kept_tpdu(message);
  if (const sms::StatusReport *report = as_report(tpdu)) {
    return head + "," + report_fields(m, *report) + "\r\n";
  }
  const TextView view = text_view(m, message, tpdu);
  std::string text = head + "," + quoted(view.address) + ",";
  if (m.text_header_values) {
    if (view.received) text += "," + (view.stamp.empty() ? "" : quoted(view.stamp));
    text += long_header(view);
  } else if (!view.stamp.empty()) {
    text += "," + quoted(view.stamp);
  }
  return text + "\r\n" + view.data + "\r\n";
}

// +CMT: <oa>,[<alpha>],<scts> and the data, with the fields of +CSDH=1
// (<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>) for data in hexadecimal,
// which the host cannot read without them; +CDS: <fo>,<mr>,... for a
// status report. In PDU mode +CMT: [<alpha>],<length> and +CDS: <length>,
// then the PDU.
std::string shown_at_once(const Model &m, const StoredMessage &message) {
  const std::optional<Tpdu> tpdu = kept_tpdu(message);
  const sms::StatusReport *report = as_report(tpdu);
  if (!m.text_mode) {
    const sms::Encoded pdu = pdu_of(m, message);
    return std::string("\r\n") + (report ? "+CDS: " : "+CMT: ,") + std::to_string(pdu.tpdu_length) +
           "\r\n" + pdu.hex + "\r\n";
  }
  if (report) return "\r\n+CDS: " + report_fields(m, *report) + "\r\n";
  const TextView view = text_view(m, message, tpdu);
  std::string text = "\r\n+CMT: " + quoted(view.address) + ",," + quoted(view.stamp);
  if (m.text_header_values && view.hexadecimal) text += long_header(view);  // one received
  return text + "\r\n" + view.data + "\r\n";
}

}  // namespace modemsim::detail::messaging
