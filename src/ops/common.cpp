#include "ops/common.hpp"

#include <string_view>

#include "ops/fields.hpp"
#include "transport/result_codes.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

// Whether the line that begins at `value` is a final result code: then the
// module answered with an error where the value should have been.
bool is_result_code_line(const char *value) {
  return result_codes::final_code(line_at(value)).has_value();
}

// Whether a query whose exchange gave no value puts its default into the
// outputs, as `when` says.
bool falls_back(Fallback when, const Exchange &exchange) {
  return when == Fallback::on_any_failure ||
         (when == Fallback::when_value_missing && exchange.completed());
}

// Copies a value taken from the reply into the caller's buffer.
void put_value(char *out, std::string_view value) {
  std::memcpy(out, value.data(), value.size());
  out[value.size()] = '\0';
}

// A line in double quotes, without them.
std::optional<std::string_view> inside_quotes(std::string_view line) {
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
  return slice(line, 1, line.size() - 2);
}

}  // namespace

int apply(const Setting &row) {
  char reply[kRowReplyMax];
  const Exchange exchange = transact(row.command, row.read, row.notice, reply, row.reply_size);
  const bool done = row.success == Success::ok ? exchange.is_ok() : exchange.completed();
  return done ? 0 : -1;
}

std::optional<std::string_view> find_by_form(const char *reply, const char *key,
                                             const ValueForm &form) {
  const char *at = find_line(reply, key);
  if (at == nullptr) return std::nullopt;
  at += std::strlen(key);
  for (bool first = true; *at != '\0'; first = false) {
    const char *end = std::strchr(at, '\n');
    // A line that the reply did not close may have been cut.
    if (end == nullptr) return std::nullopt;
    std::string_view line(at, static_cast<std::size_t>(end - at));
    while (!line.empty() && line.front() == ' ')
      line.remove_prefix(1);
    if (!first && result_codes::final_code(line)) return std::nullopt;
    if (form.may_be_quoted) line = inside_quotes(line).value_or(line);
    if (line.size() <= form.longest && form.matches(line)) return line;
    at = end + 1;
  }
  return std::nullopt;
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The text that `field` names in `text`, which starts right after the key.
std::optional<std::string_view> text_after_key(const char *text, const TextField &field) {
  std::string_view value;
  const char *at = text;
  switch (field.kind) {
    case TextField::Kind::word:
    case TextField::Kind::rest: {
      while (is_blank(*at))
        ++at;
      std::size_t length = 0;
      const bool word = field.kind == TextField::Kind::word;
      while (at[length] != '\0' && at[length] != '\n' && !(word && is_blank(at[length])))
        ++length;
      value = std::string_view(at, length);
      break;
    }
    case TextField::Kind::field: {
      Fields fields = Fields::at(text);
      long long type = 0;
      if (!fields.skip(field.skipped) || !fields.token(value) || fields.ended_by() != ',' ||
          !fields.number(type)) {
        return std::nullopt;
      }
      break;
    }
    case TextField::Kind::quoted:
      if (!Fields::at(text).quoted(value) || value.empty()) return std::nullopt;
      break;
  }
  if (value.empty() || value.size() > field.longest) return std::nullopt;
  // A line that is a final result code is the module's answer in place of
  // the value ("+EGMR:" and then "OK").
  if (is_result_code_line(value.data())) return std::nullopt;
  return value;
}

}  // namespace

int scan_text(const Exchange &exchange, const char *reply, const char *key, const TextField &field,
              char *out, const char *fallback, Fallback when) {
  const char *line = exchange.completed() ? find_line(reply, key) : nullptr;
  // An unsolicited line between the key and a value on a line of its own
  // ("RING" after "+EGMR:") is not the value.
  char cleaned[kRowReplyMax];
  if (line != nullptr) {
    const char *without = result_codes::without_unsolicited(line, cleaned, sizeof cleaned);
    if (without != nullptr) line = without;
  }
  if (line != nullptr) {
    if (const auto value = text_after_key(line + std::strlen(key), field)) {
      put_value(out, *value);
      return 0;
    }
  }
  if (falls_back(when, exchange)) put_text(out, fallback);
  return -1;
}

int query(const TextQuery &row, char *out) {
  char reply[kRowReplyMax];
  const Exchange exchange = transact(row.command, row.read, row.notice, reply, row.reply_size);
  if (row.form.matches == nullptr) {
    return scan_text(exchange, reply, row.key, row.field, out, row.fallback, row.when);
  }
  if (exchange.completed()) {
    if (const auto value = find_by_form(reply, row.key, row.form)) {
      put_value(out, *value);
      return 0;
    }
  }
  if (falls_back(row.when, exchange)) put_text(out, row.fallback);
  return -1;
}

bool read_number(const char *reply, const NumberField &field, int *value) {
  // An unsolicited report may begin with the same key: in a form without
  // the field ("+CREG: 1" beside the answer "+CREG: 0,1"), or in one where
  // another field stands there ("+CREG: 1,0001,0010,0", the long form with
  // its location unquoted, before "+CREG: 2,5,\"0001\",\"0010\",0"). The
  // answer is the last line that carries the field before the final result
  // code.
  std::optional<int> answer;
  for (const char *line = reply; *line != '\0';) {
    const std::string_view text = line_at(line);
    if (is_result_code_line(line)) break;
    if (starts_with(text, field.key)) {
      Fields fields = Fields::after(line, field.key);
      bool skipped = true;
      for (int i = 0; i < field.skipped && skipped; ++i) {
        long long number = 0;
        skipped = field.skipped_are_texts ? fields.skip() : fields.number(number);
      }
      if (int number = 0; skipped && fields.number(number)) answer = number;
    }
    if (line[text.size()] == '\0') break;
    line += text.size() + 1;
  }
  if (answer) *value = *answer;
  return answer.has_value();
}

int query(const NumberQuery &row, int *out) {
  char reply[kRowReplyMax];
  const Exchange exchange = transact(row.command, row.read, row.notice, reply, row.reply_size);
  if (exchange.completed() && read_number(reply, row.field, out)) return 0;
  if (falls_back(row.when, exchange)) *out = row.missing;
  return -1;
}

int parse_setting_value(const char *reply, const NumberField &field, int *value) {
  if (find_line(reply, field.key) == nullptr) return -1;
  if (read_number(reply, field, value)) return 0;
  *value = -1;
  return -1;
}

bool fits_quotes(const char *text, std::size_t longest) {
  const std::size_t length = strnlen(text, longest + 1);
  if (length > longest) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool decimal_value(std::string_view text, std::uint64_t *value) {
  if (!all_digits(text)) return false;
  std::uint64_t number = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

}  // namespace quorvel::ops
