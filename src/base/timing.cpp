// Microsecond wall clock and absolute-deadline waits. The prompt-aware
// reader paces its idle ticks with them, so that the time an idle callback
// takes counts towards the tick.
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "base/clock.hpp"
#include "quorvel.h"

extern "C" QUORVEL_API int64_t time_usec(void) {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

extern "C" QUORVEL_API int usleep_until(uint64_t deadline) {
  // Short naps rather than one long sleep: the wait ends within about
  // 100 us of the deadline even when the wall clock is stepped meanwhile.
  while (static_cast<uint64_t>(time_usec()) < deadline)
    usleep(100);
  return 0;
}

namespace quorvel {

void sleep_ms(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace quorvel
