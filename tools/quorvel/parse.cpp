#include "parse.hpp"

#include <charconv>
#include <cstdio>

namespace quorvel::cli {
namespace {

constexpr std::string_view kListingHeader = "+CMGL: ";

std::optional<int> to_int(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string_view trim_line_ends(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  return text;
}

// Comma-separated fields; a comma inside double quotes belongs to its
// field, and the quotes are dropped.
std::optional<std::vector<std::string>> split_fields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

// Where the next header line starts at or after `from`: at the start of the
// text or of a line.
std::size_t next_header(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find(kListingHeader, from); at != std::string_view::npos;
       at = text.find(kListingHeader, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  return std::string_view::npos;
}

std::optional<SmsMessage> parse_message(std::string_view entry) {
  const std::size_t header_end = entry.find('\n');
  const std::string_view header =
      entry.substr(kListingHeader.size(), header_end - kListingHeader.size());
  const auto fields = split_fields(header);
  if (!fields || fields->size() < 3) return std::nullopt;
  const auto index = to_int((*fields)[0]);
  if (!index) return std::nullopt;
  SmsMessage message;
  message.index = *index;
  message.status = (*fields)[1];
  message.address = (*fields)[2];
  // A received text carries its time stamp after the alphanumeric address.
  if (fields->size() >= 5 && sms_time_iso((*fields)[4])) message.timestamp = (*fields)[4];
  if (header_end != std::string_view::npos) {
    std::string_view text = entry.substr(header_end + 1);
    // The header's CR LF leaves one more line feed; the text's own CR LF
    // leaves two at its end.
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n')
      text.remove_suffix(1);
    message.text = std::string(text);
  }
  return message;
}

}  // namespace

std::optional<std::vector<SmsMessage>> parse_sms_listing(std::string_view listing) {
  // The final result code is the last line; a message text may itself read
  // "OK".
  const std::string_view body = trim_line_ends(listing);
  constexpr std::string_view kOk = "OK";
  if (body.size() < kOk.size() || body.substr(body.size() - kOk.size()) != kOk) {
    return std::nullopt;
  }
  if (body.size() > kOk.size() && body[body.size() - kOk.size() - 1] != '\n') return std::nullopt;
  const std::string_view messages = body.substr(0, body.size() - kOk.size());

  std::vector<SmsMessage> out;
  for (std::size_t at = next_header(messages, 0); at != std::string_view::npos;) {
    const std::size_t next = next_header(messages, at + 1);
    const std::string_view entry =
        messages.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    auto message = parse_message(entry);
    if (!message) return std::nullopt;
    out.push_back(std::move(*message));
    at = next;
  }
  return out;
}

std::optional<std::string> sms_time_iso(std::string_view timestamp) {
  // yy/MM/dd,hh:mm:ss±zz
  if (timestamp.size() != 20 || timestamp[2] != '/' || timestamp[5] != '/' || timestamp[8] != ',' ||
      timestamp[11] != ':' || timestamp[14] != ':' ||
      (timestamp[17] != '+' && timestamp[17] != '-')) {
    return std::nullopt;
  }
  int parts[7];
  const std::size_t at[7] = {0, 3, 6, 9, 12, 15, 18};
  for (int i = 0; i < 7; ++i) {
    const auto value = to_int(timestamp.substr(at[i], 2));
    if (!value) return std::nullopt;
    parts[i] = *value;
  }
  const int quarters = parts[6];
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 || parts[3] > 23 ||
      parts[4] > 59 || parts[5] > 59 || quarters > 56) {
    return std::nullopt;
  }
  char text[64];
  std::snprintf(text, sizeof text, "20%02d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", parts[0], parts[1],
                parts[2], parts[3], parts[4], parts[5], timestamp[17], quarters / 4,
                quarters % 4 * 15);
  return std::string(text);
}

std::optional<UssdAnswer> parse_ussd_answer(std::string_view answer) {
  constexpr std::string_view kKey = "+CUSD:";
  const std::size_t key = answer.find(kKey);
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view rest = answer.substr(key + kKey.size());
  while (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  const auto status = to_int(rest.substr(0, digits));
  if (!status) return std::nullopt;
  rest.remove_prefix(digits);

  UssdAnswer out;
  out.status = *status;
  if (rest.size() < 2 || rest[0] != ',' || rest[1] != '"') return out;
  rest.remove_prefix(2);
  // The text runs to its closing quote: the last one of the answer, since
  // the text may hold line ends and the coding scheme follows it.
  const std::size_t close = rest.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  out.text = std::string(rest.substr(0, close));
  std::string_view tail = trim_line_ends(rest.substr(close + 1));
  if (!tail.empty() && tail.front() == ',') out.coding = to_int(tail.substr(1));
  return out;
}

std::vector<std::string> reply_lines(std::string_view reply, std::string_view command) {
  std::vector<std::string> lines;
  bool first = true;
  while (!reply.empty()) {
    const std::size_t end = reply.find('\n');
    std::string_view line = reply.substr(0, end);
    reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (first && line == command) {
      first = false;
      continue;
    }
    first = false;
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace quorvel::cli
