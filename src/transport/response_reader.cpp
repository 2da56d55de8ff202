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
#include <cstring>

#include "quorvel.h"
#include "transport/port.hpp"

// Cleared only by a USSD session, under the modem lock, while it waits for
// the network's answer.
QUORVEL_API int16_t notUssd = 1;

namespace quorvel {
namespace {

bool contains(const char *text, const char *key) {
  return std::strstr(text, key) != nullptr;
}

bool has_error(const char *text) {
  return contains(text, "ERROR\n\n") || contains(text, "+CME ERROR:") ||
         contains(text, "+CMS ERROR:");
}

// The only wait on the port: 1 s for the port to be readable or to report
// an exceptional condition; a failed wait is tried three times in all.
bool first_byte_ready(int fd) {
  for (int failures = 0; failures < 3;) {
    pollfd port{fd, POLLIN | POLLPRI, 0};
    const int ready = poll(&port, 1, 1000);
    if (ready == 0) return false;
    if (ready > 0 && (port.revents & POLLNVAL) == 0) return true;
    ++failures;
  }
  return false;
}

bool ok_ends_reply() {
  return std::atomic_ref<int16_t>(notUssd).load(std::memory_order_relaxed) != 0;
}

}  // namespace

int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void)) {
  if (buffer == nullptr || size < 1) return -1;
  if (!first_byte_ready(fd)) return -1;

  int length = static_cast<int>(strnlen(buffer, size - 1));
  int result = -2;
  for (int ticks = 0;;) {
    if (length >= size - 1) break;
    const ssize_t got = read(fd, buffer + length, size - 1 - length);
    if (got > 0) {
      length += static_cast<int>(got);
      buffer[length] = '\0';
    }

    // Silence ends a USSD answer that has arrived; any other silence is an
    // idle tick.
    if (got <= 0 && !contains(buffer, "+CUSD: ")) {
      const int64_t tick = time_usec();
      if (idle_callback != nullptr) idle_callback();
      ++ticks;
      usleep_until(tick + 100000);
    } else {
      if (has_error(buffer)) {
        result = -1;
        break;
      }
      if (contains(buffer, "+CUSD: ")) {
        if (got <= 0) {
          result = 0;
          break;
        }
      } else if (contains(buffer, "OK\n\n")) {
        if (ok_ends_reply()) {
          result = 0;
          break;
        }
        // During a USSD request the command's own OK comes first: throw it
        // away with everything before it and wait for the network's answer.
        std::memset(buffer, 0, size);
        length = 0;
      } else if (contains(buffer, "\n\n>") && contains(buffer, "AT+CMGS=")) {
        result = 0;  // the SMS text prompt
        break;
      }
      result = -1;  // data has come, but no ending yet
    }
    if (ticks >= idle_limit) break;
  }
  buffer[length] = '\0';
  return result;
}

}  // namespace quorvel
