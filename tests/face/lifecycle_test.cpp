// Installing the operation table.
#include <gtest/gtest.h>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Lifecycle = IsolatedTest;

// Both slots start null, so the checks below prove that each call filled its own.
TEST_F(Lifecycle, InstallHandsOutTheOneStaticTable) {
  ModemOps *installed = nullptr;
  ModemOps *uninstalled = nullptr;
  EXPECT_EQ(quorvel_install(&installed), 0);
  EXPECT_EQ(quorvel_uninstall(&uninstalled), 0);
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed, uninstalled);  // uninstall leaves the slot pointing at it
  EXPECT_EQ(installed->setSimStatus, nullptr);
  EXPECT_EQ(installed->reserved80, nullptr);
  EXPECT_NE(installed->getStatusAT, nullptr);
  EXPECT_EQ(semaphore_value(lock_key_), 1);  // taken and released again
  EXPECT_EQ(quorvel_install(nullptr), -1);
}

TEST_F(Lifecycle, EndBeforeInitInstallsTheTable) {
  // The simulator must be in place before the status query. quorVel_init is not called here, so
  // the query relies on quorVel_end alone, with a single attempt because the count is 0.
  modemsim::Simulator sim(port_path_);
  EXPECT_EQ(quorVel_end(), 0);
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), 0);
  EXPECT_EQ(status, 1);
}

TEST_F(Lifecycle, InitAnnouncesItselfEachTime) {
  // Capturing starts before the first call, so a once-only guard in quorVel_init would show up as
  // a missing second line.
  Captured out;
  EXPECT_EQ(quorVel_init(), 0);
  EXPECT_EQ(quorVel_init(), 0);
  EXPECT_EQ(out.text(), "\nInicializando a quorvel\n\nInicializando a quorvel\n");
}

}  // namespace
}  // namespace quorvel::testing
