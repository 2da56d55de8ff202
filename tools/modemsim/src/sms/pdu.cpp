/*
 * Turns messages and status reports into service centre prefix plus TPDU and back, the outer layer
 * in hexadecimal and the inner one in raw octets. On the way in, decode and decode_stored both end
 * in decode_octets, which checks the lengths and then lets one Reader consume the fields strictly
 * in wire order, since each field's position depends on those before it. On the way out, the two
 * encode functions append the same fields to a string in that order. Malformed input comes back as
 * a PduError value, and no state outlives a call.
 */
#include "sms/pdu.hpp"

namespace modemsim::detail::sms {
namespace {

// The digits of an address in semi-octets, low nibble first, 0xF filling
// the last octet; '*', '#', 'a', 'b', 'c' are 10 to 14.
constexpr std::string_view kDigits = "0123456789*#abc";

// Fails on a character outside kDigits. "190" becomes the octets 91 F0: 1 is the low nibble and 9
// the high one, then 0 is low and the missing partner is filled with 0xF.
std::optional<std::string> semi_octets(std::string_view number) {
  std::string out;
  for (std::size_t i = 0; i < number.size(); i += 2) {
    const std::size_t low = kDigits.find(number[i]);
    const std::size_t high = i + 1 < number.size() ? kDigits.find(number[i + 1]) : 0xF;
    if (low == std::string_view::npos || high == std::string_view::npos) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// `count` digits; a filling 0xF may stand last.
std::optional<std::string> digits_of(std::string_view octets, std::size_t count) {
  // The caller must supply at least (count + 1) / 2 octets, as nothing here checks the size.
  std::string number;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned nibble = i % 2 == 0 ? octet(octets, i / 2) & 0xF : octet(octets, i / 2) >> 4;
    // The filler is accepted only as the last of `count` nibbles, which happens when the caller
    // counts whole octets, as read_centre does. A 0xF anywhere else is beyond kDigits and makes
    // the address malformed.
    if (nibble == 0xF && i + 1 == count) break;
    if (nibble >= kDigits.size()) return std::nullopt;
    number += kDigits[nibble];
  }
  return number;
}

// Bits 4 to 6 of the type octet hold the type of number, and 5 marks a name: 208 is 0xD0, and 0xD
// & 7 is 5. The top bit is masked off because it is set in the usual types as well (145 is 0x91,
// which gives 1).
bool alphanumeric(int type) {
  return (type >> 4 & 7) == 5;
}

// The address field's value: the digits (with '+' for an international
// number) or the packed name.
std::optional<std::string> address_value(const Address &address, std::size_t &length) {
  if (alphanumeric(address.type)) {
    const std::optional<std::string> septets = to_septets(address.number);
    if (!septets) return std::nullopt;
    // The length of a name counts the semi-octets its bits occupy, rounded up. Five septets are 35
    // bits, so 38 / 4 gives 9; Reader::address() turns that back with 9 * 4 / 7 = 5.
    length = (septets->size() * 7 + 3) / 4;
    return pack_septets(*septets);
  }
  std::string_view digits = address.number;
  // The '+' is not a digit on the wire. It lives on in the type octet, from which address_from
  // restores it.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  length = digits.size();
  return semi_octets(digits);
}

// Type of number 1 is international, as in 145, and gets its '+' back. An empty value stays empty,
// so that no lone '+' appears.
Address address_from(int type, std::string value) {
  if ((type >> 4 & 7) == 1 && !value.empty()) value.insert(value.begin(), '+');
  return {std::move(value), type};
}

// Reads the fields of a PDU front to back; a read past the end makes
// every later read fail.
class Reader {
 public:
  explicit Reader(std::string_view octets) : octets_(octets) {}

  std::optional<unsigned> next() {
    if (at_ >= octets_.size()) return std::nullopt;
    return octet(octets_, at_++);
  }
  std::optional<std::string_view> take(std::size_t n) {
    // `at_` never passes the end, so the subtraction cannot wrap. Comparing `at_ + n` with the
    // size instead could overflow for a huge `n`. A failed take leaves the position where it was.
    if (octets_.size() - at_ < n) return std::nullopt;
    const std::string_view part = octets_.substr(at_, n);
    at_ += n;
    return part;
  }
  std::size_t left() const { return octets_.size() - at_; }

  // TP-OA / TP-DA: the number of semi-octets, the type, the value.
  std::optional<Address> address() {
    const std::optional<unsigned> length = next();
    const std::optional<unsigned> type = next();
    if (!length || !type || *length > 20) return std::nullopt;
    // The length counts semi-octets, not octets, so an odd one still takes the whole last octet: 3
    // digits occupy 2 octets. The limit of 20 above therefore means at most 10 octets of value.
    const std::optional<std::string_view> value = take((*length + 1) / 2);
    if (!value) return std::nullopt;
    if (alphanumeric(static_cast<int>(*type))) {
      const std::optional<std::string> septets = unpack_septets(*value, *length * 4 / 7);
      if (!septets) return std::nullopt;
      return Address{from_septets(*septets), static_cast<int>(*type)};
    }
    std::optional<std::string> digits = digits_of(*value, *length);
    if (!digits) return std::nullopt;
    return address_from(static_cast<int>(*type), std::move(*digits));
  }

 private:
  std::string_view octets_;
  std::size_t at_ = 0;
};

PduError malformed(std::string why) {
  return {304, std::move(why)};
}

// TP-UDL and TP-UD: the text, and the user data header if TP-UDHI.
std::optional<PduError> read_user_data(Reader &reader, bool header, Message &message) {
  // `message.dcs` must be set before this runs, because the alphabet decides the unit of the
  // length octet: septets for the 7-bit alphabet, octets for the others.
  const std::optional<Alphabet> alphabet = alphabet_of(message.dcs);
  if (!alphabet) return PduError{303, "data coding scheme not supported"};
  const std::optional<unsigned> length = reader.next();
  if (!length) return malformed("no user data length");
  if (*length > (*alphabet == Alphabet::gsm7 ? 160u : 140u)) {
    return malformed("user data longer than a message");
  }
  // Septets are packed, so the octet count rounds up: 160 septets take 1127 / 8 = 140 octets, and
  // 5 take 42 / 8 = 5.
  const std::size_t octets =
      *alphabet == Alphabet::gsm7 ? (static_cast<std::size_t>(*length) * 7 + 7) / 8 : *length;
  // The user data is the last field, so the match must be exact: trailing octets are refused just
  // like missing ones. It also means that the take below cannot fail.
  if (reader.left() != octets) {
    return malformed("the user data length says " + std::to_string(octets) + " octets, " +
                     std::to_string(reader.left()) + " follow");
  }
  const std::string_view data = *reader.take(octets);
  message.user_data = std::string(data);
  // The length goes along with the data because the octets alone are ambiguous: 7 and 8 septets
  // both fill 7 octets.
  auto read = quorvel::sms::read_user_data(data, *alphabet, header, *length);
  if (auto *why = std::get_if<std::string>(&read)) return malformed(std::move(*why));
  // The names are references into `read`, so the moves below empty the variant's own strings
  // rather than copies.
  auto &[header_octets, part, text] = std::get<quorvel::sms::ReadUserData>(read);
  message.header = std::move(header_octets);
  message.part = part;
  message.text = std::move(text);
  return std::nullopt;
}

}  // namespace

// 145 is an international number in the ISDN numbering plan, 129 an unknown type in the same plan.
// The '+' stays in the text and address_value drops it when encoding.
Address address_of(std::string_view number) {
  return {std::string(number), number.starts_with('+') ? 145 : 129};
}

// Each two-digit field becomes one octet with its digits swapped. "24/01/05,10:00:00-12" gives 42
// 10 50 01 00 00 29: the zone's 12 is 21 swapped, and the minus sign adds 0x08.
std::optional<std::string> encode_time(std::string_view stamp) {
  // yy/MM/dd,hh:mm:ss+zz
  if (stamp.size() != 20 || stamp[2] != '/' || stamp[5] != '/' || stamp[8] != ',' ||
      stamp[11] != ':' || stamp[14] != ':' || (stamp[17] != '+' && stamp[17] != '-')) {
    return std::nullopt;
  }
  std::string octets;
  for (const std::size_t at : {0u, 3u, 6u, 9u, 12u, 15u, 18u}) {
    const char high = stamp[at];
    const char low = stamp[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    unsigned value = static_cast<unsigned>(low - '0') << 4 | static_cast<unsigned>(high - '0');
    if (at == 18) {
      // The sign of the zone takes bit 3 of the nibble that holds its tens digit, which leaves
      // three bits for the digit, 0 to 7.
      if (high > '7') return std::nullopt;
      if (stamp[17] == '-') value |= 0x08;
    }
    octets += static_cast<char>(value);
  }
  return octets;
}

// The inverse of encode_time. For the zone octet 0x29 the low nibble 9 splits into the minus sign
// (0x08) and the digit 1, and the high nibble gives 2, hence "-12".
std::optional<std::string> decode_time(std::string_view octets) {
  if (octets.size() != 7) return std::nullopt;
  std::string stamp;
  for (std::size_t i = 0; i < 7; ++i) {
    const unsigned value = octet(octets, i);
    const unsigned first = i == 6 ? value & 0x7 : value & 0xF;
    const unsigned second = value >> 4;
    if (first > 9 || second > 9) return std::nullopt;
    if (i == 6) stamp += value & 0x08 ? '-' : '+';
    stamp += static_cast<char>('0' + first);
    stamp += static_cast<char>('0' + second);
    // Separators follow the first five fields only: '/' after year and month, ',' after the day,
    // ':' after hour and minute. The seconds get none because the sign of the zone comes next.
    if (i < 5) stamp += i == 2 ? ',' : i < 2 ? '/' : ':';
  }
  return stamp;
}

namespace {

// The service centre prefix: its length octet, then the address (the
// type, then the digits in semi-octets); nothing for a length of 0.
std::variant<std::optional<Address>, PduError> read_centre(std::string_view octets) {
  // Unlike the length in an address field, this one counts octets and includes the type octet. A
  // length of 7 thus means 6 octets of digits, or 12 nibbles, the last of which is 0xF for an
  // 11-digit number. The caller has to check first that the whole field is present.
  const unsigned centre = octet(octets, 0);
  if (centre == 0) return std::optional<Address>();
  const std::string_view field = octets.substr(1, centre);
  std::optional<std::string> digits = digits_of(field.substr(1), (centre - 1) * 2);
  if (!digits) return malformed("malformed service centre address");
  return std::optional<Address>(
      address_from(static_cast<int>(octet(field, 0)), std::move(*digits)));
}

// TP-MR, TP-RA, TP-SCTS, TP-DT and TP-ST of an SMS-STATUS-REPORT; the
// optional fields after TP-ST (TP-PI and what it announces) are left.
std::variant<StatusReport, PduError> read_report(Reader &reader, unsigned first) {
  StatusReport report;
  report.first_octet = static_cast<int>(first);
  const std::optional<unsigned> reference = reader.next();
  // The reference comes before the address on the wire, so it is read first, and the address is
  // tried only if that succeeded. One test of `recipient` then covers both.
  const std::optional<Address> recipient = reference ? reader.address() : std::nullopt;
  if (!recipient) return malformed("malformed recipient address or cut short");
  report.reference = static_cast<int>(*reference);
  report.recipient = *recipient;
  for (std::string *stamp : {&report.time_stamp, &report.discharge}) {
    const std::optional<std::string_view> octets = reader.take(7);
    const std::optional<std::string> time = octets ? decode_time(*octets) : std::nullopt;
    if (!time) return malformed("malformed time stamp");
    *stamp = *time;
  }
  const std::optional<unsigned> status = reader.next();
  if (!status) return malformed("no status");
  report.status = static_cast<int>(*status);
  return report;
}

// A service centre prefix and `tpdu_length` octets of a TPDU: an
// SMS-DELIVER or SMS-SUBMIT, and an SMS-STATUS-REPORT when `reports`.
std::variant<Message, StatusReport, PduError> decode_octets(std::string_view octets,
                                                            int tpdu_length, bool reports) {
  if (octets.empty()) return malformed("no PDU");
  const unsigned centre = octet(octets, 0);
  // This check comes before the subtraction below and before read_centre, both of which rely on
  // the prefix lying inside the octets.
  if (1 + centre > octets.size()) return malformed("service centre address cut short");
  // The announced length leaves out the prefix and its length octet. A negative value turns into a
  // huge unsigned one here and is refused as a mismatch.
  if (static_cast<std::size_t>(tpdu_length) != octets.size() - 1 - centre) {
    return malformed("the length is " + std::to_string(tpdu_length) + ", the PDU has " +
                     std::to_string(octets.size() - 1 - centre) + " octets");
  }
  auto service_centre = read_centre(octets);
  if (auto *failure = std::get_if<PduError>(&service_centre)) return *failure;
  Reader reader(octets.substr(1 + centre));
  const std::optional<unsigned> first = reader.next();
  if (!first) return malformed("no first octet");
  // The two lowest bits tell the kind: 0 is a DELIVER, 1 a SUBMIT and 2 a status report. When
  // `reports` is false, a 2 falls through to the refusal of kinds above 1.
  const unsigned kind = *first & 3;
  if (kind == 2 && reports) {
    auto report = read_report(reader, *first);
    if (auto *failure = std::get_if<PduError>(&report)) return *failure;
    std::get<StatusReport>(report).service_centre =
        std::get<std::optional<Address>>(service_centre);
    return std::get<StatusReport>(report);
  }
  if (kind > 1) return malformed("neither SMS-DELIVER nor SMS-SUBMIT");
  Message message;
  message.service_centre = std::get<std::optional<Address>>(service_centre);
  message.first_octet = static_cast<int>(*first);
  message.deliver = kind == 0;
  message.status_report = (*first & 0x20) != 0;
  const bool header = (*first & 0x40) != 0;
  if (!message.deliver) {
    // Bit 0x04 means this only in a SUBMIT. In a DELIVER the same bit says whether more messages
    // wait, so it is not read there.
    message.reject_duplicates = (*first & 0x04) != 0;
    const std::optional<unsigned> reference = reader.next();
    if (!reference) return malformed("cut short");
    message.reference = static_cast<int>(*reference);
  }
  // These three reads must stay in this order, as each starts where the one before stopped. They
  // are checked together, so values read after a failed one are never used.
  const std::optional<Address> address = reader.address();
  const std::optional<unsigned> pid = reader.next();
  const std::optional<unsigned> dcs = reader.next();
  if (!address || !pid || !dcs) return malformed("malformed address or cut short");
  message.address = *address;
  message.pid = static_cast<int>(*pid);
  message.dcs = static_cast<int>(*dcs);
  if (message.deliver) {
    const std::optional<std::string_view> stamp = reader.take(7);
    const std::optional<std::string> time = stamp ? decode_time(*stamp) : std::nullopt;
    if (!time) return malformed("malformed time stamp");
    message.time_stamp = *time;
  } else {
    // Bits 3 and 4 give the form of the validity period and so its width: one octet for 2, seven
    // for 1 and 3. For 0 there is no field, nothing is consumed and `validity` stays empty.
    // Consuming a wrong number of octets would shift the user data length that follows.
    switch (*first >> 3 & 3) {
      case 2: {
        const std::optional<unsigned> code = reader.next();
        if (!code) return malformed("cut short");
        message.validity = RelativeValidity{static_cast<int>(*code)};
        break;
      }
      case 1: {
        const std::optional<std::string_view> enhanced = reader.take(7);
        if (!enhanced) return malformed("cut short");
        message.validity = EnhancedValidity{std::string(*enhanced)};
        break;
      }
      case 3: {
        const std::optional<std::string_view> stamp = reader.take(7);
        const std::optional<std::string> time = stamp ? decode_time(*stamp) : std::nullopt;
        if (!time) return malformed("malformed validity period");
        message.validity = AbsoluteValidity{*time};
        break;
      }
    }
  }
  if (std::optional<PduError> failure = read_user_data(reader, header, message)) return *failure;
  return message;
}

// The service centre prefix of a message: its address, or the octet 0.
std::string centre_prefix(const std::optional<Address> &centre) {
  if (!centre) return std::string(1, '\0');
  std::size_t digits = 0;
  const std::string value = address_value(*centre, digits).value_or("");
  // The length covers the type octet and the value. The inner parentheses make the type join the
  // string first; without them the two chars would be added as integers. An address that cannot be
  // encoded leaves just its type, with length 1.
  return static_cast<char>(1 + value.size()) + (static_cast<char>(centre->type) + value);
}

// TP-OA, TP-DA or TP-RA: the number of digits (or semi-octets of a name),
// the type, the value.
std::string address_field(const Address &address) {
  // address_value fills `length` as a side effect, so it has to run before the result is put
  // together. "190" with type 129 becomes 03 81 91 F0, where 03 counts digits and not octets.
  std::size_t length = 0;
  const std::string value = address_value(address, length).value_or("");
  return static_cast<char>(length) + (static_cast<char>(address.type) + value);
}

}  // namespace

std::variant<Message, PduError> decode(std::string_view hex, int tpdu_length) {
  const std::optional<std::string> octets = from_hex(hex);
  if (!octets) {
    return malformed(hex.size() % 2 != 0 ? "an odd number of hexadecimal digits"
                                         : "not hexadecimal");
  }
  auto decoded = decode_octets(*octets, tpdu_length, false);
  if (auto *failure = std::get_if<PduError>(&decoded)) return *failure;
  // With `reports` false, decode_octets yields either a Message or an error, so this get cannot
  // meet a StatusReport.
  return std::get<Message>(decoded);
}

std::variant<Message, StatusReport, PduError> decode_stored(std::string_view octets) {
  if (octets.empty()) return malformed("no PDU");
  const std::size_t centre = octet(octets, 0);
  if (1 + centre > octets.size()) return malformed("service centre address cut short");
  // A stored PDU has no separately announced length, so it is derived from the octets and the
  // length test in decode_octets holds by construction. The check above keeps this subtraction
  // from wrapping.
  return decode_octets(octets, static_cast<int>(octets.size() - 1 - centre), true);
}

Encoded encode(const Message &message) {
  std::string pdu = centre_prefix(message.service_centre);
  // Remembered so that the returned length can leave out the prefix, as the length given to decode
  // does.
  const std::size_t prefix = pdu.size();

  // A header already present wins over `part`, so a decoded message keeps its header octets when
  // encoded again, including elements that `part` does not describe.
  const std::string header = !message.header.empty() ? message.header
                             : message.part          ? header_of(*message.part)
                                                     : "";
  // The first octet is rebuilt from the fields; `message.first_octet` is not consulted. A SUBMIT
  // with a relative validity and nothing else set gives 0x01 | 0x10 = 0x11. The validity bits must
  // agree with the field written further down, since a decoder takes the field's width from them.
  unsigned first = message.deliver ? 0x04 : 0x01;  // DELIVER: no more messages waiting
  if (!message.deliver) {
    if (message.reject_duplicates) first |= 0x04;
    if (std::holds_alternative<RelativeValidity>(message.validity)) first |= 0x10;
    if (std::holds_alternative<EnhancedValidity>(message.validity)) first |= 0x08;
    if (std::holds_alternative<AbsoluteValidity>(message.validity)) first |= 0x18;
  }
  if (message.status_report) first |= 0x20;
  if (!header.empty()) first |= 0x40;
  pdu += static_cast<char>(first);
  if (!message.deliver) pdu += static_cast<char>(message.reference);
  pdu += address_field(message.address);
  pdu += static_cast<char>(message.pid);
  pdu += static_cast<char>(message.dcs);
  if (message.deliver) {
    // A time that encode_time refuses goes as seven zero octets, because the field has a fixed
    // width and leaving it out would shift all that follows. It reads back as
    // "00/00/00,00:00:00+00".
    pdu += encode_time(message.time_stamp).value_or(std::string(7, '\0'));
  } else if (const auto *relative = std::get_if<RelativeValidity>(&message.validity)) {
    pdu += static_cast<char>(relative->code);
  } else if (const auto *absolute = std::get_if<AbsoluteValidity>(&message.validity)) {
    pdu += encode_time(absolute->time).value_or(std::string(7, '\0'));
  } else if (const auto *enhanced = std::get_if<EnhancedValidity>(&message.validity)) {
    // Written as it stands, so it must hold exactly seven octets, as it does when it comes from
    // decode.
    pdu += enhanced->octets;
  }

  // A text its alphabet cannot carry goes as none.
  const Alphabet alphabet = alphabet_of(message.dcs).value_or(Alphabet::gsm7);
  std::optional<quorvel::sms::UserData> data =
      quorvel::sms::user_data(message.text, alphabet, header);
  if (!data) data = quorvel::sms::user_data("", alphabet, header);  // the header alone
  pdu += static_cast<char>(data->length);
  pdu += data->octets;
  return {to_hex(pdu), static_cast<int>(pdu.size() - prefix)};
}

// The fields follow the order in which read_report takes them. The result can be read back with
// decode_stored, but decode refuses this kind.
Encoded encode(const StatusReport &report) {
  std::string pdu = centre_prefix(report.service_centre);
  const std::size_t prefix = pdu.size();
  pdu += static_cast<char>(0x06);  // SMS-STATUS-REPORT, no more messages waiting
  pdu += static_cast<char>(report.reference);
  pdu += address_field(report.recipient);
  pdu += encode_time(report.time_stamp).value_or(std::string(7, '\0'));
  pdu += encode_time(report.discharge).value_or(std::string(7, '\0'));
  pdu += static_cast<char>(report.status);
  return {to_hex(pdu), static_cast<int>(pdu.size() - prefix)};
}

}  // namespace modemsim::detail::sms
