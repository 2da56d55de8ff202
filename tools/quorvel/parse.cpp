/*
 * Turns module replies, taken as text, into plain values, and answers with nothing, an empty field
 * or a problem text when the structure does not add up. Three helpers carry the work: to_int
 * accepts a whole number or nothing, split_fields cuts a line at its unquoted commas, and take
 * moves a view past an expected part. Code that reads fields by position checks their count first.
 * The views only shrink over the caller's buffer and the results are copied into strings, so
 * nothing is kept between calls.
 */
#include "parse.hpp"

#include <charconv>
#include <cstdio>

namespace quorvel::cli {
namespace {

constexpr std::string_view kListingHeader = "+CMGL: ";

// Only a text that is a number from end to end passes: "12a", " 12", "+12" and a value too large
// for an int give nothing. A minus sign is accepted, so callers that need a count or an index
// check for negatives themselves.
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
  // Starting with one empty field makes n separating commas give n + 1 fields, so empty fields
  // keep their place: "a,,b" gives three.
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
  // With a quote left open, later commas were taken as text and the positions of the fields mean
  // nothing.
  if (quoted) return std::nullopt;
  return fields;
}

// An exact match, so a header whose second field is anything else counts as malformed.
bool is_status(std::string_view status) {
  return status == "REC UNREAD" || status == "REC READ" || status == "STO UNSENT" ||
         status == "STO SENT";
}

// "+CMGL: <index>,<stat>,<oa/da>,[<alpha>],[<scts>],<tooa/toda>,<length>",
// without its prefix; the length into `length`.
std::optional<SmsMessage> parse_header(std::string_view header, std::size_t &length) {
  const auto fields = split_fields(header);
  // The stated length is the seventh field, so a header taken without it fails here. In 1,"REC
  // READ","+5511987654321",,"24/01/05,10:00:00-12",145,11 the empty name still counts, and the
  // comma of the time is protected by its quotes.
  if (!fields || fields->size() != 7) return std::nullopt;
  const auto index = to_int((*fields)[0]);
  const auto type = to_int((*fields)[5]);
  const auto stated = to_int((*fields)[6]);
  if (!index || *index < 0 || !is_status((*fields)[1]) || !type || !stated || *stated < 0) {
    return std::nullopt;
  }
  SmsMessage message;
  message.index = *index;
  message.status = (*fields)[1];
  message.address = (*fields)[2];
  message.address_type = *type;
  // The conversion serves only as a check here; the message keeps the module's own form. An empty
  // time is allowed and stays "", while one that is not empty and does not convert refuses the
  // header.
  if (sms_time_iso((*fields)[4])) {
    message.timestamp = (*fields)[4];
  } else if (!(*fields)[4].empty()) {
    return std::nullopt;
  }
  // Negative lengths were refused above, so the cast cannot wrap to a huge size.
  length = static_cast<std::size_t>(*stated);
  return message;
}

// On a mismatch the view stays where it was, so the caller can try another part. A text shorter
// than the part simply compares unequal, since substr clamps its length.
bool take(std::string_view &text, std::string_view part) {
  if (text.substr(0, part.size()) != part) return false;
  text.remove_prefix(part.size());
  return true;
}

void skip_line_ends(std::string_view &text) {
  while (!text.empty() && text.front() == '\n')
    text.remove_prefix(1);
}

}  // namespace

