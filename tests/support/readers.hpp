// The two readers with the results their callers in the field know them by,
// for the tests: the library itself works with the classified outcome of an
// exchange (transport/reply.hpp).
#pragma once

#include "transport/readers.hpp"
#include "transport/reply.hpp"

namespace quorvel {

// The results the two readers give for an outcome.
//   line reader:          0 at a final result code, -1 otherwise
//   prompt-aware reader:  0 at OK, a USSD answer or the SMS prompt; -2 when
//                         its idle ticks ran out without any data; -1 otherwise
constexpr int line_reader_result(Outcome outcome) {
  return is_final(outcome) ? 0 : -1;
}
constexpr int response_reader_result(Outcome outcome) {
  switch (outcome) {
    case Outcome::ok:
    case Outcome::prompt:
    case Outcome::ussd:
      return 0;
    case Outcome::silent:
      return -2;
    default:
      return -1;
  }
}

// The line reader with a limit of `timeout_ms`: 0 when the reply ended in
// a final result code; -1 when its time ran out, the buffer filled up first,
// or waiting for or reading the port failed (a module that vanished).
int read_at_lines(int fd, char *buffer, int size, int timeout_ms);

// read_at_lines with the usual limit of 6000 ms.
int read_at_reply(int fd, char *buffer, int size);

// The prompt-aware reader, for replies of unknown length, appending to the
// text already in `buffer`:
//   0   "OK" (while notUssd is set), a "+CUSD: " answer followed by silence,
//       or the SMS prompt "\n\n>" (as the reply to "AT+CMGS=" is read);
//   -1  no first byte, an error result code anywhere, or data that did not
//       end before the idle ticks or the buffer ran out;
//   -2  the idle ticks ran out without any data.
int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void));

}  // namespace quorvel
