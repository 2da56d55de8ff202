// The module's AT port: opening and configuring it, closing it, writing a
// command, and the two readers that gather a reply.
//
// Replies arrive with every CR turned into LF by the port settings, so the
// module's "\r\nOK\r\n" is read as "\n\nOK\n\n" and a reply starts with the
// module's echo of the command. Both readers end a reply at the final result
// codes of one table (transport/result_codes.hpp), each in its own way:
// the line reader looks at each chunk of two line feeds as it arrives, the
// prompt-aware reader at everything gathered so far after every read.
#pragma once

#include <cstddef>
#include <string_view>

#include "transport/reply.hpp"
#include "transport/result_codes.hpp"

namespace quorvel {

// The writer's buffer: a command takes at most 253 characters with CR LF
// appended, 255 without.
inline constexpr int kCommandBufferSize = 256;

// How an exchange reads its reply.
struct Read {
  enum class With : unsigned char { lines, response };
  With with = With::lines;
  int limit = 6000;                       // ms for the line reader, idle ticks for the other
  void (*idle_callback)(void) = nullptr;  // prompt-aware reader: runs on every idle tick
  // The module's "OK" to a USSD request comes before the network's answer:
  // it does not end the reply (notUssd is 0 while the request is read).
  bool ussd = false;
  // The scan of a blind search (isBlindSearch is 1 while it is read).
  bool blind_search = false;
  int pause_before_ms = 0;  // a sleep between writing the command and reading
  // The final result codes that end this reply besides OK, ERROR, +CME
  // ERROR and +CMS ERROR.
  result_codes::Finals finals{};

  constexpr Read during_ussd() const {
    Read read = *this;
    read.ussd = true;
    return read;
  }
  constexpr Read during_blind_search() const {
    Read read = *this;
    read.blind_search = true;
    return read;
  }
  // A dial: the call codes (NO CARRIER, BUSY, ...) end the reply.
  constexpr Read until_call_codes() const {
    Read read = *this;
    read.finals.call = true;
    return read;
  }
  // A command that opens a data phase: CONNECT ends the reply.
  constexpr Read until_connect() const {
    Read read = *this;
    read.finals.connect = true;
    return read;
  }
  constexpr Read after_pause(int milliseconds) const {
    Read read = *this;
    read.pause_before_ms = milliseconds;
    return read;
  }
};

// The line reader with a limit of `timeout_ms` (timeout_ms / 1000 + 1
// one-second slices).
constexpr Read read_lines(int timeout_ms) {
  return {Read::With::lines, timeout_ms};
}
// The line reader with the usual limit of 6000 ms (seven slices).
constexpr Read read_reply() {
  return read_lines(6000);
}
// The prompt-aware reader, giving up after `idle_limit` idle ticks.
constexpr Read read_response(int idle_limit, void (*idle_callback)(void) = nullptr) {
  return {Read::With::response, idle_limit, idle_callback};
}

// Opens the port and configures it: 115200 baud, raw 8N1, no flow control,
// CR read as LF, reads return after 0.5 s of silence. Pending input is
// discarded, so that nothing received before (unsolicited results, a late
// answer to an earlier command) reaches the next reply. Returns the
// descriptor or -1; prints nothing.
int open_modem_port();

// Closes `fd` if it is greater than 0.
void close_modem_port(int fd);

// Writes `command`, and CR LF when `append_crlf` is 1, in one write. 0 when
// every byte was written; -1 for a short or failed write and for a command
// that does not fit the writer's buffer (nothing is written then).
int write_at_command(int fd, const char *command, int append_crlf);

// Whether the other end of the port has gone (the module left the bus): a
// read then gives nothing at once, for ever, and no wait will bring data.
bool port_hung_up(int fd);

// Whether the port has bytes to read, or gets some within `timeout_ms`.
bool port_readable_within(int fd, int timeout_ms);

// Writes `size` bytes as they are (data the module takes after "CONNECT",
// NUL bytes included) in one write. 0 when every byte was written; -1 for a
// short or failed write.
int write_at_bytes(int fd, const char *bytes, std::size_t size);

// Reads a reply into `buffer` (size bytes, of which at most size - 1 are
// stored, NUL-terminated) with the reader that `how` names. `echo` is what
// was written: its echo at the start of the reply is never a result code.
Exchange read_classified(int fd, char *buffer, int size, const Read &how, std::string_view echo);
// The two readers behind it.
Exchange read_lines_classified(int fd, char *buffer, int size, const Read &how,
                               std::string_view echo);
Exchange read_response_classified(int fd, char *buffer, int size, const Read &how,
                                  std::string_view echo);

// The line reader: reads in chunks of two line feeds, one byte at a time,
// during at most timeout_ms / 1000 + 1 slices (each a wait of up to 1 s for
// the port, then the chunk). 0 when a chunk held a final result code; -1
// when the slices ran out, the buffer filled up first, or waiting for or
// reading the port failed (a module that vanished).
int read_at_lines(int fd, char *buffer, int size, int timeout_ms);

// read_at_lines with the usual limit of 6000 ms (seven slices).
int read_at_reply(int fd, char *buffer, int size);

// The prompt-aware reader, for replies of unknown length: waits up to 1 s for
// the first byte, then appends what the port delivers to the text already in
// `buffer` until the reply ends or `idle_limit` idle ticks (reads that bring
// nothing, about 0.6 s each, `idle_callback` called on each) have passed.
//   0   "OK" (while notUssd is set), a "+CUSD: " answer followed by
//       silence, or the SMS prompt "\n\n>" after the echo "AT+CMGS=";
//   -1  no first byte, an error result code anywhere, or data that did not
//       end before the idle ticks or the buffer ran out;
//   -2  the idle ticks ran out without any data.
// While notUssd is 0 an "OK" empties the buffer and reading goes on.
int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void));

}  // namespace quorvel