namespace {

bool is_hex(std::string_view text) {
  return text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

// After a text: its line end, then the next header or the final OK.
bool ends_a_text(std::string_view rest) {
  // The view is passed by value: this looks ahead without moving the caller's position.
  if (rest.substr(0, 2) != "\n\n") return false;
  rest.remove_prefix(2);
  skip_line_ends(rest);
  return rest.substr(0, kListingHeader.size()) == kListingHeader || rest.substr(0, 2) == "OK";
}

}  // namespace

// Each pass of the loop takes either the final OK or one header with its text. A message is stored
// only once its text has been walked, so on a problem the list holds just the messages that added
// up.
SmsListing parse_sms_listing(std::string_view listing) {
  SmsListing out;
  // The buffer is zeroed past the reply.
  listing = listing.substr(0, listing.find('\0'));
  std::string_view rest = listing;
  skip_line_ends(rest);
  if (rest.substr(0, 7) == "AT+CMGL") {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      out.problem = "the listing holds nothing but the command's echo";
      return out;
    }
    // The echo's line feed stays in the view and is skipped at the top of the loop.
    rest.remove_prefix(end);
  }
  for (;;) {
    skip_line_ends(rest);
    // This is reached only between messages, as a text is stepped over by its length, so an "OK"
    // inside a text is not seen here.
    if (take(rest, "OK")) {
      skip_line_ends(rest);
      if (!rest.empty()) out.problem = "something follows the final OK";
      return out;
    }
    const std::string after =
        out.messages.empty() ? "" : " after message " + std::to_string(out.messages.back().index);
    if (!take(rest, kListingHeader)) {
      out.problem = rest.empty() ? "the listing ends without OK" + after
                                 : "a line that is neither a header nor OK" + after;
      return out;
    }
    const std::size_t end = rest.find('\n');
    std::size_t length = 0;
    // A header without a line feed was cut off, and is reported like a malformed one.
    auto message =
        end == std::string_view::npos ? std::nullopt : parse_header(rest.substr(0, end), length);
    if (!message) {
      out.problem = "a header without its text's length, or malformed" + after;
      return out;
    }
    rest.remove_prefix(end);
    // The header's CR LF, the text of its stated length, the text's CR LF.
    bool walked = false;
    if (take(rest, "\n\n")) {
      // Plain characters are tried first, then two and four digits a unit. With a stated length of
      // 4 and the text 0048006F006C0061, sizes 4 and 8 end in the middle of the digits, and 16
      // ends at the line feeds, so the text is taken as four-digit units.
      for (const std::size_t digits : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        const std::size_t size = digits == 0 ? length : length * digits;
        // The size has to be compared first: substr throws when its start lies past the end.
        if (size > rest.size() || !ends_a_text(rest.substr(size))) continue;
        if (digits != 0 && !is_hex(rest.substr(0, size))) continue;
        message->text = std::string(rest.substr(0, size));
        message->text_in_hex = digits != 0;
        message->hex_digits = static_cast<int>(digits);
        // The 2 is for the two line feeds that ends_a_text has just found after the text.
        rest.remove_prefix(size + 2);
        walked = true;
        break;
      }
    }
    if (!walked) {
      out.problem = "the text of message " + std::to_string(message->index) +
                    " does not end where its header says";
      return out;
    }
    out.messages.push_back(std::move(*message));
  }
}

std::optional<MessageCoding> parse_message_coding(std::string_view reply) {
  constexpr std::string_view kKey = "+CMGR: ";
  // An empty command matches no line, so an echo stays in the list and is passed over for lacking
  // the key.
  for (const std::string &line : reply_lines(reply, "")) {
    if (line.rfind(kKey, 0) != 0) continue;
    const auto fields = split_fields(std::string_view(line).substr(kKey.size()));
    if (!fields || fields->size() != 11) return std::nullopt;
    // Both forms have 11 fields, so the status has to tell them apart. A received message carries
    // a time before the address type, which moves the first octet from 4 to 5 and the coding from
    // 6 to 7; a message to send makes up the count with its validity period.
    const bool received = (*fields)[0].rfind("REC ", 0) == 0;
    const auto first = to_int((*fields)[received ? 5 : 4]);
    const auto dcs = to_int((*fields)[received ? 7 : 6]);
    if (!first || !dcs || *first < 0 || *first > 255 || *dcs < 0 || *dcs > 255) {
      return std::nullopt;
    }
    return MessageCoding{*first, *dcs};
  }
  return std::nullopt;
}

std::optional<std::string> sms_time_iso(std::string_view timestamp) {
  // yy/MM/dd,hh:mm:ss±zz
  if (timestamp.size() != 20 || timestamp[2] != '/' || timestamp[5] != '/' || timestamp[8] != ',' ||
      timestamp[11] != ':' || timestamp[14] != ':' ||
      (timestamp[17] != '+' && timestamp[17] != '-')) {
    return std::nullopt;
  }
  int parts[7];
  // Where each two-digit part starts: year, month, day, hour, minute, second, zone.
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
  // The zone counts quarters of an hour: 12 gives 12 / 4 = 3 hours and no minutes, "03:00"; 22
  // gives 5 hours and 2 * 15 = 30 minutes, "05:30". The sign is copied from the time stamp.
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
  // The digits are measured first because to_int refuses a number with anything after it. No
  // digits leave an empty text, which it refuses as well.
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  const auto status = to_int(rest.substr(0, digits));
  if (!status) return std::nullopt;
  rest.remove_prefix(digits);

  UssdAnswer out;
  out.status = *status;
  // A status without a text is a complete answer: text and coding stay empty.
  if (rest.size() < 2 || rest[0] != ',' || rest[1] != '"') return out;
  rest.remove_prefix(2);
  // The text runs to its closing quote: the last one of the answer, since
  // the text may hold line ends and the coding scheme follows it.
  const std::size_t close = rest.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  out.text = std::string(rest.substr(0, close));
  // For 0,"Saldo: R$ 10,00",15 the tail is ",15" and the coding 15. The line ends must go first,
  // or to_int would refuse the number. A missing coding does not spoil the answer.
  std::string_view tail = trim_line_ends(rest.substr(close + 1));
  if (!tail.empty() && tail.front() == ',') out.coding = to_int(tail.substr(1));
  return out;
}

