#include "sms/pdu.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace modemsim::detail::sms {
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

std::optional<std::u32string> code_points(std::string_view utf8) {
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80       ? 0
                      : lead >> 5 == 6  ? 1
                      : lead >> 4 == 14 ? 2
                      : lead >> 3 == 30 ? 3
                                        : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= utf8.size())) {
      return std::nullopt;
    }
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points += point;
    i += 1 + extra;
  }
  return points;
}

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned octet(std::string_view octets, std::size_t at) {
  return static_cast<unsigned char>(octets[at]);
}

// The digits of an address in semi-octets, low nibble first, 0xF filling
// the last octet; '*', '#', 'a', 'b', 'c' are 10 to 14.
constexpr std::string_view kDigits = "0123456789*#abc";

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
  std::string number;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned nibble = i % 2 == 0 ? octet(octets, i / 2) & 0xF : octet(octets, i / 2) >> 4;
    if (nibble == 0xF && i + 1 == count) break;
    if (nibble >= kDigits.size()) return std::nullopt;
    number += kDigits[nibble];
  }
  return number;
}

bool alphanumeric(int type) {
  return (type >> 4 & 7) == 5;
}

// The address field's value: the digits (with '+' for an international
// number) or the packed name.
std::optional<std::string> address_value(const Address &address, std::size_t &length) {
  if (alphanumeric(address.type)) {
    const std::optional<std::string> septets = to_septets(address.number);
    if (!septets) return std::nullopt;
    length = (septets->size() * 7 + 3) / 4;
    return pack_septets(*septets);
  }
  std::string_view digits = address.number;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  length = digits.size();
  return semi_octets(digits);
}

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

// The septets a user data header of `octets` octets (its length octet
// included) takes, and the fill bits after it.
std::size_t header_septets(std::size_t octets) {
  return (octets * 8 + 6) / 7;
}

// The information elements of a user data header; a concatenation element
// (8-bit or 16-bit reference) is kept, the others are stepped over.
std::optional<std::optional<Concatenation>> read_elements(std::string_view elements) {
  std::optional<Concatenation> part;
  Reader reader(elements);
  while (reader.left() > 0) {
    const std::optional<unsigned> id = reader.next();
    const std::optional<unsigned> length = reader.next();
    if (!id || !length) return std::nullopt;
    const std::optional<std::string_view> data = reader.take(*length);
    if (!data) return std::nullopt;
    if (*id == 0 && *length == 3) {
      part = Concatenation{static_cast<int>(octet(*data, 0)), static_cast<int>(octet(*data, 1)),
                           static_cast<int>(octet(*data, 2))};
    } else if (*id == 8 && *length == 4) {
      part = Concatenation{static_cast<int>(octet(*data, 0) << 8 | octet(*data, 1)),
                           static_cast<int>(octet(*data, 2)), static_cast<int>(octet(*data, 3))};
    }
  }
  return part;
}

// TP-UDL and TP-UD: the text, and the user data header if TP-UDHI.
std::optional<PduError> read_user_data(Reader &reader, bool header, Message &message) {
  const std::optional<Alphabet> alphabet = alphabet_of(message.dcs);
  if (!alphabet) return PduError{303, "data coding scheme not supported"};
  const std::optional<unsigned> length = reader.next();
  if (!length) return malformed("no user data length");
  if (*length > (*alphabet == Alphabet::gsm7 ? 160u : 140u)) {
    return malformed("user data longer than a message");
  }
  const std::size_t octets =
      *alphabet == Alphabet::gsm7 ? (static_cast<std::size_t>(*length) * 7 + 7) / 8 : *length;
  if (reader.left() != octets) {
    return malformed("the user data length says " + std::to_string(octets) + " octets, " +
                     std::to_string(reader.left()) + " follow");
  }
  const std::string_view data = *reader.take(octets);
  message.user_data = std::string(data);
  std::size_t skip = 0;
  if (header) {
    if (data.empty() || octet(data, 0) + 1u > data.size())
      return malformed("user data header cut short");
    skip = octet(data, 0) + 1u;
    const auto part = read_elements(data.substr(1, skip - 1));
    if (!part) return malformed("malformed user data header");
    message.part = *part;
    message.header = std::string(data.substr(0, skip));
  }
  if (*alphabet == Alphabet::gsm7) {
    const std::size_t taken = header ? header_septets(skip) : 0;
    if (taken > *length) return malformed("user data header longer than the user data");
    const int fill = static_cast<int>(taken * 7 - skip * 8);
    const std::optional<std::string> septets =
        unpack_septets(data.substr(skip), *length - taken, fill);
    if (!septets) return malformed("user data cut short");
    message.text = from_septets(*septets);
  } else if (*alphabet == Alphabet::ucs2) {
    const std::optional<std::string> text = from_ucs2(data.substr(skip));
    if (!text) return malformed("malformed UCS2 data");
    message.text = *text;
  } else {
    message.text = std::string(data.substr(skip));
  }
  return std::nullopt;
}

}  // namespace

