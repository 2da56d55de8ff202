#include "ops/fields.hpp"

#include <cstring>

#include "transport/text.hpp"

namespace quorvel::ops {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

const char *find_line(const char *reply, std::string_view key) {
  for (const char *line = reply; *line != '\0';) {
    // The strnlen limit stops at the key's length, so a long reply is not measured again for each
    // line; a shorter remainder simply fails to match.
    if (starts_with(std::string_view(line, strnlen(line, key.size())), key)) return line;
    const char *end = std::strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return nullptr;
}

std::string_view line_at(const char *line) {
  const char *end = std::strchr(line, '\n');
  return {line, end == nullptr ? std::strlen(line) : static_cast<std::size_t>(end - line)};
}

bool line_contains(const char *line, std::string_view text) {
  return line_at(line).find(text) != std::string_view::npos;
}

Fields Fields::at(const char *text) {
  const char *end = std::strchr(text, '\n');
  if (end == nullptr) return Fields(std::string_view(text), false);
  return Fields(std::string_view(text, static_cast<std::size_t>(end - text)), true);
}

Fields Fields::after(const char *text, std::string_view key) {
  Fields fields = at(text);
  if (starts_with(fields.rest_, key)) {
    fields.rest_.remove_prefix(key.size());
  } else {
    // With nothing left, reads fail, but at_end() is true, so at_end() alone does not show that
    // the key was there.
    fields.rest_ = {};
  }
  return fields;
}

std::size_t Fields::skip_blanks() const {
  std::size_t at = 0;
  while (at < rest_.size() && rest_[at] == ' ')
    ++at;
  return at;
}

bool Fields::end_field(std::size_t at) {
  if (at == rest_.size()) {
    // The end of a line that the reply did not close is no end of a field.
    if (!closed_) return false;
    rest_ = {};
    ended_by_ = '\n';
    return true;
  }
  const char next = rest_[at];
  if (next == ',') {
    // A trailing comma also leaves the view empty; ended_by_ tells it from the end of the line.
    rest_.remove_prefix(at + 1);
    ended_by_ = ',';
    return true;
  }
  // The ')' stays in the view for close_list to consume. Outside a list it is ordinary text and
  // ends nothing.
  if (next == ')' && depth_ > 0) {
    rest_.remove_prefix(at);
    ended_by_ = ')';
    return true;
  }
  return false;
}

std::size_t Fields::digits(bool sign_allowed, std::uint64_t &magnitude, bool &negative) const {
  std::size_t at = skip_blanks();
  negative = false;
  if (sign_allowed && at < rest_.size() && (rest_[at] == '-' || rest_[at] == '+')) {
    negative = rest_[at] == '-';
    ++at;
  }
  const std::size_t first = at;
  std::uint64_t value = 0;
  for (; at < rest_.size() && rest_[at] >= '0' && rest_[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(rest_[at] - '0');
    // Tested before multiplying, so value cannot wrap: after 1844674407370955161 a digit 5 still
    // fits, a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  if (at == first) return 0;
  magnitude = value;
  return at;
}

bool Fields::hexadecimal(std::uint64_t &out, std::uint64_t high) {
  std::size_t at = skip_blanks();
  const std::size_t first = at;
  std::uint64_t value = 0;
  for (int digit = 0; at < rest_.size() && (digit = hex_digit(rest_[at])) >= 0; ++at) {
    // The same test in base 16: with high 255, "FF" passes (15 against 240 / 16 = 15), while "100"
    // stops at its third digit (16 against 15).
    if (value > (high - static_cast<std::uint64_t>(digit)) / 16 || value > high) return false;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  if (at == first || value > high || !end_field(at)) return false;
  out = value;
  return true;
}

bool Fields::quoted(std::string_view &out) {
  const std::size_t open = skip_blanks();
  if (open >= rest_.size() || rest_[open] != '"') return false;
  const std::size_t close = rest_.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view text(rest_.data() + open + 1, close - open - 1);
  // A closing quote ends the text even where the reply ends after it.
  const bool was_closed = closed_;
  closed_ = true;
  const bool ended = end_field(close + 1);
  closed_ = was_closed;
  if (!ended) return false;
  out = text;
  return true;
}

bool Fields::quoted(char *out, std::size_t size) {
  // The parameter type of copy selects the string_view overload, so this does not call itself.
  return copy(&Fields::quoted, out, size);
}

bool Fields::token(std::string_view &out) {
  std::size_t end = 0;
  while (end < rest_.size() && rest_[end] != ',' && !(rest_[end] == ')' && depth_ > 0))
    ++end;
  if (end == 0) return false;
  const std::string_view text(rest_.data(), end);
  if (!end_field(end)) return false;
  out = text;
  return true;
}

bool Fields::token(char *out, std::size_t size) {
  return copy(&Fields::token, out, size);
}

bool Fields::copy(bool (Fields::*read)(std::string_view &), char *out, std::size_t size) {
  // The read moves the reader before the size is known, so a text that does not fit needs this
  // copy to go back to.
  const Fields before = *this;
  std::string_view text;
  if (!(this->*read)(text)) return false;
  // Equality is refused too, to leave room for the NUL: 4 bytes hold at most 3 characters.
  if (text.size() >= size) {
    *this = before;
    return false;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

bool Fields::skip() {
  std::string_view ignored;
  const std::size_t at = skip_blanks();
  // A failed quoted read has moved nothing, so token can still take a field such as "ab"c up to
  // its comma.
  if (at < rest_.size() && rest_[at] == '"') return quoted(ignored) || token(ignored);
  return token(ignored);
}

bool Fields::open_list() {
  const std::size_t at = skip_blanks();
  if (at >= rest_.size() || rest_[at] != '(') return false;
  rest_.remove_prefix(at + 1);
  ++depth_;
  return true;
}

bool Fields::close_list() {
  if (depth_ == 0 || rest_.empty() || rest_.front() != ')') return false;
  // Lowered before end_field, so a following ')' ends this list only when an outer one is still
  // open.
  --depth_;
  rest_.remove_prefix(1);
  // The list is a field of its own.
  if (!end_field(0)) {
    ++depth_;
    // A failed end_field leaves the view alone, so stepping back one byte restores the ')'.
    rest_ = std::string_view(rest_.data() - 1, rest_.size() + 1);
    return false;
  }
  return true;
}

}  // namespace quorvel::ops
