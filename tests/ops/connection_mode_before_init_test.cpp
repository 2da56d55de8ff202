// The connection mode export in a process that never calls quorVel_init:
// it reads the host's preset, then finds no setters to call.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using BeforeInit = IsolatedTest;

TEST_F(BeforeInit, ConnectionModeFailsOnceThePresetIsRead) {
  modemsim::Simulator sim(port_path_);
  const std::string store = dir_.file("flash_store");
  const char *path = getenv("PATH");
  setenv("PATH", (std::string(QUORVEL_FLASH_DIR) + ":" + (path ? path : "")).c_str(), 1);
  setenv("FLASH_STORE", store.c_str(), 1);
  const FreqTechnology selection{0x00, 0x00, 0x00, 0x01, 0, 0};

  // Without a preset the export stops there (-10); with one, it goes on to
  // the settings, which are not installed (-1).
  std::ofstream(store) << "SYSTEM_CTRL\n";
  EXPECT_EQ(quorvel_setConnectionModeAndFrequency_wRetry(selection), -10);
  std::ofstream(store) << "SYSTEM_CTRL=\"1\"\n";
  EXPECT_EQ(quorvel_setConnectionModeAndFrequency_wRetry(selection), -1);
  EXPECT_TRUE(sim.commands().empty());
  EXPECT_EQ(sim.openings(), 0);
}

}  // namespace
}  // namespace quorvel::testing
