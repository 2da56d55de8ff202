#include "text.hpp"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace modemsim::detail {
namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

namespace {

// The length of the UTF-8 character at `at` when one is there (a lead
// byte and its continuation bytes), else 0.
std::size_t utf8_character(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = at + 1; i < at + length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string quote(std::string_view bytes, bool keep_utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    const auto byte = static_cast<unsigned char>(c);
    if (const std::size_t length = keep_utf8 ? utf8_character(bytes, at) : 0; length > 0) {
      out += bytes.substr(at, length);
      at += length - 1;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> unquote(std::string_view s, std::size_t &end, std::string &error) {
  if (s.empty() || s.front() != '"') {
    error = "expected a quoted string";
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      end = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last byte has nothing to escape, so it ends as an unterminated string.
    if (++i == s.size()) break;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // i is on the x here: \x4F gives 4 * 16 + 15 = 79. Adding 2 leaves i on the last digit,
        // and the loop steps past it.
        const int high = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        const int low = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x needs two hex digits";
          return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + s[i];
        return std::nullopt;
    }
  }
  error = "unterminated quoted string";
  return std::nullopt;
}

std::optional<std::string> text_value(std::string_view s, std::string &error) {
  s = trim_blanks(s);
  if (s.empty() || s.front() != '"') return std::string(s);
  std::size_t end = 0;
  std::optional<std::string> text = unquote(s, end, error);
  // s is already trimmed, so blanks after the quote pass, while "a"b is refused.
  if (text && end != s.size()) {
    error = "text after the closing quote";
    return std::nullopt;
  }
  return text;
}

std::optional<long long> parse_number(std::string_view s) {
  s = trim_blanks(s);
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be the number: 12x stops early, +5 does not parse, and a value beyond long
  // long sets ec.
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (to_upper(s[i]) != to_upper(prefix[i])) return false;
  }
  return true;
}

}  // namespace modemsim::detail
