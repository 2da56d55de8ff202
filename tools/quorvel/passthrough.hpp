// One AT command of the tool's own or the caller's, through the library's
// passthrough, and the module's reply as it came.
#pragma once

#include <optional>
#include <string>

#include "tool.hpp"

namespace quorvel::cli {

struct Passed {
  Result result;
  std::string reply;  // empty unless the result is 0

  // The module answered, and its reply ended in OK.
  bool ok() const;
};

// Sends `command` (checked by the library) and reads back the reply that it
// stored. `count`: the retries.
Passed pass_through(Tool &tool, const std::string &command, signed char count);

}  // namespace quorvel::cli