std::string final_result(std::string_view reply) {
  std::string last;
  while (!reply.empty()) {
    const std::size_t end = reply.find('\n');
    std::string_view line = reply.substr(0, end);
    // The last line may lack a line feed. npos + 1 would wrap to 0, remove nothing and keep the
    // loop running forever.
    reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 1);
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty()) last = std::string(line);
  }
  return last;
}

std::optional<int> first_number(std::string_view reply, std::string_view prefix) {
  while (!reply.empty()) {
    const std::size_t end = reply.find('\n');
    std::string_view line = reply.substr(0, end);
    reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 1);
    while (!line.empty() && line.front() == '\r')
      line.remove_prefix(1);
    // The first line with the prefix decides: if its number is not whole the answer is nothing,
    // and later lines are not tried.
    if (line.substr(0, prefix.size()) != prefix) continue;
    line.remove_prefix(prefix.size());
    return to_int(line.substr(0, line.find_first_of(",\r")));
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> pin_attempts(std::string_view reply) {
  constexpr std::string_view kLine = "+QPINC: \"SC\",";
  const std::size_t at = reply.find(kLine);
  // The match must open the reply or follow a line feed, so the same characters in the middle of a
  // line do not count.
  if (at == std::string_view::npos || (at > 0 && reply[at - 1] != '\n')) return std::nullopt;
  std::string_view rest = reply.substr(at + kLine.size());
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  const auto fields = split_fields(rest);
  if (!fields || fields->size() != 2) return std::nullopt;
  const auto pin = to_int((*fields)[0]);
  const auto puk = to_int((*fields)[1]);
  if (!pin || !puk || *pin < 0 || *puk < 0) return std::nullopt;
  return std::pair{*pin, *puk};
}

FixExtras parse_fix_extras(std::string_view reply) {
  FixExtras extras;
  constexpr std::string_view kLine = "+QGPSLOC: ";
  const std::size_t at = reply.find(kLine);
  if (at == std::string_view::npos) return extras;
  std::string_view line = reply.substr(at + kLine.size());
  line = line.substr(0, line.find_first_of("\r\n"));
  const auto fields = split_fields(line);
  // Any other count would shift the positions read below, so both values stay empty.
  if (!fields || fields->size() != 11) return extras;
  const std::string &altitude = (*fields)[4];
  double metres = 0;
  const auto [end, error] =
      std::from_chars(altitude.data(), altitude.data() + altitude.size(), metres);
  // The altitude and the satellites are judged apart: a malformed altitude still lets the
  // satellites through, and the reverse.
  if (error == std::errc() && end == altitude.data() + altitude.size() && !altitude.empty()) {
    extras.altitude_m = metres;
  }
  extras.satellites = to_int((*fields)[10]);
  return extras;
}

std::optional<std::vector<NetworkOperator>> parse_operator_list(std::string_view reply) {
  constexpr std::string_view kLine = "+COPS: ";
  const std::size_t at = reply.find(kLine);
  if (at == std::string_view::npos || (at > 0 && reply[at - 1] != '\n')) return std::nullopt;
  std::string_view rest = reply.substr(at + kLine.size());
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  std::vector<NetworkOperator> out;
  while (!rest.empty() && rest.front() == '(') {
    // A group runs to its closing parenthesis; a name may hold one only
    // inside its quotes.
    std::size_t close = 1;
    // The scan starts after the opening parenthesis. A group that never closes makes the whole
    // list malformed.
    for (bool quoted = false; close < rest.size(); ++close) {
      if (rest[close] == '"') quoted = !quoted;
      if (rest[close] == ')' && !quoted) break;
    }
    if (close >= rest.size()) return std::nullopt;
    const auto fields = split_fields(rest.substr(1, close - 1));
    // The access technology is optional: four fields without it, five with it.
    if (!fields || fields->size() < 4 || fields->size() > 5) return std::nullopt;
    const auto status = to_int((*fields)[0]);
    const std::string &numeric = (*fields)[3];
    if (!status || (numeric.size() != 5 && numeric.size() != 6) ||
        numeric.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    NetworkOperator entry;
    entry.status = *status;
    entry.long_name = (*fields)[1];
    entry.short_name = (*fields)[2];
    // The digits were checked above, so both conversions yield a value. "72405" splits into 724
    // and 5, and a six-digit code leaves three digits for the MNC; its leading zeros are lost in
    // the int.
    entry.mcc = *to_int(std::string_view(numeric).substr(0, 3));
    entry.mnc = *to_int(std::string_view(numeric).substr(3));
    if (fields->size() == 5) {
      entry.technology = to_int((*fields)[4]);
      if (!entry.technology) return std::nullopt;
    }
    out.push_back(std::move(entry));
    rest.remove_prefix(close + 1);
    if (rest.substr(0, 2) == ",,") break;  // the modes and formats follow
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  }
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
    // Only the first line that is not empty can be the echo, and only when it equals the command
    // exactly; the same text further down is kept as part of the reply.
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
