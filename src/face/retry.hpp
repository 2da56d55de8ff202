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

enum class Form : unsigned char {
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

// A borrowed callable: a function and the object it is called on, which
// must outlive the call that it is handed to. Nothing is copied or
// allocated, so one non-template engine serves every caller.
template <typename Signature>
class Callback;

template <typename R, typename... A>
class Callback<R(A...)> {
 public:
  // Implicit, so that a caller hands its lambda over as it is.
  template <typename F>
  Callback(F &function)
      : object_(const_cast<void *>(static_cast<const void *>(&function))),
        call_([](void *object, A... args) -> R { return (*static_cast<F *>(object))(args...); }) {}

  R operator()(A... args) const { return call_(object_, args...); }

 private:
  void *object_;
  R (*call_)(void *, A...);
};

// Runs `attempt` in `form`, pausing with `pause`, and returns the result.
// `attempt` is handed the result so far and returns the new one.
int run(Form form, int count, Callback<int(int)> attempt, Callback<void()> pause);

}  // namespace quorvel::retry
