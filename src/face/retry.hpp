// How the exported wrappers repeat an operation that failed.
//
// An attempt is one call of the operation's slot; it returns the operation's
// status, or the current result unchanged when the slot is empty. Between
// attempts the wrapper pauses (100 ms in the library). The forms are pure:
// the attempt and the pause are handed in, so that they can be counted.
#pragma once

#include <climits>

#include "quorvel.h"

namespace quorvel::retry {

// What an attempt returns when the operation refused the caller's input
// before it took the lock: every form stops at once and gives -1, since a
// retry would be refused again.
inline constexpr int kRefused = INT_MIN;

enum class Form {
  // One attempt, then up to `count` more while the result is negative.
  standard,
  // A pause before each of at most `count` attempts; none when `count` < 1.
  pause_first,
  // Attempts until one returns 0: every other result is followed by a pause,
  // and a positive result, or the attempt count + 1, ends the loop.
  until_zero,
  // The standard form for access codes: once the module has refused the code
  // (QUORVEL_CODE_REFUSED) the code is never sent again, and the caller sees
  // -1. A wrong PIN thus costs the SIM one attempt per call.
  code_entry,
};

template <Form F, typename Attempt, typename Pause>
int run(int count, Attempt attempt, Pause pause) {
  int result = -1;
  if constexpr (F == Form::standard) {
    if ((result = attempt(result)) == kRefused) return -1;
    for (int retries = 0; retries < count && result < 0; ++retries) {
      pause();
      if ((result = attempt(result)) == kRefused) return -1;
    }
  } else if constexpr (F == Form::pause_first) {
    for (int attempts = 0; attempts < count && result < 0; ++attempts) {
      pause();
      if ((result = attempt(result)) == kRefused) return -1;
    }
  } else if constexpr (F == Form::until_zero) {
    for (int attempts = 1;; ++attempts) {
      if ((result = attempt(result)) == kRefused) return -1;
      if (result == 0) break;
      pause();
      if (attempts >= count + 1 || result > 0) break;
    }
  } else if constexpr (F == Form::code_entry) {
    if ((result = attempt(result)) == kRefused) return -1;
    for (int retries = 0; retries < count && result < 0 && result != QUORVEL_CODE_REFUSED;
         ++retries) {
      pause();
      if ((result = attempt(result)) == kRefused) return -1;
    }
    if (result == QUORVEL_CODE_REFUSED) result = -1;
  }
  return result;
}

}  // namespace quorvel::retry
