// The AT liveness probe.
#include <gtest/gtest.h>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Probe = ModemTest;

TEST_F(Probe, AnyFinalResultCodeMeansAlive) {
  for (const auto &reply : {Reply().ok(), Reply().error()}) {
    sim().on("AT", reply);
    int status = 0;
    EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), 0);
    EXPECT_EQ(status, 1);
  }
}

TEST_F(Probe, NullStatusIsReportedOnEveryAttempt) {
  Captured out;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(nullptr, 1), -1);
  EXPECT_EQ(out.text(),
            "Erro: parametro status invalido: ponteiro NULL\n"
            "Erro: parametro status invalido: ponteiro NULL\n");
  EXPECT_EQ(sim().openings(), 0);
}

}  // namespace
}  // namespace quorvel::testing
