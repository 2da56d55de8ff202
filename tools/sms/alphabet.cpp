// The characters of short messages: the default alphabet, UCS2, UTF-8
// and hexadecimal.
#include "sms_codec.hpp"

#include <algorithm>
#include <iterator>

namespace quorvel::sms {
namespace {

constexpr char kEscape = 0x1B;

// The default alphabet (TS 23.038 6.2.1); 0x1B is the escape to the
// extension table and has no character of its own.
constexpr char32_t kDefault[128] = {
    U'@', U'£', U'$', U'¥', U'è', U'é', U'ù', U'ì', U'ò', U'Ç',  U'\n', U'Ø', U'ø', U'\r', U'Å',
    U'å', U'Δ', U'_', U'Φ', U'Γ', U'Λ', U'Ω', U'Π', U'Ψ', U'Σ',  U'Θ',  U'Ξ', 0,    U'Æ',  U'æ',
    U'ß', U'É', U' ', U'!', U'"', U'#', U'¤', U'%', U'&', U'\'', U'(',  U')', U'*', U'+',  U',',
    U'-', U'.', U'/', U'0', U'1', U'2', U'3', U'4', U'5', U'6',  U'7',  U'8', U'9', U':',  U';',
    U'<', U'=', U'>', U'?', U'¡', U'A', U'B', U'C', U'D', U'E',  U'F',  U'G', U'H', U'I',  U'J',
    U'K', U'L', U'M', U'N', U'O', U'P', U'Q', U'R', U'S', U'T',  U'U',  U'V', U'W', U'X',  U'Y',
    U'Z', U'Ä', U'Ö', U'Ñ', U'Ü', U'§', U'¿', U'a', U'b', U'c',  U'd',  U'e', U'f', U'g',  U'h',
    U'i', U'j', U'k', U'l', U'm', U'n', U'o', U'p', U'q', U'r',  U's',  U't', U'u', U'v',  U'w',
    U'x', U'y', U'z', U'ä', U'ö', U'ñ', U'ü', U'à'};

// The extension table (TS 23.038 6.2.1.1): the code after an escape.
struct Extension {
  char code;
  char32_t character;
};
constexpr Extension kExtension[] = {{0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'},
                                    {0x2F, U'\\'}, {0x3C, U'['}, {0x3D, U'~'}, {0x3E, U']'},
                                    {0x40, U'|'},  {0x65, U'€'}};

// Gives -1 for a character that is no hexadecimal digit, which from_hex() tests for.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes one sequence per turn of the loop: the lead byte gives the number of continuation bytes,
// each of which adds six bits. One bad sequence rejects the whole text, so callers never see a
// partial result.
std::optional<std::u32string> code_points(std::string_view utf8) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The high bits of the lead byte tell the length: 0xE2 >> 4 is 14, so two bytes follow. A
    // continuation byte in the lead's place, or 0xF8 and above, gives -1.
    const int extra = lead < 0x80       ? 0
                      : lead >> 5 == 6  ? 1
                      : lead >> 4 == 14 ? 2
                      : lead >> 3 == 30 ? 3
                                        : -1;
    // i + extra is the index of the sequence's last byte, so it has to be below the size before
    // the loop reads that far.
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= utf8.size())) {
      return std::nullopt;
    }
    // The mask keeps the payload bits of the lead: five, four or three for one, two or three extra
    // bytes. For E2 82 AC the point grows from 0x2 to 0x82 to 0x20AC, the euro sign.
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    // The smallest point that needs each length, indexed by the extra bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points += point;
    i += 1 + extra;
  }
  return points;
}

