#include "transport/result_codes.hpp"

#include <cstring>

namespace quorvel::result_codes {
namespace {

// The final result codes of 3GPP TS 27.007 and 27.005 that end a reply.
struct FinalCode {
  std::string_view text;
  Ending ending;
  bool numbered;  // followed by an error number
};
constexpr FinalCode kFinalCodes[] = {
    {"OK", Ending::ok, false},
    {"ERROR", Ending::error, false},
    {"+CME ERROR:", Ending::cme_error, true},
    {"+CMS ERROR:", Ending::cms_error, true},
};

// The unsolicited result codes of 3GPP TS 27.007 and 27.005 that reach the
// AT port at any time, and the module's own indications.
constexpr std::string_view kUnsolicited[] = {
    "RING",   "+CRING:", "+CLIP:", "+CCWA:", "+CREG:", "+CGREG:", "+CEREG:",
    "+CUSD:", "+CMTI:",  "+CMT:",  "+CDS:",  "+CBM:",  "+CGEV:",  "+QIND:",
};

// Lines that open the text of a stored message.
constexpr std::string_view kMessageHeaders[] = {"+CMGL:", "+CMGR:"};

// The number after "+CME ERROR:", with or without a blank before it; -1
// when the argument is anything but one decimal number.
int error_number(std::string_view argument) {
  while (!argument.empty() && argument.front() == ' ')
    argument.remove_prefix(1);
  int value = 0;
  std::size_t digits = 0;
  for (; digits < argument.size() && argument[digits] >= '0' && argument[digits] <= '9'; ++digits) {
    if (digits == 9) return -1;  // no such error number; and no overflow
    value = value * 10 + (argument[digits] - '0');
  }
  if (digits == 0 || digits != argument.size()) return -1;
  return value;
}

bool opens_message_text(std::string_view line) {
  for (const std::string_view header : kMessageHeaders) {
    if (line.starts_with(header)) return true;
  }
  return false;
}

// Whether a "+CUSD: <m>[,\"<text>\",<dcs>]" answer at the start of `answer`
// has come whole: its quoted text (which may hold line feeds) closed, and
// the line after it closed by its CR LF.
bool ussd_answer_complete(std::string_view answer) {
  std::size_t rest = 0;
  const std::size_t open = answer.find('"');
  const std::size_t line_end = answer.find('\n');
  if (open != std::string_view::npos && (line_end == std::string_view::npos || open < line_end)) {
    const std::size_t close = answer.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    rest = close + 1;
  }
  return answer.find("\n\n", rest) != std::string_view::npos;
}

}  // namespace

std::optional<Final> final_code(std::string_view line) {
  for (const FinalCode &candidate : kFinalCodes) {
    if (!candidate.numbered) {
      if (line == candidate.text) return Final{candidate.ending, -1};
    } else if (line.starts_with(candidate.text)) {
      return Final{candidate.ending,
                   error_number(std::string_view(line.data() + candidate.text.size(),
                                                 line.size() - candidate.text.size()))};
    }
  }
  return std::nullopt;
}

bool is_unsolicited(std::string_view line) {
  for (const std::string_view code : kUnsolicited) {
    if (line.starts_with(code)) return line.size() == code.size() || code.back() == ':';
  }
  return false;
}

const char *without_unsolicited(const char *reply, char *out, std::size_t size) {
  const std::string_view text(reply);
  std::size_t length = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + begin, end - begin);
    const bool unsolicited =
        begin > 0 && text[begin - 1] == '\n' && is_unsolicited(line.substr(0, line.find('\n')));
    if (!unsolicited) {
      if (length + line.size() >= size) return nullptr;
      std::memcpy(out + length, line.data(), line.size());
      length += line.size();
    }
    begin = end;
  }
  out[length] = '\0';
  return out;
}

Lines::Lines(std::string_view reply, std::string_view echo) : reply_(reply), position_(0) {
  // The text of a message is written with the Ctrl-Z that ends it; a module
  // may echo the text without it.
  constexpr char kCtrlZ = 26;
  if (echo.ends_with(kCtrlZ) && !reply.starts_with(echo)) echo.remove_suffix(1);
  if (echo.empty()) return;
  if (reply.starts_with(echo)) {
    position_ = echo.size();
  } else if (echo.starts_with(reply)) {
    position_ = reply.size();  // the echo is still arriving
  }
}

std::optional<Line> Lines::next() {
  if (position_ >= reply_.size()) return std::nullopt;
  const std::size_t begin = position_;
  std::size_t end = reply_.find('\n', begin);
  if (end == std::string_view::npos) end = reply_.size();

  int line_feeds = 0;
  while (line_feeds < 2 && end + line_feeds < reply_.size() && reply_[end + line_feeds] == '\n')
    ++line_feeds;
  const std::string_view text(reply_.data() + begin, end - begin);
  position_ = opens_message_text(text) ? skip_message_text(end) : end + 1;
  return Line{text, begin, line_feeds};
}

// The message text begins after the header's CR LF and ends at the next
// CR LF; a line feed inside it is part of the text. Returns where the line
// after the message text begins, or the end of the reply while the text is
// not complete.
std::size_t Lines::skip_message_text(std::size_t header_end) const {
  const std::size_t size = reply_.size();
  if (header_end + 1 >= size) return size;
  const std::size_t text = reply_[header_end + 1] == '\n' ? header_end + 2 : header_end + 1;
  const std::size_t text_end = reply_.find("\n\n", text);
  return text_end == std::string_view::npos ? size : text_end + 2;
}

std::optional<Final> find_final(std::string_view reply, std::size_t from, int line_feeds,
                                std::string_view echo) {
  Lines lines(reply, echo);
  while (const std::optional<Line> line = lines.next()) {
    if (line->begin < from || line->line_feeds < line_feeds) continue;
    if (const std::optional<Final> final = final_code(line->text)) return final;
  }
  return std::nullopt;
}

Survey survey(std::string_view reply, std::string_view echo) {
  Survey found;
  Lines lines(reply, echo);
  while (const std::optional<Line> line = lines.next()) {
    if (line->text.starts_with("+CUSD: ") && !found.ussd) {
      found.ussd = true;
      found.ussd_complete = ussd_answer_complete(
          std::string_view(reply.data() + line->begin, reply.size() - line->begin));
    }
    if (line->line_feeds < 2) continue;
    const std::optional<Final> final = final_code(line->text);
    if (!final) continue;
    if (final->ending == Ending::ok) {
      found.ok = true;
    } else if (!found.error) {
      found.error = final;
    }
  }
  return found;
}

bool has_sms_prompt(std::string_view reply) {
  return reply.find("\n\n>") != std::string_view::npos &&
         reply.find("AT+CMGS=") != std::string_view::npos;
}

}  // namespace quorvel::result_codes
