// The library against a module with the quirks users meet in the field, and
// against the scenario files kept with these tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {

class Quirky : public PassthroughTest {
 protected:
  // Quirks as the program's --quirk option writes them.
  void quirks(std::initializer_list<std::string> written) {
    modemsim::Quirks q;
    for (const std::string &quirk : written) {
      const auto eq = quirk.find('=');
      ASSERT_EQ(modemsim::add_quirk(q, quirk.substr(0, eq),
                                    eq == std::string::npos ? "" : quirk.substr(eq + 1)),
                "")
          << quirk;
    }
    sim().set_quirks(q);
  }

  // A scenario file of tests/quirks/scenarios.
  void scenario(const std::string &name) {
    std::string error;
    ASSERT_TRUE(sim().load_scenario(std::string(QUORVEL_SCENARIOS) + "/" + name, error)) << error;
  }

  int pass_through(const char *command) {
    return quorvel_sendCommand_wRetry(command, reply_file().c_str(), 512, 0);
  }

  int status_ = 0;
  char text_[QUORVEL_IMEI_SIZE] = "untouched";
  int mcc_ = 0, mnc_ = 0;
};

}  // namespace quorvel::testing
