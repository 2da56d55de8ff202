// What an exchange with the module came to: how the reply ended, as the
// readers classify it, and the reply text an operation gets back.
#pragma once

#include <cstring>

namespace quorvel {

// How a reply ended.
enum class Ending : unsigned char {
  ok,            // the final result code "OK"
  error,         // "ERROR"
  cme_error,     // "+CME ERROR: <n>", an equipment or network error
  cms_error,     // "+CMS ERROR: <n>", a message service error
  prompt,        // the SMS text prompt "> " after the echo of "AT+CMGS="
  ussd,          // a "+CUSD: " answer followed by silence
  no_answer,     // the reader's limit ran out: silence, or a reply without an ending
  port_failure,  // the port could not be opened or written, or it failed while being read
  buffer_full,   // the reply filled its buffer before it ended
};

// One command and its reply, as the session reports them.
struct Exchange {
  bool written = false;  // the command went out whole
  // The reader's own result: 0 when it found an ending, -1 when it gave up,
  // and -2 from the prompt-aware reader when nothing arrived at all.
  int read = -1;
  Ending ending = Ending::port_failure;
  int error_code = -1;  // the number of a +CME or +CMS ERROR; -1 without one

  // The command went out and the reader did not give up. A reply that ends
  // in "ERROR" is complete too; so is an empty one from the prompt-aware
  // reader (-2).
  bool completed() const { return written && read != -1 && ending != Ending::port_failure; }
  // The module accepted the command: the reply ended in "OK".
  bool is_ok() const { return completed() && ending == Ending::ok; }
  // The module answered with an error result code.
  bool is_error() const {
    return ending == Ending::error || ending == Ending::cme_error || ending == Ending::cms_error;
  }
};

// An exchange with the reply text it brought, in a zero-filled buffer of N
// bytes of which the readers use at most N - 1.
template <int N>
struct Reply : Exchange {
  static_assert(N > 0);
  static constexpr int size = N;
  char text[N] = {};

  const char *find(const char *key) const { return std::strstr(text, key); }
  bool contains(const char *key) const { return find(key) != nullptr; }
};

}  // namespace quorvel
