#include "transport/session.hpp"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/settings.hpp"
#include "quorvel.h"
#include "transport/result_codes.hpp"

namespace quorvel {
namespace {

// A module busy with a command takes the next command line only once it has
// answered it, and echoes the new line then. So when a caller gave up on a
// slow command, its answer comes to the next caller first, before the echo
// of the next command: it is stepped over, and the wait for the reply starts
// afresh. It starts afresh this many times at most in one exchange.
constexpr int kLateAnswersAtMost = 2;
// A module that has just answered an earlier command takes ours at once and
// echoes it within this time. A complete reply without our echo, followed
// by more bytes this soon, was the earlier command's.
constexpr int kEchoWithinMs = 200;

constexpr char kEscape = 27;

// Whether `line` is the module's echo of `command`: after the Esc that left
// a text phase, if the module echoes that too, or after the "> " of a
// prompt that came just before.
bool is_echo(std::string_view line, std::string_view command) {
  while (!line.empty() && line.front() == kEscape)
    line.remove_prefix(1);
  if (line.starts_with("> ")) line.remove_prefix(2);
  return line == command;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The commands after which the module shows its "> " prompt and takes what
// follows as the text of a message, up to Ctrl-Z or Esc.
bool opens_text_phase(std::string_view command) {
  for (const std::string_view prefix : {"AT+CMGS", "AT+CMGW", "AT+CMGC"}) {
    if (starts_with_nocase(command, prefix)) return true;
  }
  return false;
}

// Where the reply to `command` begins in `text`: `drop` is how much of the
// text belongs to earlier commands (0 when none does).
//   "\n\n867698041234567\n\n\n\nOK\n\nAT+CIMI\n\n..."  drop: up to "AT+CIMI"
//   "\n\n867698041234567\n\n\n\nOK\n\nAT+CI"             drop: up to "AT+CI"
//   "\n\n+CREG: 1\n\nAT+CIMI\n\n..."                       drop: 0 (no final result code before it)
struct Lead {
  std::size_t drop = 0;
  bool echo = false;  // the echo of the command is in the text
};
Lead find_lead(std::string_view text, std::string_view command) {
  constexpr result_codes::Finals kAny{true, true};
  Lead lead;
  std::size_t after_final = 0;
  std::size_t after_earlier_final = 0;  // the end of the final code before the last one
  result_codes::Lines lines(text, {});
  while (const std::optional<result_codes::Line> line = lines.next()) {
    if (is_echo(line->text, command)) {
      lead.echo = true;
      // The Esc and the "> " before an echo on its line are the end of a
      // text phase that an earlier holder left, not this command's reply.
      const std::size_t echo_at = line->begin + line->text.size() - command.size();
      lead.drop = after_final > 0 || echo_at > line->begin ? echo_at : 0;
      return lead;
    }
    if (result_codes::final_code(line->text, kAny)) {
      after_earlier_final = after_final;
      after_final = line->begin + line->text.size() + static_cast<std::size_t>(line->line_feeds);
    }
  }
  // Without the whole echo, only the start of one after the final result
  // code shows that the earlier answer is over and ours has begun.
  std::string_view rest = text;
  rest.remove_prefix(after_final);  // at most the text's size: it counts lines of it
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == '\x1b'))
    rest.remove_prefix(1);
  if (after_final > 0 && !rest.empty() && command.starts_with(rest)) {
    lead.drop = after_final;
  } else if (after_earlier_final > 0) {
    // Two whole answers and no echo (a module that does not echo, read
    // slowly enough that a late answer and this one came together): only
    // the last one can be this command's.
    //   "\n\n867698041234567\n\n\n\nOK\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n"
    lead.drop = after_earlier_final;
  }
  return lead;
}

// How `text`, the start of a reply kept after an earlier answer was
// dropped, already ends, as the reader that `how` names would see it.
std::optional<Exchange> ending(std::string_view text, const Read &how, std::string_view echo) {
  if (how.with == Read::With::lines) {
    if (const auto final = result_codes::find_final(text, 0, 1, echo, how.finals))
      return Exchange{final->outcome, final->code};
    return std::nullopt;
  }
  const result_codes::Survey survey = result_codes::survey(text, echo, how.finals);
  if (survey.error) return Exchange{survey.error->outcome, survey.error->code};
  if (survey.ok) return Exchange{Outcome::ok};
  if (result_codes::has_sms_prompt(text)) return Exchange{Outcome::prompt};
  return std::nullopt;
}

void report_open_failure(PortNotice notice) {
  const char *path = settings::port_path();
  switch (notice) {
    case PortNotice::standard:
      std::printf("Erro ao abrir a porta: %s", path);
      break;
    case PortNotice::english:
      std::printf("Error: Unable to open port: %s", path);
      break;
    case PortNotice::band_report:
      std::fprintf(stderr, "Erro ao abrir a porta: %s.", path);
      break;
    case PortNotice::none:
      break;
  }
}

int open_port(PortNotice notice) {
  const int fd = open_modem_port();
  if (fd == -1) report_open_failure(notice);
  return fd;
}

// Holds one of the exported flags at `during` for the length of a scope
// and puts `after` back on every path; does nothing when not `open`.
template <typename Flag>
class FlagWindow {
 public:
  FlagWindow(Flag &flag, bool open, Flag during, Flag after)
      : flag_(flag), open_(open), after_(after) {
    if (open_) flag_.store(during, std::memory_order_relaxed);
  }
  ~FlagWindow() {
    if (open_) flag_.store(after_, std::memory_order_relaxed);
  }
  FlagWindow(const FlagWindow &) = delete;
  FlagWindow &operator=(const FlagWindow &) = delete;

