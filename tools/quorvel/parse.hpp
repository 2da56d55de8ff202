// The replies that the library hands over as text, taken apart for the
// tool's output: the SMS listing, a USSD answer, the passthrough's reply.
// Pure functions: no port, no library call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::cli {

// One stored message of a text-mode listing (3GPP TS 27.005 +CMGL).
struct SmsMessage {
  int index = 0;
  std::string status;     // "REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"
  std::string address;    // the sender, or the destination of a stored text
  std::string timestamp;  // service centre time "yy/MM/dd,hh:mm:ss+zz", or ""
  int address_type = 0;   // <tooa/toda>: 145 international, 129 national
  // The text as the module shows it: in hexadecimal when the stated length
  // counts octets (an 8-bit text, two digits each) or 16-bit characters
  // (UCS2, four digits each) rather than the characters shown.
  std::string text;
  bool text_in_hex = false;
  int hex_digits = 0;  // a counted unit's, 2 or 4, when the text is in hexadecimal
};

// A listing walked: the messages, and why the walk stopped before the
// listing's end, if it did.
struct SmsListing {
  std::vector<SmsMessage> messages;
  std::string problem;  // empty when the listing was walked whole
  bool whole() const { return problem.empty(); }
};

// The messages of a listing as quorvel_getSMS_wRetry keeps it, taken with
// the text's length in each header ("AT+CSDH=1"): the echo, then for each
// message its header line and exactly <length> characters of text, then
// OK; every CR of the module read as a line feed, so that a CR LF arrives
// as two.
//   AT+CMGL="ALL"
//
//   +CMGL: 1,"REC READ","+5511987654321",,"24/01/05,10:00:00-12",145,11
//
//   Chego as 10
//
//   OK
// A text is walked over by its stated length, so nothing in it (a line
// that reads like a header, "OK", "ERROR", line ends) can pass for the
// listing's own structure. A text shown in hexadecimal (8-bit data, UCS2)
// is two or four digits per counted unit; it is taken so only when the
// stated length of characters does not end where the next header or the
// OK begins. The walk stops, keeping the messages before, where the
// structure does not add up: a header without its length or malformed, a
// text that is not followed by its line end, anything but OK at the end.
SmsListing parse_sms_listing(std::string_view listing);

// The first octet and the data coding scheme of a message read with
// "AT+CMGR" after "AT+CSDH=1" (3GPP TS 27.005 3.4.3), a received one or one
// to send:
//   +CMGR: "REC READ","+5521988887777",,"24/01/05,10:00:00-12",145,68,0,8,"+5511999990000",145,28
//   +CMGR: "STO UNSENT","+5511912345678",,145,17,0,0,167,"+5511999990000",145,2
// Nothing when the reply holds no such line.
struct MessageCoding {
  int first_octet = 0;
  int dcs = 0;
};
std::optional<MessageCoding> parse_message_coding(std::string_view reply);

// A service centre time stamp "24/01/05,10:00:00-12" (the zone in quarters
// of an hour) as ISO 8601: "2024-01-05T10:00:00-03:00". Nothing when it is
// not one.
std::optional<std::string> sms_time_iso(std::string_view timestamp);

// The network's answer to a USSD request (3GPP TS 27.007 +CUSD), as the
// library hands it over:
//   \n\n+CUSD: 0,"Saldo: R$ 10,00",15\n\n
struct UssdAnswer {
  int status = 0;             // <m>
  std::string text;           // <str>, empty when the answer has none
  std::optional<int> coding;  // <dcs>
};
std::optional<UssdAnswer> parse_ussd_answer(std::string_view answer);

// The final result code of a reply stored by the passthrough: its last
// line that is not empty ("OK", "ERROR", "+CME ERROR: 10"), or "".
std::string final_result(std::string_view reply);

// The first number after `prefix` in the reply's line that starts with it:
// "+CFUN: 1" gives 1 for "+CFUN: ", "+COPS: 0,0,\"ZAV\",7" gives 0 for
// "+COPS: ". Nothing when no line starts so or the number is not whole.
std::optional<int> first_number(std::string_view reply, std::string_view prefix);

// The PIN and PUK attempts left from "+QPINC: \"SC\",3,10". Nothing when
// the reply holds no such line or its numbers are not whole.
std::optional<std::pair<int, int>> pin_attempts(std::string_view reply);

// The altitude (metres) and the satellites in use of the module's fix line
// "+QGPSLOC: <utc>,<lat>,<lon>,<hdop>,<altitude>,<fix>,<cog>,<spkm>,<spkn>,
// <date>,<nsat>", each when the line carries it as a number.
struct FixExtras {
  std::optional<double> altitude_m;
  std::optional<int> satellites;
};
FixExtras parse_fix_extras(std::string_view reply);

// One network of the module's list of those in reach (3GPP TS 27.007
// +COPS=?): <stat> 0 unknown, 1 available, 2 current, 3 forbidden; the
// long and short names, the numeric code (MCC and MNC) and <AcT>.
struct NetworkOperator {
  int status = 0;
  std::string long_name;
  std::string short_name;
  int mcc = 0;
  int mnc = 0;
  std::optional<int> technology;
};
// The networks of the list, which ends with the modes and formats the
// module takes after an empty entry:
//   +COPS: (2,"ZAV Telecom","ZAV","72405",7),(1,"Ilha Movel","Ilha","72411",7),,(0-4),(0-2)
// Nothing when the reply holds no such line or an entry is malformed.
std::optional<std::vector<NetworkOperator>> parse_operator_list(std::string_view reply);

// The lines of a reply stored by the passthrough, without the echo of
// `command` and without the empty lines that its line ends leave.
std::vector<std::string> reply_lines(std::string_view reply, std::string_view command);

}  // namespace quorvel::cli
