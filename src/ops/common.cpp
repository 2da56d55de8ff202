#include "ops/common.hpp"

#include <string_view>

#include "ops/fields.hpp"
#include "transport/result_codes.hpp"

namespace quorvel::ops {
namespace {

// Whether the line that begins at `value` is a final result code: then the
// module answered with an error where the value should have been.
bool is_result_code_line(const char *value) {
  const char *end = std::strchr(value, '\n');
  const std::size_t length = end == nullptr ? std::strlen(value) : end - value;
  return result_codes::final_code({value, length}).has_value();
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
      std::memcpy(out, value->data(), value->size());
      out[value->size()] = '\0';
      return 0;
    }
  }
  if (when == Fallback::on_any_failure ||
      (when == Fallback::when_value_missing && exchange.completed())) {
    put_text(out, fallback);
  }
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
      std::memcpy(out, value->data(), value->size());
      out[value->size()] = '\0';
      return 0;
    }
  }
  if (row.when == Fallback::on_any_failure ||
      (row.when == Fallback::when_value_missing && exchange.completed())) {
    put_text(out, row.fallback);
  }
  return -1;
}

bool read_number(const char *reply, const NumberField &field, int *value) {
  // An unsolicited line may begin with the same key ("+CREG: 1" beside the
  // answer "+CREG: 0,1"): the answer is the line whose fields are there.
  for (const char *line = find_line(reply, field.key); line != nullptr;
       line = find_line(line + 1, field.key)) {
    Fields fields = Fields::after(line, field.key);
    bool skipped = true;
    for (int i = 0; i < field.skipped && skipped; ++i) {
      long long number = 0;
      skipped = field.skipped_are_texts ? fields.skip() : fields.number(number);
    }
    if (skipped && fields.number(*value)) return true;
  }
  return false;
}

int query(const NumberQuery &row, int *out) {
  char reply[kRowReplyMax];
  const Exchange exchange = transact(row.command, row.read, row.notice, reply, row.reply_size);
  if (exchange.completed() && read_number(reply, row.field, out)) return 0;
  if (row.when == Fallback::on_any_failure ||
      (row.when == Fallback::when_value_missing && exchange.completed())) {
    *out = row.missing;
  }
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

bool scan_decimal(const char **text, std::uint64_t *value) {
  const char *at = *text;
  if (*at < '0' || *at > '9') return false;
  std::uint64_t number = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    const unsigned digit = static_cast<unsigned>(*at - '0');
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  *text = at;
  return true;
}

}  // namespace quorvel::ops
