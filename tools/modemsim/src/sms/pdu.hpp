// Short messages as the air interface carries them (3GPP TS 23.040 and
// 23.038) and as PDU mode shows them in hexadecimal (TS 27.005): the GSM
// 7-bit default alphabet with its extension table, septet packing,
// addresses in semi-octets, time stamps, SMS-SUBMIT (what the host sends),
// SMS-DELIVER (what the module stores and announces) with their user data
// headers, and SMS-STATUS-REPORT (what the network says of a message
// sent). Pure functions; texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace modemsim::detail::sms {

// --------------------------------------------------------- the alphabet --

// UTF-8 text as septets of the default alphabet, one byte each, an
// extension-table character as ESC (0x1B) and its code. Nothing when a
// character has no septet.
std::optional<std::string> to_septets(std::string_view utf8);
// Septets as UTF-8; an ESC before a code the extension table lacks stands
// for the default alphabet's character (TS 23.038), a lone ESC at the end
// for a space.
std::string from_septets(std::string_view septets);

// Septets packed into octets, least significant bits first, after `fill`
// zero bits (the padding to the septet boundary after a user data header).
std::string pack_septets(std::string_view septets, int fill = 0);
// `count` septets from `octets`, starting `fill` bits into them. Nothing
// when the octets hold fewer.
std::optional<std::string> unpack_septets(std::string_view octets, std::size_t count, int fill = 0);

// UTF-8 as UTF-16 big-endian octets (the UCS2 of TS 23.038) and back.
// Nothing for malformed input (an odd number of octets, a lone surrogate,
// invalid UTF-8).
std::optional<std::string> to_ucs2(std::string_view utf8);
std::optional<std::string> from_ucs2(std::string_view octets);

// "0A1b" as the octets 0x0A 0x1B; nothing for an odd number of digits or a
// character that is not one.
std::optional<std::string> from_hex(std::string_view hex);
std::string to_hex(std::string_view octets);  // upper case

// ----------------------------------------------------------- the fields --

// An address field: "+5511987654321" with type 145, "190" with type 129,
// or an alphanumeric name with type 208 (TS 23.040 9.1.2.5).
struct Address {
  std::string number = {};
  int type = 129;
  bool operator==(const Address &) const = default;
};
// The type a number is given when none is named.
Address address_of(std::string_view number);

enum class Alphabet { gsm7, eight_bit, ucs2 };
// The alphabet a data coding scheme names (TS 23.038 4: the general data
// coding groups and the message class group); nothing for one this module
// does not take (compressed text, a reserved group).
std::optional<Alphabet> alphabet_of(int dcs);

// One part of a concatenated message (information element 0 or 8).
struct Concatenation {
  int reference = 0;
  int total = 1;
  int sequence = 1;
  bool operator==(const Concatenation &) const = default;
};

// The user data header of one part (its length octet first): element 0
// with an 8-bit reference, or element 8 with a 16-bit one, as asked or as
// the reference needs.
std::string header_of(const Concatenation &part, bool wide_reference = false);

// The elements of a user data header (its length octet first) that this
// module reads: the concatenation's, if there is one (the others are
// stepped over). Nothing for a header whose elements do not add up.
struct HeaderElements {
  std::optional<Concatenation> part;
  bool operator==(const HeaderElements &) const = default;
};
std::optional<HeaderElements> read_header(std::string_view header);

// TP-VP in one of its three forms, or absent (TP-VPF 0).
struct RelativeValidity {
  int code;  // 0 to 255 (TS 23.040 9.2.3.12.1)
  bool operator==(const RelativeValidity &) const = default;
};
struct AbsoluteValidity {
  std::string time;  // as a time stamp, "yy/MM/dd,hh:mm:ss+zz"
  bool operator==(const AbsoluteValidity &) const = default;
};
struct EnhancedValidity {
  std::string octets;  // the seven octets as they came
  bool operator==(const EnhancedValidity &) const = default;
};
using Validity = std::variant<std::monostate, RelativeValidity, AbsoluteValidity, EnhancedValidity>;

// ---------------------------------------------------------- the message --

