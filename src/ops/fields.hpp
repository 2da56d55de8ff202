// The checked field reader: the fields of one reply line, read left to
// right as a typed iterator.
//
//   Fields f = Fields::after(line, "+CSQ:");   // "+CSQ: 20,99\n"
//   int index, rate;
//   f.number(index, 0, 99) && f.number(rate);  // 20, 99
//
// Each read takes one field and the comma that ends it. A field ends at a
// comma, at a ')' that closes a list, or at the end of its line: the line
// feed that the module's CR LF became. A line that the reply does not close
// with its line feed was cut off (the module rebooted, the buffer filled),
// so its last field has no end and no number or token is read from it.
//
// A read that fails changes neither its output nor the reader; nothing is
// ever read past the line. Pure: no port, no state beyond the line.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quorvel::ops {

// The first line of `reply` that begins with `key`: at the start of the
// reply or after a line feed, so that a key inside another line (an
// unsolicited "+QIND: \"act\",\"LTE\"" before the answer) is not taken for
// the answer's. Null when there is none.
const char *find_line(const char *reply, std::string_view key);

// The line that starts at `line`, without its line feed.
std::string_view line_at(const char *line);

// Whether `text` occurs in the line that starts at `line`.
bool line_contains(const char *line, std::string_view text);

// The value of a hexadecimal digit, either case; -1 for any other byte.
int hex_digit(char c);

class Fields {
 public:
  // The line `line` (without its line feed); `closed` when a line feed
  // followed it in the reply.
  explicit Fields(std::string_view line, bool closed = true) : rest_(line), closed_(closed) {}

  // The line that starts at `text`: up to its first line feed, or to the
  // end of the text when none follows (a line cut off).
  static Fields at(const char *text);
  // The same line with `key` stepped over when it starts with it (fields
  // after a prefix such as "+CSQ:"); with nothing to read when it does not.
  static Fields after(const char *text, std::string_view key);

  // A decimal number in the range of T (and of [low, high]): digits only,
  // a leading '-' or '+' only for a signed T, blanks before it allowed. Out
  // of range, or followed by anything but the end of its field, it is a
  // malformed field.
  template <std::integral T>
  bool number(T &out) {
    return number(out, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  }
  template <std::integral T>
  bool number(T &out, T low, T high) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    const std::size_t end = digits(std::is_signed_v<T>, magnitude, negative);
    if (end == 0) return false;
    T value = 0;
    if constexpr (std::is_signed_v<T>) {
      constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
      if (magnitude > kMax + (negative ? 1 : 0)) return false;
      value =
          negative ? static_cast<T>(-static_cast<T>(magnitude - 1) - 1) : static_cast<T>(magnitude);
      if (magnitude == 0) value = 0;
    } else {
      if (magnitude > std::numeric_limits<T>::max()) return false;
      value = static_cast<T>(magnitude);
    }
    if (value < low || value > high || !end_field(end)) return false;
    out = value;
    return true;
  }

  // An unsigned hexadecimal number (digits 0-9, A-F, a-f) in the range of T.
  template <std::unsigned_integral T>
  bool hex(T &out) {
    std::uint64_t value = 0;
    if (!hexadecimal(value, std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
  }

  // A text in double quotes, without them, into `out` (`size` bytes,
  // NUL-terminated). An unclosed quote, or a text that does not fit, is a
  // malformed field.
  bool quoted(char *out, std::size_t size);
  bool quoted(std::string_view &out);

  // The field as it stands, quotes included, up to its end: at least one
  // byte, and a field that ends.
  bool token(std::string_view &out);
  // The same into `out` (`size` bytes, NUL-terminated), when it fits.
  bool token(char *out, std::size_t size);

  // Steps over one field that is not empty (a quoted one may hold commas).
  bool skip();
  bool skip(int fields) {
    for (int i = 0; i < fields; ++i) {
      if (!skip()) return false;
    }
    return true;
  }

  // A parenthesised list: "(" before its first field, ")" after its last.
  bool open_list();
  bool close_list();

  // What ended the last field read: ',', ')', or '\n' for the end of the
  // line; '\0' before the first.
  char ended_by() const { return ended_by_; }

  // Nothing is left on the line.
  bool at_end() const { return rest_.empty(); }
  // What is left of the line.
  std::string_view rest() const { return rest_; }

 private:
  // The offset just past the digits of a decimal number at the start of
  // the field (after blanks and, where allowed, a sign), with its
  // magnitude; 0 without a digit or beyond 64 bits.
  std::size_t digits(bool sign_allowed, std::uint64_t &magnitude, bool &negative) const;
  bool hexadecimal(std::uint64_t &out, std::uint64_t high);
  // Whether the field ends at `at` (an offset into rest_); moves past it
  // and its comma when it does.
  bool end_field(std::size_t at);
  std::size_t skip_blanks() const;
  // Reads a field with `read` into `out` with its NUL; a field that does
  // not fit in `size` bytes is not read.
  bool copy(bool (Fields::*read)(std::string_view &), char *out, std::size_t size);

  std::string_view rest_;
  bool closed_;
  int depth_ = 0;  // open lists
  char ended_by_ = '\0';
};

}  // namespace quorvel::ops
