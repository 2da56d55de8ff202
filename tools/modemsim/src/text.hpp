// Text helpers that the scenario files, the recordings and the control
// channel share: trimming, quoted strings with C-like escapes, numbers and
// comparisons that ignore case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modemsim::detail {

std::string_view trim_blanks(std::string_view s);

// "a\r\n" for the bytes a CR LF: printable ASCII stays, a backslash and a
// double quote are escaped, CR, LF and TAB are \r \n \t, every other byte
// is \xHH. The result is in double quotes. With `keep_utf8` the characters
// of a UTF-8 text stay as they are too ("Olá" for a text, not "Ol\xC3\xA1").
std::string quote(std::string_view bytes, bool keep_utf8 = false);

// The bytes of a quoted string as quote() writes it; `s` starts at its
// opening quote. On success `end` is just past the closing quote; on
// failure the reason is returned.
std::optional<std::string> unquote(std::string_view s, std::size_t &end, std::string &error);

// A text value: a quoted string with escapes, or the text as it is.
std::optional<std::string> text_value(std::string_view s, std::string &error);

std::optional<long long> parse_number(std::string_view s);

// ASCII letters compared without their case; other bytes as they are.
bool starts_with_nocase(std::string_view s, std::string_view prefix);
inline bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_nocase(a, b);
}

}  // namespace modemsim::detail