 private:
  std::atomic_ref<Flag> flag_;
  bool open_;
  Flag after_;
};

}  // namespace

Session::Session(PortNotice notice) : fd_(open_port(notice)) {
  // An earlier holder died with the module's text phase open, at the prompt
  // or in the text: the module would take this session's commands for
  // message text. Esc leaves the text phase without sending anything; a
  // module in command state ignores it.
  if (is_open() && lock::text_phase_marked() && write_at_bytes(fd_, &kEscape, 1) == 0)
    lock::mark_text_phase(false);
}

Exchange Session::exchange(const char *command, const Read &how, char *buffer, int size) {
  Exchange out;
  run(command, true, how, buffer, size, out);
  return out;
}

void Session::run(const char *command, bool line_end, const Read &how, char *buffer, int size,
                  Exchange &out) {
  std::memset(buffer, 0, size);
  out = Exchange{};
  if (!is_open()) return;

  // A USSD request is written and read with notUssd at 0; it is 1 again
  // afterwards on every path.
  const FlagWindow<int16_t> ussd(notUssd, how.ussd, 0, 1);
  // Marked before the command goes out: a holder that dies from here on,
  // waiting for the prompt or before its text is answered, leaves the mark.
  const bool text_phase = line_end && opens_text_phase(command);
  if (text_phase) lock::mark_text_phase(true);
  if (write_at_command(fd_, command, line_end ? 1 : 0) != 0) {
    if (text_phase) lock::mark_text_phase(false);
    return;
  }
  if (how.pause_before_ms > 0) sleep_ms(how.pause_before_ms);
  read_into(how, command, buffer, size, out);
  // A USSD request's reply is already read past everything before its OK.
  if (line_end && !how.ussd) step_over_late_answers(how, command, buffer, size, out);
  // The module refused the command and opened no text phase, or it took the
  // text and ended the phase with its result. Otherwise the mark stays, and
  // the next session leaves the phase first.
  if ((text_phase && out.is_error()) || (!line_end && is_final(out.outcome)))
    lock::mark_text_phase(false);
}

void Session::step_over_late_answers(const Read &how, std::string_view command, char *buffer,
                                     int size, Exchange &out) {
  for (int late = 0;; ++late) {
    const std::string_view text(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
    const Lead lead = find_lead(text, command);
    std::size_t drop = lead.drop;
    // A whole reply without the echo: a module that does not echo, or an
    // earlier command's answer with ours still to come.
    if (drop == 0 && !lead.echo && out.completed() && port_readable_within(fd_, kEchoWithinMs))
      drop = text.size();
    if (drop == 0) return;
    // The bytes cannot tell which answer is this command's: no reply.
    if (late == kLateAnswersAtMost) {
      std::memset(buffer, 0, static_cast<std::size_t>(size));
      out = Exchange{Outcome::cut_off};
      return;
    }

    const std::size_t kept = text.size() - drop;
    std::memmove(buffer, buffer + drop, kept);
    std::memset(buffer + kept, 0, static_cast<std::size_t>(size) - kept);
    if (const std::optional<Exchange> end = ending({buffer, kept}, how, command)) {
      out = *end;
      continue;
    }
    read_into(how, kept == 0 ? command : std::string_view{}, buffer + kept,
              size - static_cast<int>(kept), out);
  }
}

void Session::read_into(const Read &how, std::string_view echo, char *buffer, int size,
                        Exchange &out) {
  if (!is_open()) return;
  // isBlindSearch is 1 exactly while the scan of a blind search is read.
  const FlagWindow<int32_t> blind_search(isBlindSearch, how.blind_search, 1, 0);
  out = read_classified(fd_, buffer, size, how, echo);
}

bool Session::reopen(PortNotice notice) {
  close_modem_port(fd_);
  fd_ = open_port(notice);
  return is_open();
}

}  // namespace quorvel
