/*
 * Translates texts between the model's UTF-8 and the set the host has chosen, on top of the
 * septet, UCS2 and hexadecimal conversions of pdu.hpp. Towards the host a text is converted
 * character by character, so one that does not fit costs only itself; from the host the whole text
 * is refused. A set name matched by no branch passes the bytes through.
 */
#include "sms/charset.hpp"

#include <algorithm>

#include "sms/pdu.hpp"

namespace modemsim::detail::sms {
namespace {

// UTF-8 one character at a time: the length of the sequence at `at`.
std::size_t sequence_length(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  // A stray continuation byte (0x80 to 0xBF) counts as one, so the loop in each_character moves
  // on.
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, utf8.size() - at);
}

// Each character through `convert`, '?' for those it cannot take.
template <typename Convert>
std::string each_character(std::string_view utf8, Convert convert) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = sequence_length(utf8, at);
    const std::optional<std::string> converted = convert(utf8.substr(at, length));
    out += converted ? *converted : "?";
    at += length;
  }
  return out;
}

}  // namespace

std::string to_set(std::string_view utf8, std::string_view set) {
  if (set == "UCS2") {
    return to_hex(each_character(utf8, [](std::string_view c) { return to_ucs2(c); }));
  }
  if (set == "GSM") return each_character(utf8, [](std::string_view c) { return to_septets(c); });
  if (set == "8859-1") {
    return each_character(utf8, [](std::string_view c) -> std::optional<std::string> {
      const std::optional<std::string> unit = to_ucs2(c);
      // Latin-1 is the UTF-16 units whose high octet is zero: "é" is 00 E9 and gives E9, "€" is 20
      // AC and is refused.
      if (!unit || unit->size() != 2 || (*unit)[0] != '\0') return std::nullopt;
      return std::string(1, (*unit)[1]);
    });
  }
  return std::string(utf8);
}

std::optional<std::string> from_set(std::string_view text, std::string_view set) {
  if (set == "UCS2") {
    const std::optional<std::string> octets = from_hex(text);
    if (!octets) return std::nullopt;
    return from_ucs2(*octets);
  }
  if (set == "GSM") {
    for (const char c : text) {
      // from_septets masks with 0x7F and would read 0xC1 as 'A'.
      if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    }
    return from_septets(text);
  }
  if (set == "8859-1") {
    std::string units;
    for (const char c : text) {
      units += '\0';
      units += c;
    }
    return from_ucs2(units);
  }
  return std::string(text);
}

}  // namespace modemsim::detail::sms
