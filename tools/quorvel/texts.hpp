// Texts in every language through the library's text mode: how a UTF-8
// text goes out with the library's send export (which takes at most
// QUORVEL_SMS_TEXT_MAX characters of IRA), and how the texts the module
// shows in the UCS2 set read back. 3GPP TS 27.005 3.1 (text mode's data),
// TS 23.038 and 23.040 (the alphabets, the user data header). Pure
// functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse.hpp"
#include "quorvel.h"
#include "sms_codec.hpp"

namespace quorvel::cli {

// The form a text is handed to the export in, with the module's settings
// it needs (+CSCS, and +CSMP's coding and first octet).
enum class TextForm {
  // As it is, in the IRA set: ASCII that the default alphabet carries.
  ira,
  // In the UCS2 set (four hexadecimal digits a character, the destination
  // too), which the module sends in the default alphabet: one message of
  // the default alphabet with characters beyond ASCII.
  ucs2_set,
  // UCS2 as hexadecimal data (+CSMP coding 8), the destination plain in
  // the IRA set: one message that needs UCS2.
  ucs2_data,
  // Concatenated parts (TS 23.040 9.2.3.24.1), each its user data in
  // hexadecimal, the concatenation header first (+CSMP's first octet with
  // TP-UDHI), in the default alphabet or UCS2, the destination plain.
  parts,
};

struct TextPlan {
  TextForm form = TextForm::ira;
  bool ucs2 = false;               // on the air: UCS2, else the default alphabet
  std::vector<std::string> parts;  // each message's characters, in UTF-8
  std::size_t characters = 0;      // the text's, as typed
};

// What one message takes through the export, in characters as typed:
// 160 of ASCII (an extension-table character such as '[' counting two),
// 62 of the default alphabet beyond ASCII or of UCS2 (four digits each; a
// character beyond U+FFFF counting two); a part of a longer text, whose
// user data in hexadecimal is at most QUORVEL_SMS_TEXT_MAX digits (124
// octets, the header's six included), 134 of the default alphabet or 59
// of UCS2.
inline constexpr std::size_t kIraMessage = 160;
inline constexpr std::size_t kHexMessage = QUORVEL_SMS_TEXT_MAX / 4;
inline constexpr std::size_t kPartOctets = QUORVEL_SMS_TEXT_MAX / 2;
inline constexpr std::size_t kSeptetPart = kPartOctets * 8 / 7 - 7;
inline constexpr std::size_t kUcs2Part = (kPartOctets - 6) / 2;
static_assert(kHexMessage == 62 && kSeptetPart == 134 && kUcs2Part == 59);

// How `utf8` goes to `number`: in one message when one carries it in a
// form the export takes, otherwise in parts. Nothing for text that is not
// UTF-8.
std::optional<TextPlan> plan_text(std::string_view utf8, std::string_view number);

// The text the export is handed for part `part` (from 0) of the plan,
// with the concatenation's `reference` (0 to 255), and the destination.
std::string export_text(const TextPlan &plan, std::size_t part, int reference);
std::string export_number(const TextPlan &plan, std::string_view number);

// The module's settings for the plan: the +CSCS set ("IRA" or "UCS2"),
// +CSMP's <dcs> (0 or 8) and whether its <fo> sets TP-UDHI.
const char *character_set(const TextPlan &plan);
int coding(const TextPlan &plan);
bool with_header(const TextPlan &plan);
// "the default alphabet" or "UCS2", and the most characters of a part
// (or of the one message) in this plan's form.
const char *alphabet_name(const TextPlan &plan);
std::size_t most_characters(const TextPlan &plan);

// Text in the UCS2 set: four hexadecimal digits a UTF-16 unit, from UTF-8
// and back (nothing when it is not that).
std::string to_ucs2_hex(std::string_view utf8);
std::optional<std::string> from_ucs2_hex(std::string_view hex);

// A USSD string goes in the UCS2 set when it fits the export's field
// there (QUORVEL_USSD_CODE_MAX / 4: 21 characters): the network's answer
// then reads whole, whatever its alphabet. A longer one, ASCII alone,
// goes in the IRA set.
inline constexpr std::size_t kUssdUcs2Most = QUORVEL_USSD_CODE_MAX / 4;
bool ussd_in_ucs2(std::string_view code);

// A message's data in hexadecimal (8-bit or UCS2 data, or any data with
// a user data header) read by its first octet and coding scheme: the
// concatenation it is a part of, and its text (in hexadecimal still for
// 8-bit data). Nothing when it does not read.
struct HexData {
  std::optional<sms::Concatenation> part;
  std::string text;
  bool text_in_hex = false;  // 8-bit data
};
std::optional<HexData> read_hex_data(std::string_view hex, int first_octet, int dcs);

// The network's USSD answer as the module shows it (3GPP TS 27.007
// +CUSD: <str> and <dcs>) in the UCS2 set or in another: a UCS2 answer is
// four hexadecimal digits a UTF-16 unit in any set, one of the default
// alphabet so in the UCS2 set too, unless the module passes the network's
// septets on packed, two digits an octet (told apart in the UCS2 set: its
// digits read as UCS2 would give characters the alphabet does not have).
// An 8-bit answer, or one that does not read so, stays as it came.
struct UssdText {
  std::string text;
  // "ucs2" or "gsm7" for text read from hexadecimal, "packed" for the
  // septets, "" for text as it came.
  std::string read_from;
};
UssdText read_ussd_text(std::string_view shown, std::optional<int> dcs, bool in_ucs2);

// The messages of a listing with their texts read, and the parts of
// concatenated messages joined: those of one sender with one reference
// and number of parts, each part at its place (a part that comes twice,
// or names a place outside the message, stays a message of its own).
struct ListedText {
  SmsMessage message;
  std::optional<sms::Concatenation> part;
};
struct JoinedText {
  // The first part's fields (unread when any part is), the parts' texts
  // joined in their order.
  SmsMessage message;
  // Each part's index in the store, in their order; nothing for a part
  // that is not there. One index for a message that is not a part.
  std::vector<std::optional<int>> indexes;
  bool complete() const;
  // The text for people: "[part 2 of 3 missing]" where one is.
  std::string shown_text;
};
std::vector<JoinedText> join_parts(const std::vector<ListedText> &listed);

}  // namespace quorvel::cli
