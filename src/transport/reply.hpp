// What an exchange with the module came to: one classified outcome (how
// the reply ended, or why there was none) and the reply text an operation
// gets back.
#pragma once

#include <cstring>

namespace quorvel {

// How an exchange ended.
enum class Outcome : unsigned char {
  not_written,  // the port was not open, or the command did not go out whole
  // Final result codes.
  ok,           // "OK"
  error,        // "ERROR"
  cme_error,    // "+CME ERROR: <n>", an equipment or network error
  cms_error,    // "+CMS ERROR: <n>", a message service error
  no_carrier,   // "NO CARRIER": the call could not be set up, or it ended
  no_dialtone,  // "NO DIALTONE"
  busy,         // "BUSY"
  no_answer,    // "NO ANSWER"
  connect,      // "CONNECT [<text>]": the module takes data now
  // Other endings of the prompt-aware reader.
  prompt,  // the SMS text prompt "> " after the echo of "AT+CMGS="
  ussd,    // a "+CUSD: " answer followed by silence
  // The reader gave up.
  cut_off,        // data came, but the reader's limit ran out before it ended
  silent,         // nothing came while the reader waited its limit
  no_first_byte,  // the prompt-aware reader's first wait of 1 s passed in silence
  port_failure,   // the port failed while being read (the module left the bus)
  buffer_full,    // the reply filled its buffer before it ended
};

// Whether `outcome` is a final result code of the module.
constexpr bool is_final(Outcome outcome) {
  return outcome >= Outcome::ok && outcome <= Outcome::connect;
}

// One command and its reply, as the session reports them.
struct Exchange {
  Outcome outcome = Outcome::not_written;
  int code = -1;  // the number of a +CME or +CMS ERROR; -1 without one

  bool written() const { return outcome != Outcome::not_written; }
  bool ended_in(Outcome end) const { return outcome == end; }
  // The module ended the reply: a final result code, the SMS prompt or a
  // USSD answer. A reply that ends in "ERROR" is complete too.
  bool completed() const {
    return is_final(outcome) || outcome == Outcome::prompt || outcome == Outcome::ussd;
  }
  // The reply ended without an error (in "OK", the SMS prompt or a USSD
  // answer), or nothing at all came while the prompt-aware reader waited
  // its idle ticks: an empty reply.
  bool ended_well_or_silent() const {
    return outcome == Outcome::ok || outcome == Outcome::prompt || outcome == Outcome::ussd ||
           outcome == Outcome::silent;
  }
  // The module accepted the command: the reply ended in "OK".
  bool is_ok() const { return outcome == Outcome::ok; }
  // The module answered with an error result code.
  bool is_error() const {
    return outcome == Outcome::error || outcome == Outcome::cme_error ||
           outcome == Outcome::cms_error;
  }
  // The number of a +CME or +CMS ERROR, -1 for any other outcome.
  int error_code() const { return code; }
};

// An exchange with the reply text it brought, in a zero-filled buffer of N
// bytes of which the readers use at most N - 1.
template <int N>
struct Reply : Exchange {
  static_assert(N > 0);
  static constexpr int size = N;
  // Zeroed by memset rather than by an initialiser: with the exchange's
  // code of -1 beside it, an initialiser makes the compiler keep a copy of
  // the whole zeroed reply among the library's constants.
  Reply() { std::memset(text, 0, sizeof text); }
  char text[N];

  const char *find(const char *key) const { return std::strstr(text, key); }
  bool contains(const char *key) const { return find(key) != nullptr; }
};

}  // namespace quorvel
