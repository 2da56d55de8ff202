// Short messages as the air interface carries them (3GPP TS 23.040 and
// 23.038) and as PDU mode shows them in hexadecimal (TS 27.005): addresses
// in semi-octets, time stamps, SMS-SUBMIT (what the host sends),
// SMS-DELIVER (what the module stores and announces) with their user data
// headers, and SMS-STATUS-REPORT (what the network says of a message
// sent), over the codec of their texts that the quorvel tool shares
// (sms_codec.hpp). Pure functions; texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sms_codec.hpp"

namespace modemsim::detail::sms {

// The texts' codec, shared with the quorvel tool: the default alphabet,
// septets, UCS2, hexadecimal, user data headers and long texts' parts.
using quorvel::sms::Alphabet;
using quorvel::sms::alphabet_of;
using quorvel::sms::Concatenation;
using quorvel::sms::dcs_for;
using quorvel::sms::first_message;
using quorvel::sms::from_hex;
using quorvel::sms::from_septets;
using quorvel::sms::from_ucs2;
using quorvel::sms::header_of;
using quorvel::sms::octet;
using quorvel::sms::pack_septets;
using quorvel::sms::split_message;
using quorvel::sms::to_hex;
using quorvel::sms::to_septets;
using quorvel::sms::to_ucs2;
using quorvel::sms::unpack_septets;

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
