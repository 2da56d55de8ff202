/*
 * Each reader makes one gather_reply call and folds the classified outcome into an int, keeping no
 * state between calls; the line readers and the prompt-aware reader differ in read settings and
 * result mapping.
 */
#include "support/readers.hpp"

namespace quorvel {

int read_at_lines(int fd, char *buffer, int size, int timeout_ms) {
  return line_reader_result(gather_reply(fd, buffer, size, read_lines(timeout_ms), {}).outcome);
}

int read_at_reply(int fd, char *buffer, int size) {
  return read_at_lines(fd, buffer, size, 6000);
}

// Outcome::silent becomes -2 here, a value read_at_lines never returns, so callers must not treat
// the two readers' failures alike.
int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void)) {
  Read how = read_response(idle_limit, idle_callback);
  how.prompt = true;  // as the send reads the reply to "AT+CMGS="
  return response_reader_result(gather_reply(fd, buffer, size, how, {}).outcome);
}

}  // namespace quorvel
