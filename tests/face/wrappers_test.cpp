// The exported wrappers against the simulator: pointer checks, retries and
// their pauses as the module sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Wrappers = ModemTest;

// A caller passing a wider integer: the prototype keeps its low 8 bits.
signed char as_count(int wide) {
  return static_cast<signed char>(wide);
}

TEST_F(Wrappers, StatusAtReportsALiveModule) {
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 2), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT"});
  EXPECT_TRUE(sim().records()[0].lock_held);
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

TEST_F(Wrappers, StatusAtRetriesASilentModule) {
  sim().on("AT", Reply::silence());
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 2), -1);
  EXPECT_EQ(status, -1);

  // Three attempts, each giving up after seven seconds of silence, with a
  // 100 ms pause between them; after an unanswered command the module is
  // made to echo first, in case it answers it late.
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT", "ATE1", "AT", "ATE1", "AT"}));
  std::vector<modemsim::Record> records;
  for (const modemsim::Record &record : sim().records())
    if (record.command == "AT") records.push_back(record);
  for (std::size_t i = 1; i < records.size(); ++i) {
    const double gap = ms_between(records[i - 1].at, records[i].at);
    EXPECT_GE(gap, 7050);
    EXPECT_LT(gap, 8000);
  }
}

TEST_F(Wrappers, CountKeepsItsLowEightBits) {
  sim().set_echo(false);  // getIMEI then fails at once, attempt after attempt
  char imei[QUORVEL_IMEI_SIZE];
  const struct {
    int count;
    int attempts;
  } cases[] = {{0, 1}, {-5, 1}, {128, 1}, {2, 3}, {300, 45}};
  for (const auto &c : cases) {
    sim().clear_records();
    EXPECT_EQ(quorvel_getIMEI_wRetry(imei, as_count(c.count)), -1);
    EXPECT_EQ(sim().count("AT+GSN"), c.attempts) << "count " << c.count;
  }
}

TEST_F(Wrappers, NullRequiredPointerMakesNoAttempt) {
  Captured out;
  EXPECT_EQ(quorvel_getIMEI_wRetry(nullptr, 3), -1);
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(nullptr, nullptr, 3), -1);
  int mnc = 0;
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc, nullptr, 3), -1);
  EXPECT_EQ(quorvel_setPUK_wRetry("12345678", nullptr, 3), -1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(sim().openings(), 0);
}

TEST_F(Wrappers, EmptySlotsOnlyPause) {
  const auto timed = [](auto call) {
    const auto start = Clock::now();
    EXPECT_EQ(call(), -1);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  // The standard form pauses between attempts.
  EXPECT_LT(timed([] { return quorvel_setSimStatus_wRetry('1', 0); }), 50);
  EXPECT_GE(timed([] { return quorvel_setSimStatus_wRetry('1', 3); }), 300);
  EXPECT_EQ(sim().openings(), 0);
}

TEST_F(Wrappers, FailedAttemptsPauseAsTheirFormSays) {
  sim().on("AT+QENG=\"servingcell\"", Reply().error());  // every attempt fails at once
  Captured quiet(2);
  float frequency;
  int band, ul, dl;
  // The band report pauses before each of its `count` attempts...
  unsigned pauses = quorvel_test_retry_pauses();
  EXPECT_EQ(quorvel_getFrequencyBand_wRetry(&frequency, &band, &ul, &dl, 0), -1);
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_getFrequencyBand_wRetry(&frequency, &band, &ul, &dl, 3), -1);
  EXPECT_EQ(sim().openings(), 3);
  EXPECT_EQ(quorvel_test_retry_pauses() - pauses, 3u);
  // ...and repeat-until-zero after every attempt that did not give 0.
  pauses = quorvel_test_retry_pauses();
  int cell, lac;
  EXPECT_EQ(quorvel_getCellIdAndLac_wRetry(&cell, &lac, 0), -1);
  EXPECT_EQ(sim().openings(), 4);
  EXPECT_EQ(quorvel_test_retry_pauses() - pauses, 1u);
}

}  // namespace
}  // namespace quorvel::testing
