// The AT liveness probe.
#include <gtest/gtest.h>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Probe = ModemTest;

// ERROR proves as much as OK that something answered, so both replies must give 0 and set status
// to 1, overwriting its initial 0.
TEST_F(Probe, AnyFinalResultCodeMeansAlive) {
  for (const auto &reply : {Reply().ok(), Reply().error()}) {
    sim().on("AT", reply);
    int status = 0;
    EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), 0);
    EXPECT_EQ(status, 1);
  }
}

// The null is refused ahead of the retry loop: despite 3 retries no pause is counted.
TEST_F(Probe, NullStatusIsReportedOnce) {
  const unsigned pauses = quorvel_test_retry_pauses();
  Captured out;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(nullptr, 3), -1);
  EXPECT_EQ(out.text(), "Erro: parametro status invalido: ponteiro NULL\n");
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);
}

// No final code arrives before the hang-up, so status becomes -1.
TEST_F(Probe, ModuleThatHangsUpInTheMiddleIsNotAlive) {
  sim().on("AT", Reply().pause(100ms).hang_up());
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), -1);
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace quorvel::testing
