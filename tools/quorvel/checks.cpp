#include "checks.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "quorvel.h"
#include "sms_codec.hpp"
#include "texts.hpp"
#include "tool.hpp"

namespace quorvel::cli {
namespace {

// Never returns, so the code after a call may rely on the rule, as check_sms_text() does when it
// dereferences length.
[[noreturn]] void refuse(const char *argument, const std::string &rule) {
  throw UsageError(rule, argument);
}

bool is_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the command that starts at `from` ends: its ';' outside double
// quotes, or the end of the line.
std::size_t command_end(std::string_view line, std::size_t from) {
  bool quoted = false;
  for (std::size_t at = from; at < line.size(); ++at) {
    if (line[at] == '"') quoted = !quoted;
    if (line[at] == ';' && !quoted) return at;
  }
  return line.size();
}

std::string without_blanks(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ') kept += upper(c);
  }
  return kept;
}

// A dial string of the packet domain (TS 27.007 10.2.1): "*99" or "*98"
// and then '*' or '#', after tone or pulse modifiers.
bool packet_domain(std::string_view dial) {
  std::string digits = without_blanks(dial);
  digits.erase(0, digits.find_first_not_of("TP"));
  return digits.size() >= 4 && (digits.starts_with("*99") || digits.starts_with("*98")) &&
         (digits[3] == '*' || digits[3] == '#');
}

// +CGDATA and +CGANS enter the data state, +CMUX starts the multiplexer;
// their test ("=?") and read ("?") forms only ask.
bool extended_leaves(std::string_view command) {
  const std::string text = without_blanks(command);
  const std::size_t name_end = text.find_first_of("=?");
  const std::string name = text.substr(0, name_end);
  if (name != "+CGDATA" && name != "+CGANS" && name != "+CMUX") return false;
  const std::string form = name_end == std::string::npos ? "" : text.substr(name_end);
  return form != "?" && form != "=?";
}

}  // namespace

bool leaves_command_state(std::string_view line) {
  std::size_t at = 0;
  while (at + 1 < line.size() &&
         !(upper(line[at]) == 'A' && (upper(line[at + 1]) == 'T' || line[at + 1] == '/'))) {
    ++at;
  }
  if (at + 1 >= line.size()) return false;
  if (line[at + 1] == '/') return true;  // the last command line again, whatever it was
  for (at += 2; at < line.size();) {
    const char c = upper(line[at]);
    if (c == 'D') {
      const std::size_t end = command_end(line, at + 1);
      if (end == line.size() || packet_domain(line.substr(at + 1, end - at - 1))) return true;
      at = end + 1;
    } else if (c == 'O' || c == 'A') {
      return true;
    } else if (c == '&' || c == '\\') {
      at += 2;
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == ';' ||
               c == '=' || c == '?') {
      ++at;
    } else {
      const std::size_t end = command_end(line, at);
      if (extended_leaves(line.substr(at, end - at))) return true;
      at = end + 1;
    }
  }
  return false;
}

void check_at_command(const char *argument, std::string_view command) {
  check_command_text(argument, command, QUORVEL_AT_COMMAND_MAX, "");
  if (leaves_command_state(command)) {
    refuse(argument,
           "no command that leaves command state (a data call, a packet domain dial such as "
           "ATD*99#, ATO, ATA, +CGDATA, +CGANS, +CMUX, A/): the module would take every later "
           "command as data");
  }
}

void check_command_text(const char *argument, std::string_view value, std::size_t max,
                        std::string_view forbidden, bool empty_allowed) {
  if (value.empty() && !empty_allowed) refuse(argument, "must not be empty");
  // The limit counts bytes, so an accented letter in UTF-8 uses two of max.
  if (value.size() > max) {
    refuse(argument, "at most " + std::to_string(max) + " characters (" +
                         std::to_string(value.size()) + " given)");
  }
  for (const char c : value) {
    if (is_control(static_cast<unsigned char>(c))) {
      refuse(argument, "no control characters (line ends, Ctrl-Z, ESC, NUL, DEL)");
    }
    if (forbidden.find(c) != std::string_view::npos) {
      refuse(argument, std::string("no '") + c + "' (it would end the command's field)");
    }
  }
}

void check_sms_text(const char *argument, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\0') refuse(argument, "no NUL byte (it would cut the text short)");
    if (byte != '\n' && is_control(byte)) {
      refuse(argument,
             "no control characters but line feeds (Ctrl-Z ends a text, ESC "
             "cancels it, CR and backspace edit it)");
    }
  }
  if (!quorvel::sms::code_points(text)) refuse(argument, "must be UTF-8");
}

void check_ussd_code(const char *argument, std::string_view code) {
  if (code.empty()) refuse(argument, "a USSD code is required, e.g. *222#");
  check_command_text(argument, code, QUORVEL_USSD_CODE_MAX);
  const std::optional<std::u32string> points = quorvel::sms::code_points(code);
  if (!points) refuse(argument, "must be UTF-8");
  const bool ascii =
      std::all_of(points->begin(), points->end(), [](char32_t c) { return c < 0x80; });
  if (!ascii && !ussd_in_ucs2(code)) {
    refuse(argument, "at most " + std::to_string(kUssdUcs2Most) +
                         " characters beyond ASCII (they go in the UCS2 set, four digits each)");
  }
}

void check_sms_index(const char *argument, std::string_view index) {
  // One index: a delete flag after it ("1,4") would delete other messages,
  // every stored one with 4.
  if (index.empty() || index.size() > 5 ||
      index.find_first_not_of("0123456789") != std::string_view::npos) {
    refuse(argument, "one message index: digits only, at most 5 (every message: --all)");
  }
}

void check_upload(const char *argument, std::string_view name, std::string_view size) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    refuse(argument, "a file of /etc itself: no '/', not empty, not . or ..");
  }
  check_command_text(argument, name, QUORVEL_MBN_NAME_MAX);
  // size is the number as text, so its digits count: a name of 10 bytes with size 1024 makes 14.
  if (name.size() + size.size() > QUORVEL_MBN_UPLOAD_MAX) {
    refuse(argument, "name and size together at most " + std::to_string(QUORVEL_MBN_UPLOAD_MAX) +
                         " characters");
  }
}

}  // namespace quorvel::cli
