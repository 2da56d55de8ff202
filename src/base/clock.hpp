// Time and sleeping: the pauses between the steps of an operation, the
// monotonic clock that every wait inside the library is measured on, and
// the seam through which tests put a clock of their own in its place.
//
// The wall clock (time_usec) can be stepped at any moment, backwards as
// well, by an NTP correction or an operator; a wait measured on it would
// then last as long as the step while it holds the modem lock. The
// monotonic clock only ever moves forward, at the rate of real time.
#pragma once

#include <cstdint>

namespace quorvel {

// Sleeps `milliseconds` in all, also when a signal interrupts the sleep.
void sleep_ms(int milliseconds);

namespace clock {

// Microseconds on the monotonic clock, from an unspecified start.
std::int64_t monotonic_usec();
// The same in milliseconds.
inline std::int64_t monotonic_ms() {
  return monotonic_usec() / 1000;
}

// Sleeps until monotonic_usec() has reached `deadline`; returns at once for
// a deadline that has passed.
void sleep_until(std::int64_t deadline);

// Where the library takes its time from: the wall clock (microseconds since
// the epoch), the monotonic clock, and a sleep of some microseconds.
struct Source {
  std::int64_t (*wall_usec)();
  std::int64_t (*monotonic_usec)();
  void (*nap_usec)(std::int64_t microseconds);
};

// Puts `source` in the place of the system's clocks (null: back to the
// system's). For tests; `source` must outlive its use.
void use_source(const Source *source);

}  // namespace clock
}  // namespace quorvel
