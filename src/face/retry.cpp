// The retry forms, one loop each, shared by every exported wrapper.
#include "face/retry.hpp"

namespace quorvel::retry {

// The result starts at -1 and passes through each attempt, so an empty slot, which hands it back
// unchanged, counts as a failure.
int run(Form form, int count, Callback<int(int)> attempt, Callback<void()> pause) {
  int result = -1;
  switch (form) {
    case Form::standard:
      if ((result = attempt(result)) == kRefused) return -1;
      // With a count of 2, a call that keeps failing runs three times with two pauses.
      for (int retries = 0; retries < count && result < 0; ++retries) {
        pause();
        if ((result = attempt(result)) == kRefused) return -1;
      }
      break;
    case Form::code_entry:
      if ((result = attempt(result)) == kRefused) return -1;
      for (int retries = 0; retries < count && result < 0 && result != QUORVEL_CODE_REFUSED;
           ++retries) {
        pause();
        if ((result = attempt(result)) == kRefused) return -1;
      }
      if (result == QUORVEL_CODE_REFUSED) result = -1;
      break;
    case Form::pause_first:
      // A count below 1 never attempts anything, so the initial -1 is returned.
      for (int attempts = 0; attempts < count && result < 0; ++attempts) {
        pause();
        if ((result = attempt(result)) == kRefused) return -1;
      }
      break;
    case Form::until_zero:
      for (int attempts = 1;; ++attempts) {
        if ((result = attempt(result)) == kRefused) return -1;
        if (result == 0) break;
        pause();
        // Tested after the pause, so even the last attempt is followed by one: count 2 gives up to
        // three attempts and three pauses.
        if (attempts >= count + 1 || result > 0) break;
      }
      break;
  }
  return result;
}

}  // namespace quorvel::retry
