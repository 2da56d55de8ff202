// What a run of the tool gives back: its exit status, one per cause, and
// its output, written through raw descriptors (the report, the messages and
// the progress line), not through stdio, which the library shares.
#pragma once

#include <string_view>

namespace quorvel::cli {

// The exit status of a run, one per cause.
enum Exit : int {
  kSuccess = 0,
  kRefused = 1,      // the module answered, but with an error or without the value
  kUsage = 2,        // a command line the tool refuses itself: nothing is sent
  kNoPort = 3,       // the port could not be opened
  kNoAnswer = 4,     // the port opened, the module did not answer
  kNetwork = 5,      // the network refused (a text, a USSD request, a call)
  kSignalBase = 128  // interrupted: 128 + the signal (130 SIGINT, 143 SIGTERM)
};

// Writes all of `text` to `fd`, as far as the descriptor takes it.
void write_all(int fd, std::string_view text);

}  // namespace quorvel::cli
