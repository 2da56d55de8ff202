// The prompt-aware reader.
//
// It waits once for the first byte, then reads whatever the port delivers
// and looks at the whole text gathered so far after every read, until the
// reply ends (OK, a USSD answer, the SMS prompt), an error result code
// arrives, or the module has been silent for the caller's number of idle
// ticks. A tick is one read that brings nothing (0.5 s) padded to 100 ms
// after its start when that read returned early, so the idle callback's own
// run time counts towards the tick.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/clock.hpp"
#include "quorvel.h"
#include "transport/port.hpp"
#include "transport/result_codes.hpp"

// Cleared only by a USSD session, under the modem lock, while it waits for
// the network's answer.
QUORVEL_API int16_t notUssd = 1;

namespace quorvel {
namespace {

enum class FirstByte { ready, silent, failed };

// The only wait on the port: 1 s for the port to be readable or to report
// an exceptional condition; a failed wait is tried three times in all.
FirstByte wait_first_byte(int fd) {
  for (int failures = 0; failures < 3; ++failures) {
    pollfd port{fd, POLLIN | POLLPRI, 0};
    const int ready = poll(&port, 1, 1000);
    if (ready == 0) return FirstByte::silent;
    if (ready > 0 && (port.revents & POLLNVAL) == 0) return FirstByte::ready;
  }
  return FirstByte::failed;
}

bool ok_ends_reply(const Read &how) {
  return !how.ussd && std::atomic_ref<int16_t>(notUssd).load(std::memory_order_relaxed) != 0;
}

}  // namespace

Exchange read_response_classified(int fd, char *buffer, int size, const Read &how,
                                  std::string_view echo) {
  if (buffer == nullptr || size < 1) return {Outcome::buffer_full};
  switch (wait_first_byte(fd)) {
    case FirstByte::silent:
      return {Outcome::no_first_byte};
    case FirstByte::failed:
      return {Outcome::port_failure};
    case FirstByte::ready:
      break;
  }

  int length = static_cast<int>(strnlen(buffer, size - 1));
  // Silent until data comes, then cut off until the reply ends.
  Exchange heard{Outcome::silent};
  bool answered = false;  // a whole "+CUSD: " answer has arrived in this call
  for (int ticks = 0;;) {
    if (length >= size - 1) {
      // A buffer that was full before anything came has heard nothing.
      if (heard.outcome != Outcome::silent) heard.outcome = Outcome::buffer_full;
      break;
    }
    const ssize_t got = read(fd, buffer + length, size - 1 - length);
    if (got > 0) {
      length += static_cast<int>(got);
      buffer[length] = '\0';
    } else if ((got < 0 && errno != EINTR && errno != EAGAIN) || port_hung_up(fd)) {
      heard.outcome = Outcome::port_failure;
      break;
    }

    // Silence ends a USSD answer that has arrived whole; any other silence
    // is an idle tick (an answer cut inside its line waits for the rest).
    if (got <= 0 && !answered) {
      const int64_t tick = clock::monotonic_usec();
      if (how.idle_callback != nullptr) how.idle_callback();
      ++ticks;
      clock::sleep_until(tick + 100000);
    } else {
      const std::string_view text(buffer, length);
      const result_codes::Survey survey = result_codes::survey(text, echo, how.finals);
      if (survey.error) {
        heard = {survey.error->outcome, survey.error->code};
        break;
      }
      if (survey.ussd) {
        answered = survey.ussd_complete;
        if (got <= 0 && answered) {
          heard = {Outcome::ussd};
          break;
        }
      } else if (survey.ok) {
        if (ok_ends_reply(how)) {
          heard = {Outcome::ok};
          break;
        }
        // During a USSD request the command's own OK comes first: throw it
        // away with everything before it and wait for the network's answer.
        std::memset(buffer, 0, size);
        length = 0;
      } else if (result_codes::has_sms_prompt(text)) {
        heard = {Outcome::prompt};
        break;
      }
      heard.outcome = Outcome::cut_off;  // data has come, but no ending yet
    }
    if (ticks >= how.limit) break;
  }
  buffer[length] = '\0';
  return heard;
}

int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void)) {
  return response_reader_result(
      read_response_classified(fd, buffer, size, read_response(idle_limit, idle_callback), {})
          .outcome);
}

}  // namespace quorvel
