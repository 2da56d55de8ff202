// Microsecond clocks and deadline waits. The prompt-aware reader paces its
// idle ticks on the monotonic clock, so that the time an idle callback takes
// counts towards the tick and a step of the wall clock does not.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>

#include "base/clock.hpp"
#include "quorvel.h"

namespace quorvel::clock {
namespace {

std::int64_t usec(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t system_wall() {
  return usec(CLOCK_REALTIME);
}
std::int64_t system_monotonic() {
  return usec(CLOCK_MONOTONIC);
}
// A relative sleep, which the kernel measures on the monotonic clock.
void system_nap(std::int64_t microseconds) {
  timespec left{static_cast<time_t>(microseconds / 1000000),
                static_cast<long>(microseconds % 1000000) * 1000};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

constexpr Source kSystem{system_wall, system_monotonic, system_nap};
std::atomic<const Source *> g_source{&kSystem};

const Source &source() {
  return *g_source.load(std::memory_order_acquire);
}

}  // namespace

std::int64_t monotonic_usec() {
  return source().monotonic_usec();
}

void sleep_until(std::int64_t deadline) {
  const Source &clock = source();
  for (std::int64_t now = clock.monotonic_usec(); now < deadline; now = clock.monotonic_usec())
    clock.nap_usec(deadline - now);
}

void use_source(const Source *replacement) {
  g_source.store(replacement != nullptr ? replacement : &kSystem, std::memory_order_release);
}

}  // namespace quorvel::clock

using quorvel::clock::source;

extern "C" QUORVEL_API int64_t time_usec(void) {
  return source().wall_usec();
}

// Returns once the wall clock has reached `deadline`, polling it every
// 100 us, but never waits longer than the deadline was away when the wait
// began: a wall clock stepped back meanwhile does not stretch the wait,
// which the monotonic clock bounds. A step forward ends it early, as the
// deadline has then been reached.
extern "C" QUORVEL_API int usleep_until(uint64_t deadline) {
  const quorvel::clock::Source &clock = source();
  const auto wall = [&clock] { return static_cast<uint64_t>(clock.wall_usec()); };
  const uint64_t start = wall();
  if (start >= deadline) return 0;

  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  const uint64_t allowed = deadline - start;
  const std::int64_t began = clock.monotonic_usec();
  const std::int64_t give_up = allowed > static_cast<uint64_t>(kLatest - began)
                                   ? kLatest
                                   : began + static_cast<std::int64_t>(allowed);
  while (wall() < deadline && clock.monotonic_usec() < give_up)
    clock.nap_usec(100);
  return 0;
}

namespace quorvel {

void sleep_ms(int milliseconds) {
  clock::sleep_until(clock::monotonic_usec() + std::int64_t{milliseconds} * 1000);
}

}  // namespace quorvel