std::string header_of(const Concatenation &part, bool wide_reference) {
  std::string header;
  if (!wide_reference && part.reference <= 0xFF) {
    header = {0x05, 0x00, 0x03, static_cast<char>(part.reference)};
  } else {
    header = {0x06, 0x08, 0x04, static_cast<char>(part.reference >> 8),
              static_cast<char>(part.reference & 0xFF)};
  }
  header += static_cast<char>(part.total);
  header += static_cast<char>(part.sequence);
  return header;
}

std::optional<HeaderElements> read_header(std::string_view header) {
  if (header.empty() || octet(header, 0) + 1u != header.size()) return std::nullopt;
  const auto part = read_elements(header.substr(1));
  if (!part) return std::nullopt;
  return HeaderElements{*part};
}

std::optional<std::string> to_septets(std::string_view utf8) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return std::nullopt;
  std::string septets;
  for (const char32_t point : *points) {
    const auto basic = std::find(std::begin(kDefault), std::end(kDefault), point);
    if (point != 0 && basic != std::end(kDefault)) {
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
    const char next = static_cast<char>(septets[++i] & 0x7F);
    const auto extended = std::find_if(std::begin(kExtension), std::end(kExtension),
                                       [&](const Extension &e) { return e.code == next; });
    if (extended != std::end(kExtension)) {
      append_utf8(text, extended->character);
    } else if (next != kEscape) {
      append_utf8(text, kDefault[static_cast<unsigned char>(next)]);
    } else {
      text += ' ';
    }
  }
  return text;
}

std::string pack_septets(std::string_view septets, int fill) {
  std::string octets;
  unsigned bits = 0;
  int count = fill;
  for (const char septet : septets) {
    bits |= static_cast<unsigned>(septet & 0x7F) << count;
    count += 7;
    while (count >= 8) {
      octets += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0 && !septets.empty()) octets += static_cast<char>(bits & 0xFF);
  return octets;
}

std::optional<std::string> unpack_septets(std::string_view octets, std::size_t count, int fill) {
  if (count == 0) return std::string();  // a header with no text after it
  if (static_cast<std::size_t>(fill) + count * 7 > octets.size() * 8) return std::nullopt;
  std::string septets;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = static_cast<std::size_t>(fill) + i * 7;
    unsigned value = octet(octets, bit / 8) >> (bit % 8);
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
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= octets.size()) return std::nullopt;
      const char32_t low = octet(octets, i + 2) << 8 | octet(octets, i + 3);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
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
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

Address address_of(std::string_view number) {
  return {std::string(number), number.starts_with('+') ? 145 : 129};
}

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

int dcs_for(std::string_view utf8) {
  return to_septets(utf8) ? 0 : 8;
}

namespace {

// What a character costs in a message of the default alphabet (septets)
// or of UCS2 (octets).
std::size_t cost(char32_t point, bool septets) {
  if (!septets) return point < 0x10000 ? 2 : 4;
  std::string character;
  append_utf8(character, point);
  return to_septets(character)->size();
}

// The longest beginning of `points` that costs at most `room`, in UTF-8;
// `taken` is how many characters it has.
std::string fitting(std::u32string_view points, bool septets, std::size_t room,
                    std::size_t &taken) {
  std::string kept;
  std::size_t used = 0;
  for (taken = 0; taken < points.size(); ++taken) {
    const std::size_t price = cost(points[taken], septets);
    if (used + price > room) break;
    used += price;
    append_utf8(kept, points[taken]);
  }
  return kept;
}

}  // namespace

std::string first_message(std::string_view utf8) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return {};
  const bool septets = dcs_for(utf8) == 0;
  std::size_t taken = 0;
  return fitting(*points, septets, septets ? 160 : 140, taken);
}

