#include "transport/result_codes.hpp"

#include <cstring>

#include "transport/text.hpp"

namespace quorvel::result_codes {
namespace {

// The final result codes of ITU-T V.250 and 3GPP TS 27.007 and 27.005.
struct FinalCode {
  enum class Form : unsigned char {
    whole,     // the line is the code
    numbered,  // the code, then an error number
    text,      // the code alone, or the code, a blank and any text
  };
  enum class Group : unsigned char { every, call, connect };
  std::string_view text;
  Outcome outcome;
  Form form;
  Group group;
};
constexpr FinalCode kFinalCodes[] = {
    {"OK", Outcome::ok, FinalCode::Form::whole, FinalCode::Group::every},
    {"ERROR", Outcome::error, FinalCode::Form::whole, FinalCode::Group::every},
    {"+CME ERROR:", Outcome::cme_error, FinalCode::Form::numbered, FinalCode::Group::every},
    {"+CMS ERROR:", Outcome::cms_error, FinalCode::Form::numbered, FinalCode::Group::every},
    {"NO CARRIER", Outcome::no_carrier, FinalCode::Form::whole, FinalCode::Group::call},
    {"NO DIALTONE", Outcome::no_dialtone, FinalCode::Form::whole, FinalCode::Group::call},
    {"BUSY", Outcome::busy, FinalCode::Form::whole, FinalCode::Group::call},
    {"NO ANSWER", Outcome::no_answer, FinalCode::Form::whole, FinalCode::Group::call},
    {"CONNECT", Outcome::connect, FinalCode::Form::text, FinalCode::Group::connect},
};

bool in_use(FinalCode::Group group, Finals also) {
  switch (group) {
    case FinalCode::Group::every:
      return true;
    case FinalCode::Group::call:
      return also.call;
    case FinalCode::Group::connect:
      return also.connect;
  }
  return false;
}

// The unsolicited result codes that reach the AT port at any time: those
// of 3GPP TS 27.007 (calls, supplementary services, registration, packet
// domain events, indicators, time zone, SIM toolkit), those of TS 27.005
// (message indications), and the module's own (start-up, SIM, indications,
// power, GNSS, the data phase of the network stack).
constexpr std::string_view kUnsolicited[] = {
    // TS 27.007
    "RING",
    "+CRING:",
    "+CLIP:",
    "+CCWA:",
    "+CSSI:",
    "+CSSU:",
    "+CUSD:",
    "+CCCM:",
    "+CREG:",
    "+CGREG:",
    "+CEREG:",
    "+C5GREG:",
    "+CGEV:",
    "+CIEV:",
    "+CTZV:",
    "+CTZE:",
    "+CTZEU:",
    "+CUSATP:",
    "+CUSATEND",
    "+CDIP:",
    "+CNAP:",
    "+CMCCSI:",
    // TS 27.005
    "+CMTI:",
    "+CMT:",
    "+CDS:",
    "+CDSI:",
    "+CBM:",
    "+CBMI:",
    // the module
    "RDY",
    "+CPIN:",
    "+CFUN:",
    "+QIND:",
    "+QUSIM:",
    "+QSIMSTAT:",
    "+QUSIMSTAT:",
    "POWERED DOWN",
    "+QGPSURC:",
    "+QNETDEVSTATUS:",
    "+QIURC:",
    "+QSTK:",
    "+QNITZ:",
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
    if (starts_with(line, header)) return true;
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

// Whether `line` is the module's echo of `command`: after the Esc that left
// a text phase, if the module echoes that too, or after the "> " of a
// prompt that came just before. `at` is where the command starts in it.
bool is_echo(std::string_view line, std::string_view command, std::size_t &at) {
  at = 0;
  while (at < line.size() && line[at] == kEscape)
    ++at;
  if (starts_with(slice(line, at), "> ")) at += 2;
  return slice(line, at) == command;
}

}  // namespace

std::optional<Final> final_code(std::string_view line, Finals also) {
  for (const FinalCode &candidate : kFinalCodes) {
    if (!in_use(candidate.group, also) || !starts_with(line, candidate.text)) continue;
    const std::string_view rest(line.data() + candidate.text.size(),
                                line.size() - candidate.text.size());
    switch (candidate.form) {
      case FinalCode::Form::whole:
        if (rest.empty()) return Final{candidate.outcome, -1};
        break;
      case FinalCode::Form::numbered:
        return Final{candidate.outcome, error_number(rest)};
      case FinalCode::Form::text:
        if (rest.empty() || rest.front() == ' ') return Final{candidate.outcome, -1};
        break;
    }
  }
  return std::nullopt;
}

bool is_unsolicited(std::string_view line) {
  for (const std::string_view code : kUnsolicited) {
    if (starts_with(line, code)) return line.size() == code.size() || code.back() == ':';
  }
  return false;
}

const char *without_unsolicited(const char *reply, char *out, std::size_t size) {
  const std::string_view text(reply);
  std::size_t length = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = slice(text, begin, end - begin);
    const bool unsolicited =
        begin > 0 && text[begin - 1] == '\n' && is_unsolicited(slice(line, 0, line.find('\n')));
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
  if (ends_with(echo, kCtrlZ) && !starts_with(reply, echo)) echo.remove_suffix(1);
  if (echo.empty()) return;
  if (starts_with(reply, echo)) {
    position_ = echo.size();
  } else if (starts_with(echo, reply)) {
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
  const std::string_view text = slice(reply_, begin, end - begin);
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
                                std::string_view echo, Finals also) {
  Lines lines(reply, echo);
  while (const std::optional<Line> line = lines.next()) {
    if (line->begin < from || line->line_feeds < line_feeds) continue;
    if (const std::optional<Final> final = final_code(line->text, also)) return final;
  }
  return std::nullopt;
}

Survey survey(std::string_view reply, std::string_view echo, Finals also) {
  Survey found;
  Lines lines(reply, echo);
  while (const std::optional<Line> line = lines.next()) {
    if (starts_with(line->text, "+CUSD: ") && !found.ussd) {
      found.ussd = true;
      found.ussd_complete = ussd_answer_complete(slice(reply, line->begin));
    }
    if (line->line_feeds < 2) continue;
    const std::optional<Final> final = final_code(line->text, also);
    if (!final) continue;
    if (final->outcome == Outcome::ok) {
      found.ok = true;
    } else if (!found.error) {
      found.error = final;
    }
  }
  return found;
}

std::size_t reply_start(std::string_view text, std::string_view command) {
  constexpr Finals kAny{true, true};
  std::size_t after_final = 0;
  Lines lines(text, {});
  while (const std::optional<Line> line = lines.next()) {
    std::size_t at = 0;
    if (is_echo(line->text, command, at)) return line->begin + at;
    if (final_code(line->text, kAny))
      after_final = line->begin + line->text.size() + static_cast<std::size_t>(line->line_feeds);
  }
  std::size_t rest = after_final;
  while (rest < text.size() && (text[rest] == '\n' || text[rest] == kEscape))
    ++rest;
  if (rest < text.size() && starts_with(command, slice(text, rest))) return rest;
  return std::string_view::npos;
}

bool echoes(std::string_view text, std::string_view command) {
  Lines lines(text, {});
  std::size_t at = 0;
  while (const std::optional<Line> line = lines.next()) {
    if (is_echo(line->text, command, at)) return true;
  }
  return false;
}

bool has_sms_prompt(std::string_view reply) {
  return reply.find("\n\n>") != std::string_view::npos;
}

}  // namespace quorvel::result_codes
