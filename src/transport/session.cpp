#include "transport/session.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/settings.hpp"
#include "quorvel.h"
#include "transport/result_codes.hpp"
#include "transport/text.hpp"

namespace quorvel {
namespace {

// After ATE1 the module owes at most the rest of the answer it was busy
// with and the answer to ATE1 itself before it echoes the next command;
// the wait for the echo starts afresh this many times at most.
constexpr int kAnswersBeforeTheEchoAtMost = 3;
// ATE1 is answered once the module has finished what it was busy with: a
// command abandoned by an earlier holder, given this long to end.
constexpr Read kEchoOnRead = read_reply();
constexpr char kEchoOn[] = "ATE1";
constexpr char kEchoOff[] = "ATE0";

// The commands after which the module shows its "> " prompt and takes what
// follows as the text of a message, up to Ctrl-Z or Esc.
bool opens_text_phase(std::string_view command) {
  for (const std::string_view prefix : {"AT+CMGS", "AT+CMGW", "AT+CMGC"}) {
    if (starts_with_nocase(command, prefix)) return true;
  }
  return false;
}

// Whether a reply that ended so settles its command: a final result code
// ends it, a USSD answer comes after the command's own OK. The SMS prompt
// and CONNECT leave the module taking text or data that the command is
// still waiting for.
bool settles(const Exchange &reply) {
  return (is_final(reply.outcome) && !reply.ended_in(Outcome::connect)) ||
         reply.ended_in(Outcome::ussd);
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
  if (is_open() && lock_.text_phase_left_open() && write_at_bytes(fd_, &kEscape, 1) == 0)
    lock_.mark_text_phase(false);
}

Session::~Session() {
  // The module echoes because this session made it: it goes back to not
  // echoing, once everything it was asked is answered.
  if (is_open() && echoed_by_us_ && !lock_.exchange_open()) {
    Reply<64> reply;
    run(kEchoOff, true, read_reply(), reply.text, reply.size, reply);
  }
  close_modem_port(fd_);
}

Exchange Session::exchange(const char *command, const Read &how, char *buffer, int size) {
  Exchange out;
  run(command, true, how, buffer, size, out);
  return out;
}

void Session::note(const Exchange &reply) {
  lock_.set_exchange_open(!settles(reply));
}

bool Session::make_module_echo() {
  Reply<256> reply;
  if (write_at_command(fd_, kEchoOn, 1) != 0) return false;
  reply.outcome = gather_reply(fd_, reply.text, reply.size, kEchoOnRead, kEchoOn).outcome;
  if (!reply.completed()) return false;
  echoed_by_us_ = !result_codes::echoes(reply.text, kEchoOn);
  return true;
}

void Session::run(const char *command, bool line_end, const Read &how, char *buffer, int size,
                  Exchange &out) {
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  out = Exchange{};
  if (!is_open()) return;
  const bool stepping_over = line_end && lock_.exchange_open();
  if (stepping_over && !make_module_echo()) return;

  // A USSD request is written and read with notUssd at 0; it is 1 again
  // afterwards on every path.
  const FlagWindow<int16_t> ussd(notUssd, how.ussd, 0, 1);
  // Marked before the command goes out: a holder that dies from here on,
  // waiting for the prompt or before its text is answered, leaves the mark.
  const bool text_phase = line_end && opens_text_phase(command);
  if (text_phase) lock_.mark_text_phase(true);
  if (write_at_command(fd_, command, line_end ? 1 : 0) != 0) {
    if (text_phase) lock_.mark_text_phase(false);
    lock_.set_exchange_open(true);
    return;
  }
  if (how.pause_before_ms > 0) sleep_ms(how.pause_before_ms);
  Read reading = how;
  reading.prompt = text_phase;
  read_into(reading, command, buffer, size, out);
  // A USSD request's reply is already read past everything before its OK.
  if (stepping_over && !how.ussd) step_over_late_answers(reading, command, buffer, size, out);
  note(out);
  // The module refused the command and opened no text phase, or it took the
  // text and ended the phase with its result. Otherwise the mark stays, and
  // the next session leaves the phase first.
  if ((text_phase && out.is_error()) || (!line_end && is_final(out.outcome)))
    lock_.mark_text_phase(false);
}

void Session::step_over_late_answers(const Read &how, std::string_view command, char *buffer,
                                     int size, Exchange &out) {
  for (int late = 0;; ++late) {
    const std::string_view text(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
    std::size_t drop = result_codes::reply_start(text, command);
    if (drop == std::string_view::npos) {
      // A whole answer without the echo is not this command's; a reader
      // that gave up before the echo came has no reply.
      if (!out.completed()) return;
      drop = text.size();
    }
    if (drop == 0) return;
    if (result_codes::echoes(slice(text, 0, drop), kEchoOn)) echoed_by_us_ = false;
    // The bytes cannot tell which answer is this command's: no reply.
    if (late == kAnswersBeforeTheEchoAtMost) {
      std::memset(buffer, 0, static_cast<std::size_t>(size));
      out = Exchange{Outcome::cut_off};
      return;
    }

    const std::size_t kept = text.size() - drop;
    std::memmove(buffer, buffer + drop, kept);
    std::memset(buffer + kept, 0, static_cast<std::size_t>(size) - kept);
    if (const std::optional<Exchange> end = reply_end({buffer, kept}, command, how)) {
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
  out = gather_reply(fd_, buffer, size, how, echo);
  note(out);
}

bool Session::reopen(PortNotice notice) {
  close_modem_port(fd_);
  fd_ = open_port(notice);
  return is_open();
}

}  // namespace quorvel