std::vector<std::string> split_message(std::string_view utf8, bool wide_reference) {
  if (first_message(utf8).size() == utf8.size()) return {std::string(utf8)};
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return {};
  const bool septets = dcs_for(utf8) == 0;
  const std::size_t header = wide_reference ? 7 : 6;  // its length octet included
  const std::size_t room = septets ? 160 - header_septets(header) : 140 - header;
  std::vector<std::string> parts;
  for (std::u32string_view rest = *points; !rest.empty();) {
    std::size_t taken = 0;
    parts.push_back(fitting(rest, septets, room, taken));
    rest.remove_prefix(taken);
  }
  return parts;
}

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
      if (high > '7') return std::nullopt;
      if (stamp[17] == '-') value |= 0x08;
    }
    octets += static_cast<char>(value);
  }
  return octets;
}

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
    if (i < 5) stamp += i == 2 ? ',' : i < 2 ? '/' : ':';
  }
  return stamp;
}

namespace {

// The service centre prefix: its length octet, then the address (the
// type, then the digits in semi-octets); nothing for a length of 0.
std::variant<std::optional<Address>, PduError> read_centre(std::string_view octets) {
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
  if (1 + centre > octets.size()) return malformed("service centre address cut short");
  if (static_cast<std::size_t>(tpdu_length) != octets.size() - 1 - centre) {
    return malformed("the length is " + std::to_string(tpdu_length) + ", the PDU has " +
                     std::to_string(octets.size() - 1 - centre) + " octets");
  }
  auto service_centre = read_centre(octets);
  if (auto *failure = std::get_if<PduError>(&service_centre)) return *failure;
  Reader reader(octets.substr(1 + centre));
  const std::optional<unsigned> first = reader.next();
  if (!first) return malformed("no first octet");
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
    message.reject_duplicates = (*first & 0x04) != 0;
    const std::optional<unsigned> reference = reader.next();
    if (!reference) return malformed("cut short");
    message.reference = static_cast<int>(*reference);
  }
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
  return static_cast<char>(1 + value.size()) + (static_cast<char>(centre->type) + value);
}

// TP-OA, TP-DA or TP-RA: the number of digits (or semi-octets of a name),
// the type, the value.
std::string address_field(const Address &address) {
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
  return std::get<Message>(decoded);
}

std::variant<Message, StatusReport, PduError> decode_stored(std::string_view octets) {
  if (octets.empty()) return malformed("no PDU");
  const std::size_t centre = octet(octets, 0);
  if (1 + centre > octets.size()) return malformed("service centre address cut short");
  return decode_octets(octets, static_cast<int>(octets.size() - 1 - centre), true);
}

Encoded encode(const Message &message) {
  std::string pdu = centre_prefix(message.service_centre);
  const std::size_t prefix = pdu.size();

  const std::string header = !message.header.empty() ? message.header
                             : message.part          ? header_of(*message.part)
                                                     : "";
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
    pdu += encode_time(message.time_stamp).value_or(std::string(7, '\0'));
  } else if (const auto *relative = std::get_if<RelativeValidity>(&message.validity)) {
    pdu += static_cast<char>(relative->code);
  } else if (const auto *absolute = std::get_if<AbsoluteValidity>(&message.validity)) {
    pdu += encode_time(absolute->time).value_or(std::string(7, '\0'));
  } else if (const auto *enhanced = std::get_if<EnhancedValidity>(&message.validity)) {
    pdu += enhanced->octets;
  }

  switch (alphabet_of(message.dcs).value_or(Alphabet::gsm7)) {
    case Alphabet::gsm7: {
      const std::string septets = to_septets(message.text).value_or("");
      const std::size_t taken = header.empty() ? 0 : header_septets(header.size());
      pdu += static_cast<char>(taken + septets.size());
      pdu += header;
      pdu += pack_septets(septets, static_cast<int>(taken * 7 - header.size() * 8));
      break;
    }
    case Alphabet::ucs2: {
      const std::string data = to_ucs2(message.text).value_or("");
      pdu += static_cast<char>(header.size() + data.size());
      pdu += header + data;
      break;
    }
    case Alphabet::eight_bit:
      pdu += static_cast<char>(header.size() + message.text.size());
      pdu += header + message.text;
      break;
  }
  return {to_hex(pdu), static_cast<int>(pdu.size() - prefix)};
}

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
