// The hammer: processes that share the module through the exported C ABI,
// each calling queries whose answers tell apart (an IMEI is not an IMSI, a
// signal level is not a temperature), while lock holders are killed with
// SIGKILL at random moments. Every answer is checked against what its
// caller asked.
//
// The library must already point at the module's port and lock (the test
// seam), and a simulator must be serving that port with the model given.
// The calling process forks; the processes call the exports only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "modemsim/modemsim.hpp"

namespace quorvel::load {

struct HammerOptions {
  int processes = 8;
  std::chrono::milliseconds duration{3000};
  // Kill a process that holds the modem lock now and then (and start another
  // in its place); `lock_key` is the lock's System V key.
  bool kill_holders = true;
  key_t lock_key = -1;
  unsigned seed = 1;
};

struct HammerFigures {
  long calls = 0;           // calls that returned, in every process, killed ones included
  long failures = 0;        // of them, calls that reported failure (no value)
  long wrong = 0;           // calls that reported success with a value not asked for
  std::string first_wrong;  // what the first wrong value was
  int holders_killed = 0;
  int survivors = 0;           // processes that were not killed
  int survivors_finished = 0;  // of them, those that ended their last call
  double longest_call_ms = 0;
};

// Runs the hammer for options.duration and waits for every process. The
// model is the one the simulator answers with.
HammerFigures hammer(const modemsim::Model &model, const HammerOptions &options);

}  // namespace quorvel::load