// Chooses the length from the size of the point and does not check it: the caller must pass no
// surrogate and nothing above 0x10FFFF.
void append_utf8(std::string &out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Looks each character up in the default table first and then in the extension table. The size of
// the result is the cost in septets: "a€" gives 0x61 0x1B 0x65, three of them.
std::optional<std::string> to_septets(std::string_view utf8) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return std::nullopt;
  std::string septets;
  for (const char32_t point : *points) {
    const auto basic = std::find(std::begin(kDefault), std::end(kDefault), point);
    // The table holds 0 in the escape's place, so without the test for 0 a NUL character would be
    // found there and written as a bare escape. As it is, a NUL makes the whole conversion fail.
    if (point != 0 && basic != std::end(kDefault)) {
      // The position in the table is the code itself. '@' is code 0, so the result may contain
      // zero bytes and has to be handled by its size, not as a C string.
      septets += static_cast<char>(basic - std::begin(kDefault));
      continue;
    }
    const auto extended = std::find_if(std::begin(kExtension), std::end(kExtension),
                                       [&](const Extension &e) { return e.character == point; });
    if (extended != std::end(kExtension)) {
      septets += kEscape;
      septets += extended->code;
    } else {
      return std::nullopt;
    }
  }
  return septets;
}

std::string from_septets(std::string_view septets) {
  std::string text;
  for (std::size_t i = 0; i < septets.size(); ++i) {
    const char code = static_cast<char>(septets[i] & 0x7F);
    if (code != kEscape) {
      append_utf8(text, kDefault[static_cast<unsigned char>(code)]);
      continue;
    }
    if (i + 1 == septets.size()) {
      text += ' ';
      break;
    }
    // The increment consumes the code after the escape, whichever branch follows.
    const char next = static_cast<char>(septets[++i] & 0x7F);
    const auto extended = std::find_if(std::begin(kExtension), std::end(kExtension),
                                       [&](const Extension &e) { return e.code == next; });
    if (extended != std::end(kExtension)) {
      append_utf8(text, extended->character);
    } else if (next != kEscape) {
      append_utf8(text, kDefault[static_cast<unsigned char>(next)]);
    } else {
      // Two escapes in a row become one space and both are consumed, so 0x1B 0x1B 0x65 reads as "
      // e". Looking the second one up in kDefault would put a NUL into the text.
      text += ' ';
    }
  }
  return text;
}

// Collects bits in an accumulator and writes an octet whenever eight are there. The fill counts as
// zero bits already collected, which moves the first septet up by that much.
std::string pack_septets(std::string_view septets, int fill) {
  std::string octets;
  unsigned bits = 0;
  int count = fill;
  for (const char septet : septets) {
    // A new septet goes above the bits that are waiting. For "he", 0x68 waits, 0x65 << 7 joins it
    // to make 0x32E8, octet 0xE8 goes out and 0x32 stays with six bits.
    bits |= static_cast<unsigned>(septet & 0x7F) << count;
    count += 7;
    while (count >= 8) {
      octets += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  // The bits left over go into a last octet with zeros above them. Eight septets without fill end
  // exactly on seven octets and add none here; an empty text adds none even when there is fill.
  if (count > 0 && !septets.empty()) octets += static_cast<char>(bits & 0xFF);
  return octets;
}

std::optional<std::string> unpack_septets(std::string_view octets, std::size_t count, int fill) {
  if (count == 0) return std::string();  // a header with no text after it
  // Compares in bits, so a last octet that is only partly used is enough. Passing this test also
  // keeps the octet reads below inside the data.
  if (static_cast<std::size_t>(fill) + count * 7 > octets.size() * 8) return std::nullopt;
  std::string septets;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = static_cast<std::size_t>(fill) + i * 7;
    unsigned value = octet(octets, bit / 8) >> (bit % 8);
    // A septet that starts above bit 1 of its octet runs on into the next one. The second septet
    // without fill starts at bit 7: one bit comes from octet 0 and six from octet 1.
    if (bit % 8 > 1) value |= octet(octets, bit / 8 + 1) << (8 - bit % 8);
    septets += static_cast<char>(value & 0x7F);
  }
  return septets;
}

std::optional<std::string> to_ucs2(std::string_view utf8) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return std::nullopt;
  std::string octets;
  const auto unit = [&](unsigned value) {
    octets += static_cast<char>(value >> 8);
    octets += static_cast<char>(value & 0xFF);
  };
  for (const char32_t point : *points) {
    if (point < 0x10000) {
      unit(point);
    } else {
      // The offset above 0x10000 has 20 bits, ten for each surrogate. U+1F600 leaves 0xF600, which
      // gives 0xD83D and 0xDE00.
      unit(0xD800 + ((point - 0x10000) >> 10));
      unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
  }
  return octets;
}

std::optional<std::string> from_ucs2(std::string_view octets) {
  if (octets.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < octets.size(); i += 2) {
    char32_t unit = octet(octets, i) << 8 | octet(octets, i + 1);
    // A low surrogate is consumed together with its high one below, so one met here has no
    // partner.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs two more octets, the last of them at i + 3.
      if (i + 3 >= octets.size()) return std::nullopt;
      const char32_t low = octet(octets, i + 2) << 8 | octet(octets, i + 3);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      // Steps over the low surrogate; the loop itself steps over the high one.
      i += 2;
    }
    append_utf8(text, unit);
  }
  return text;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string octets;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]);
    const int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    octets += static_cast<char>(high << 4 | low);
  }
  return octets;
}

