// Test-only entry points of the C face, present in the test library alone.
#include "base/test_seam.h"
#include "face/lifecycle.hpp"

extern "C" unsigned quorvel_test_retry_pauses(void) {
  return quorvel::retry_pauses();
}
