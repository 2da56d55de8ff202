// The two readers that gather a reply, and for each the pure rule that
// says whether a text ends its reply.
//
// Replies arrive with every CR turned into LF by the port settings, so the
// module's "\r\nOK\r\n" is read as "\n\nOK\n\n" and a reply starts with the
// module's echo of the command, when the module echoes. Both readers end a
// reply at the final result codes of one table (transport/result_codes.hpp),
// each in its own way: the line reader looks at each chunk of two line feeds
// as it arrives, the prompt-aware reader at everything gathered so far after
// every read. The session asks the same rules whether a reply it kept after
// stepping over an earlier command's answer has ended already.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "transport/reply.hpp"
#include "transport/result_codes.hpp"

namespace quorvel {

// A reply's own rule for its end, for replies that the final result codes
// alone cannot frame (a listing of stored messages, whose texts may hold
// lines that read like final codes): given everything gathered so far and
// the rule's parameter, the outcome that ends the reply, or nullopt while it
// has not ended.
using EndRule = std::optional<Exchange> (*)(std::string_view reply, int parameter);

// How an exchange reads its reply. (Laid out from the widest member down:
// the operations' tables hold one per command.)
struct Read {
  enum class With : unsigned char { lines, response };
  void (*idle_callback)(void) = nullptr;  // prompt-aware reader: runs on every idle tick
  // The prompt-aware reader: where the reply ends, in place of the final
  // result codes, with its parameter.
  EndRule end_rule = nullptr;
  int end_parameter = 0;
  int limit = 6000;                   // ms for the line reader, idle ticks for the other
  std::uint16_t pause_before_ms = 0;  // a sleep between writing the command and reading
  // The prompt-aware reader: how many seconds it waits for the first byte.
  // Each silent second but the last is an idle tick.
  std::uint8_t first_byte_seconds = 1;
  With with = With::lines;
  // Read while notUssd is 0: the module's "OK" to a USSD request comes
  // before the network's answer and does not end the reply.
  bool ussd = false;
  // Read while isBlindSearch is 1 (the scan of a blind search).
  bool blind_search = false;
  // The SMS text prompt "> " ends the reply (a command that opens the
  // module's text phase; the session says so).
  bool prompt = false;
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
  constexpr Read waiting_first_byte(std::uint8_t seconds) const {
    Read read = *this;
    read.first_byte_seconds = seconds;
    return read;
  }
  constexpr Read after_pause(std::uint16_t milliseconds) const {
    Read read = *this;
    read.pause_before_ms = milliseconds;
    return read;
  }
  constexpr Read ending_by(EndRule rule, int parameter) const {
    Read read = *this;
    read.end_rule = rule;
    read.end_parameter = parameter;
    return read;
  }
};

// The line reader with a limit of `timeout_ms`: it reads for as long as
// the module sends, and ends after timeout_ms / 1000 + 1 seconds (rounded
// up) in which nothing came, or one second after that time however much
// keeps coming.
constexpr Read read_lines(int timeout_ms) {
  Read read;
  read.limit = timeout_ms;
  return read;
}
// The line reader with the usual limit of 6000 ms (seven seconds of
// silence).
constexpr Read read_reply() {
  return read_lines(6000);
}
// The prompt-aware reader, giving up after `idle_limit` idle ticks.
constexpr Read read_response(int idle_limit, void (*idle_callback)(void) = nullptr) {
  Read read;
  read.with = Read::With::response;
  read.limit = idle_limit;
  read.idle_callback = idle_callback;
  return read;
}

// Whether `reply`, read whole so far, has ended as the reader that `how`
// names sees it (a USSD answer needs the silence after it, which a text
// alone cannot show).
std::optional<Exchange> reply_end(std::string_view reply, std::string_view echo, const Read &how);

// Reads a reply into `buffer` (size bytes, of which at most size - 1 are
// stored, NUL-terminated) with the reader that `how` names.
//
// The line reader reads one byte at a time, in chunks that end after their
// second line feed, after half a second of silence or when the buffer is
// full, and looks at each chunk as it comes.
//
// The prompt-aware reader waits up to 1 s for the first byte, then appends
// what the port delivers to the text already in `buffer` until the reply
// ends or `how.limit` idle ticks (reads that bring nothing, about 0.6 s
// each, the idle callback called on each) have passed.
Exchange gather_reply(int fd, char *buffer, int size, const Read &how, std::string_view echo);

}  // namespace quorvel