// What a message says, whichever way it travels.
struct Message {
  std::optional<Address> service_centre =
      std::nullopt;      // nothing: the prefix was 00 (the stored one)
  bool deliver = true;   // SMS-DELIVER; false: SMS-SUBMIT
  Address address = {};  // originator of a DELIVER, destination of a SUBMIT
  int reference = 0;     // TP-MR of a SUBMIT
  int pid = 0;
  int dcs = 0;
  std::string time_stamp = {};  // TP-SCTS of a DELIVER, "yy/MM/dd,hh:mm:ss+zz"
  Validity validity = {};       // of a SUBMIT
  bool status_report = false;
  bool reject_duplicates = false;
  std::optional<Concatenation> part = std::nullopt;
  // The text in UTF-8 for 7-bit and UCS2 data, the octets as they are for
  // 8-bit data.
  std::string text = {};
  // The user data header, its length octet first: as it came when decoded;
  // when encoding, made from `part` if empty.
  std::string header = {};
  // Decoded only: the first octet (TP-MTI and its flags) and TP-UD, header
  // included, as they came.
  int first_octet = -1;
  std::string user_data = {};
};

// What the network says of a message sent with a status report requested
// (TS 23.040 9.2.2.3): the message's reference, its recipient, when the
// service centre took it and when it was delivered (or failed), and how.
struct StatusReport {
  std::optional<Address> service_centre = std::nullopt;  // nothing: the prefix was 00
  int reference = 0;                                     // TP-MR of the message sent
  Address recipient = {};                                // TP-RA
  std::string time_stamp = {};                           // TP-SCTS, "yy/MM/dd,hh:mm:ss+zz"
  std::string discharge = {};                            // TP-DT
  int status = 0;                                        // TP-ST
  int first_octet = -1;                                  // decoded only
};

// TP-ST (TS 23.040 9.2.3.15): 0 delivered, 0x20 to 0x3F the service centre
// still tries, from 0x40 on it has given up.
inline constexpr int kDelivered = 0x00;
inline constexpr int kStillTrying = 0x20;  // congestion
inline constexpr int kGaveUp = 0x40;       // remote procedure error

// The data coding scheme for a text: 0 when the default alphabet carries
// it, else 8 (UCS2).
int dcs_for(std::string_view utf8);

// The longest beginning of a text that one message carries: 160 septets
// of the default alphabet, or 140 octets of UCS2 for a text that needs it.
std::string first_message(std::string_view utf8);

// A text as the parts of a concatenated message (TS 23.040 9.2.3.24.1),
// each as much of it as one message carries after a concatenation header
// with an 8-bit reference (153 septets, or 134 octets of UCS2) or a 16-bit
// one (152, 133), never cutting an extension-table character or a
// surrogate pair; the text alone when it fits one message. The alphabet is
// the whole text's (`dcs_for`).
std::vector<std::string> split_message(std::string_view utf8, bool wide_reference = false);

// Why a PDU is refused. TS 27.005 answers each with +CMS ERROR: 304
// ("invalid PDU mode parameter"), except an alphabet it does not take
// (303, "operation not supported").
struct PduError {
  int cms;
  std::string why;
};

// A PDU as the host sends it after "AT+CMGS=<length>" (and "AT+CMGW="): the
// service centre prefix, then `tpdu_length` octets of an SMS-SUBMIT (or, for
// a message written to the store, an SMS-DELIVER).
std::variant<Message, PduError> decode(std::string_view hex, int tpdu_length);

// A message as PDU mode lists it: the hexadecimal text, and the length of
// its TPDU (what "+CMGL:", "+CMGR:" and "+CMT:" report). The service centre
// prefix is "00" when `service_centre` is empty.
struct Encoded {
  std::string hex;
  int tpdu_length;
};
Encoded encode(const Message &message);
Encoded encode(const StatusReport &report);

// Any TPDU of the store (an SMS-DELIVER, an SMS-SUBMIT or an
// SMS-STATUS-REPORT) behind its service centre prefix, in octets (not
// hexadecimal), read as `decode` reads one.
std::variant<Message, StatusReport, PduError> decode_stored(std::string_view octets);

// "24/01/05,10:00:00-12" as the seven semi-octet pairs of TP-SCTS and back.
std::optional<std::string> encode_time(std::string_view stamp);
std::optional<std::string> decode_time(std::string_view octets);

}  // namespace modemsim::detail::sms
