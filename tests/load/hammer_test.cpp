// Eight processes share the module, and the lock holder is killed now and
// then: no caller ever gets another caller's value, every survivor's calls
// end, and the lock is free afterwards; with the module's echo on, and off
// (where the queries that read their value after the echo fail, and no
// other takes a late answer for its own).
#include <gtest/gtest.h>

#include <iostream>

#include "load/hammer.hpp"
#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

class Hammer : public ModemTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Hammer, KilledHoldersNeverCostAWrongValue) {
  const bool echo = GetParam();
  sim().set_echo(echo);
  load::HammerOptions options;
  options.lock_key = lock_key_;
  const load::HammerFigures figures = load::hammer(sim().model_snapshot(), options);

  std::cout << "hammer, echo " << (echo ? "on" : "off") << ": " << figures.calls << " calls ("
            << figures.failures << " failed), " << figures.wrong << " wrong values, "
            << figures.holders_killed << " holders killed, " << figures.survivors_finished << " of "
            << figures.survivors << " survivors finished, longest call " << figures.longest_call_ms
            << " ms\n";
  EXPECT_EQ(figures.wrong, 0) << figures.first_wrong;
  EXPECT_GT(figures.holders_killed, 0);
  EXPECT_EQ(figures.survivors_finished, figures.survivors);
  EXPECT_GT(figures.calls, 8 * figures.holders_killed);
  EXPECT_EQ(semaphore_value(lock_key_), 1);  // no one holds the lock

  // The module still answers, in this process as well, with its echo as it
  // was.
  int rssi = -5, ber = -5;
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 1), 0);
  EXPECT_EQ(rssi, -73);
  char imei[QUORVEL_IMEI_SIZE] = "";
  EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 1), echo ? 0 : -1);
  if (echo) {
    EXPECT_EQ(imei, sim().model_snapshot().imei);
  }
}

INSTANTIATE_TEST_SUITE_P(Load, Hammer, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "EchoOn" : "EchoOff"; });

}  // namespace
}  // namespace quorvel::testing
