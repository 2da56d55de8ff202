// The texts of short messages, as the simulator and the quorvel tool both
// read and write them: the GSM 7-bit default alphabet with its extension
// table and septet packing, UCS2 (UTF-16 big-endian, surrogate pairs
// included), the alphabet a data coding scheme names (3GPP TS 23.038), the
// user data of a message with its concatenation header and the parts of a
// long text (TS 23.040 9.2.3.24), and the hexadecimal that text and PDU
// mode show octets in (TS 27.005). Pure functions; texts are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::sms {

// ------------------------------------------------------------ characters --

// The code points of UTF-8 text; nothing when it is not UTF-8 (a cut or
// overlong sequence, a surrogate, a value past U+10FFFF).
std::optional<std::u32string> code_points(std::string_view utf8);
void append_utf8(std::string &out, char32_t point);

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

// The octet at `at` (which must be inside `octets`) as a number, 0 to 255.
inline unsigned octet(std::string_view octets, std::size_t at) {
  return static_cast<unsigned char>(octets[at]);
}

enum class Alphabet { gsm7, eight_bit, ucs2 };
// The alphabet a data coding scheme names (TS 23.038 4: the general data
// coding groups and the message class group); nothing for one this module
// does not take (compressed text, a reserved group).
std::optional<Alphabet> alphabet_of(int dcs);

// The alphabet of a cell broadcast's or a USSD string's data coding
// scheme (TS 23.038 5: 15 the default alphabet with no language given, 72
// UCS2, ...); nothing for a compressed or reserved one.
std::optional<Alphabet> cbs_alphabet_of(int dcs);

// The data coding scheme for a text: 0 when the default alphabet carries
// it, else 8 (UCS2).
int dcs_for(std::string_view utf8);

// ------------------------------------------------------------- user data --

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

// The elements of a user data header (its length octet first) that are
// read: the concatenation's, if there is one (the others are stepped
// over). Nothing for a header whose elements do not add up.
struct HeaderElements {
  std::optional<Concatenation> part;
  bool operator==(const HeaderElements &) const = default;
};
std::optional<HeaderElements> read_header(std::string_view header);

// The septets that a user data header of `octets` octets (its length octet
// included) takes in 7-bit user data, the fill bits after it included.
std::size_t header_septets(std::size_t octets);

// TP-UD and its length TP-UDL (septets for the default alphabet, octets
// otherwise): `header` (empty, or with its length octet first), then the
// text in `alphabet` (for 8-bit data, the octets as they are). Nothing
// when the default alphabet cannot carry the text.
struct UserData {
  std::string octets;
  std::size_t length = 0;
};
std::optional<UserData> user_data(std::string_view utf8, Alphabet alphabet,
                                  std::string_view header = {});

// TP-UD read back: its header (with its length octet, empty without one),
// the concatenation the header names, and the text (UTF-8 for 7-bit and
// UCS2 data, the octets for 8-bit data). `septets`: TP-UDL of 7-bit data;
// without it (text mode's hexadecimal data, TS 27.005 3.1) as many as the
// octets hold. Why it does not read, otherwise.
struct ReadUserData {
  std::string header;
  std::optional<Concatenation> part;
  std::string text;
};
std::variant<ReadUserData, std::string> read_user_data(std::string_view octets, Alphabet alphabet,
                                                       bool has_header,
                                                       std::optional<std::size_t> septets = {});

// TP-UD as text mode shows it in hexadecimal (TS 27.005 3.1), without
// TP-UDL: read as read_user_data does, but where the septets counted from
// the octets end on an octet's boundary, a last septet of zero bits or a
// CR is the padding of the seven bits spare (TS 23.038 6.1.2.3.1), not a
// character.
std::variant<ReadUserData, std::string> read_text_mode_data(std::string_view octets,
                                                            Alphabet alphabet, bool has_header);

// ----------------------------------------------------------------- parts --

// The longest beginning of a text that one message carries: 160 septets
// of the default alphabet, or 140 octets of UCS2 for a text that needs it.
std::string first_message(std::string_view utf8);

// A text as the parts of a concatenated message (TS 23.040 9.2.3.24.1),
// each as much of it as one message carries after a concatenation header
// with an 8-bit reference (153 septets, or 134 octets of UCS2) or a 16-bit
// one (152, 133), never cutting an extension-table character or a
// surrogate pair; the text alone when it fits one message. The alphabet is
// the whole text's (`dcs_for`). Nothing for text that is not UTF-8.
std::vector<std::string> split_message(std::string_view utf8, bool wide_reference = false);

// How much one part takes where the user data is smaller than a message's
// (text mode's limit on a command's text): `octets` of user data, the
// concatenation header (with an 8-bit reference, or a 16-bit one)
// included. With `septets_from_octets`, no part of the default alphabet
// leaves seven bits spare in its last octet: a receiver that counts the
// septets from the octets (as text mode's hexadecimal data makes it, TS
// 27.005 3.1) would read one septet more there (TS 23.038 6.1.2.3.1).
struct PartRoom {
  std::size_t octets = 140;
  bool wide_reference = false;
  bool septets_from_octets = false;
};
// The text as parts that each fit `room`, as split_message cuts them; one
// part at least, also for a short text. Nothing for text that is not UTF-8
// or an empty one.
std::vector<std::string> split_parts(std::string_view utf8, const PartRoom &room);

}  // namespace quorvel::sms