std::string to_hex(std::string_view octets) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : octets) {
    // Without the cast, an octet from 0x80 up would be negative where char is signed, and so would
    // the index.
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// The upper four bits select the coding group and the lower ones are read according to it. Code 8
// is group 0 with 2 in bits 3 and 2, so UCS2; 0xF5 is group 15 with bit 2 set, so 8-bit data.
std::optional<Alphabet> alphabet_of(int dcs) {
  if (dcs < 0 || dcs > 0xFF) return std::nullopt;
  switch (dcs >> 4) {
    case 0x0:
    case 0x1:
    case 0x4:
    case 0x5:
      // Not compressed: bits 3 and 2 name the alphabet.
      switch (dcs >> 2 & 3) {
        case 0:
          return Alphabet::gsm7;
        case 1:
          return Alphabet::eight_bit;
        case 2:
          return Alphabet::ucs2;
      }
      // The value 3 in these bits, as in 0x0C, names no alphabet.
      return std::nullopt;
    case 0xC:
    case 0xD:
      return Alphabet::gsm7;  // message waiting indication
    case 0xE:
      return Alphabet::ucs2;
    case 0xF:
      return dcs & 0x04 ? Alphabet::eight_bit : Alphabet::gsm7;
  }
  return std::nullopt;
}

std::optional<Alphabet> cbs_alphabet_of(int dcs) {
  if (dcs < 0 || dcs > 0xFF) return std::nullopt;
  switch (dcs >> 4) {
    case 0x0:
    case 0x2:
    case 0x3:
      return Alphabet::gsm7;  // in a language that the coding names
    case 0x1:
      // Preceded by a language indication: 0 in the default alphabet, 1 in UCS2.
      if ((dcs & 0xF) > 1) return std::nullopt;
      return dcs & 1 ? Alphabet::ucs2 : Alphabet::gsm7;
    // Bit 5 marks compressed text, which is refused; otherwise the low four bits are read as a
    // message's coding of group 0. So 72 (0x48) becomes 8 and gives UCS2, while 0x68 gives
    // nothing.
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x9:
      // The general data coding (or with a user data header): as a
      // message's, not compressed.
      return dcs & 0x20 ? std::nullopt : alphabet_of(dcs & 0x0F);
    case 0xF:
      return dcs & 0x04 ? Alphabet::eight_bit : Alphabet::gsm7;
  }
  return std::nullopt;
}

// Text that is not UTF-8 also gives 8, because to_septets() fails on it, so 8 does not promise
// that to_ucs2() will succeed. An empty text gives 0.
int dcs_for(std::string_view utf8) {
  return to_septets(utf8) ? 0 : 8;
}

}  // namespace quorvel::sms
