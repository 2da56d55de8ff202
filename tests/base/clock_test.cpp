// Waits against steps of the wall clock, through a clock of the test's own:
// the exported deadline wait and the prompt-aware reader's idle ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "base/clock.hpp"
#include "quorvel.h"
#include "support/modem_fixture.hpp"
#include "support/readers.hpp"
#include "transport/port.hpp"

namespace quorvel::testing {
namespace {

constexpr std::int64_t kHour = 3600LL * 1000000;

// A clock whose naps take no time: they move both clocks on at once. The
// wall clock can be stepped by `step` once the naps have reached `step_at`
// (or by the reader's idle callback), and it starts `wall_offset` away from
// the monotonic one.
struct FakeClock {
  static inline std::int64_t monotonic = 0;
  static inline std::int64_t wall_offset = 0;
  static inline std::int64_t slept = 0;
  static inline std::int64_t step = 0;
  static inline std::int64_t step_at = -1;

  static void reset(std::int64_t start) {
    monotonic = start;
    wall_offset = 1'700'000'000'000'000 - start;
    slept = 0;
    step = 0;
    step_at = -1;
  }
  static std::int64_t wall() { return monotonic + wall_offset; }
  static std::int64_t steady() { return monotonic; }
  static void nap(std::int64_t microseconds) {
    monotonic += microseconds;
    slept += microseconds;
    if (step_at >= 0 && slept >= step_at) {
      wall_offset += step;
      step_at = -1;
    }
  }
};
constexpr clock::Source kFake{FakeClock::wall, FakeClock::steady, FakeClock::nap};

class FakeClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock::reset(5'000'000);
    clock::use_source(&kFake);
  }
  void TearDown() override { clock::use_source(nullptr); }
};

struct StepCase {
  std::string name;
  std::int64_t step;     // how far the wall clock jumps while the wait runs
  std::int64_t step_at;  // after this long
  std::int64_t waited;   // what the wait then lasts, on the monotonic clock
};
void PrintTo(const StepCase &c, std::ostream *out) {
  *out << c.name;
}

class DeadlineWait : public FakeClockTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DeadlineWait, LastsNoLongerThanTheDeadlineAllows) {
  const StepCase &c = GetParam();
  FakeClock::step = c.step;
  FakeClock::step_at = c.step_at;
  EXPECT_EQ(usleep_until(static_cast<std::uint64_t>(time_usec() + 100'000)), 0);
  EXPECT_NEAR(FakeClock::slept, c.waited, 100);
}

INSTANTIATE_TEST_SUITE_P(Clock, DeadlineWait,
                         ::testing::Values(StepCase{"Steady", 0, -1, 100'000},
                                           // An NTP correction back by an hour half-way through.
                                           StepCase{"WallStepsBack", -kHour, 50'000, 100'000},
                                           StepCase{"WallStepsBackAtOnce", -kHour, 0, 100'000},
                                           // A step forward reaches the deadline early.
                                           StepCase{"WallStepsForward", kHour, 50'000, 50'000}),
                         [](const ::testing::TestParamInfo<StepCase> &info) {
                           return info.param.name;
                         });

TEST_F(FakeClockTest, FarDeadlinesAreBoundedWithoutOverflow) {
  // A monotonic clock that has run longer than the wall clock's count
  // since the epoch: the bound of a deadline at the end of time does not fit
  // it and is taken as the clock's end. The wait ends when the wall clock
  // gets there (here after 1 ms, by a step forward).
  FakeClock::reset(2'000'000'000'000'000);
  const std::int64_t far = INT64_MAX;
  FakeClock::step = far - (time_usec() + 1'000);
  FakeClock::step_at = 1'000;
  EXPECT_EQ(usleep_until(static_cast<std::uint64_t>(far)), 0);
  EXPECT_EQ(FakeClock::slept, 1'000);
}

TEST_F(FakeClockTest, MonotonicSleepIgnoresTheWallClock) {
  FakeClock::step = -kHour;
  FakeClock::step_at = 0;
  const std::int64_t deadline = clock::monotonic_usec() + 250'000;
  clock::sleep_until(deadline);
  EXPECT_EQ(clock::monotonic_usec(), deadline);
  clock::sleep_until(deadline - 1);  // passed: no nap
  EXPECT_EQ(FakeClock::slept, 250'000);
}

// The prompt-aware reader against a module that echoes and then stays
// silent: each idle tick is padded to 100 ms on the clock's naps, whatever
// the wall clock does in the idle callback (here: an hour back per tick).
class ReaderTicks : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    FakeClock::reset(clock::monotonic_usec());
    clock::use_source(&kReal);
  }
  void TearDown() override {
    clock::use_source(nullptr);
    ModemTest::TearDown();
  }

  // The real monotonic clock moved on by the naps, which take no time.
  static std::int64_t real_steady() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000 + FakeClock::slept;
  }
  static std::int64_t real_wall() { return real_steady() + FakeClock::wall_offset; }
  static constexpr clock::Source kReal{real_wall, real_steady, FakeClock::nap};
};

TEST_F(ReaderTicks, WallClockStepsDoNotStretchIdleTicks) {
  static int ticks = 0;
  ticks = 0;
  sim().on("AT+QGPSLOC?", Reply());  // the echo, then nothing
  const int fd = open_modem_port();
  ASSERT_GT(fd, 0);
  ASSERT_EQ(write_at_command(fd, "AT+QGPSLOC?", 1), 0);
  char buffer[64] = {};
  EXPECT_EQ(read_at_response(fd, buffer, sizeof buffer, 3,
                             [] {
                               ++ticks;
                               FakeClock::wall_offset -= kHour;
                             }),
            -1);
  close_modem_port(fd);
  EXPECT_EQ(ticks, 3);
  // At most 100 ms of padding per tick (less by what the read took).
  EXPECT_LE(FakeClock::slept, 3 * 100'000);
}

}  // namespace
}  // namespace quorvel::testing
