// Record and replay: a session of the library's with a module, recorded by
// the tee, gives the library the same results when the recording is
// replayed; and scenario files kept with the tests set up a field module.
#include <gtest/gtest.h>

#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// What a run of the library's operations gave.
struct Results {
  int imei = 0;
  std::string imei_text;
  int pin_before = 0;
  std::string pin_before_text;
  int unlock = 0;
  int pin_after = 0;
  std::string pin_after_text;
  int home = 0, mcc = 0, mnc = 0;
  int operator_ = 0;
  std::string operator_text;
  int probe = 0, status = 0;
  int passthrough = 0;
  std::string passthrough_text;
};

Results run(const std::string &reply_file) {
  Results r;
  char text[QUORVEL_IMEI_SIZE] = "";
  r.imei = quorvel_getIMEI_wRetry(text, 0);
  r.imei_text = text;
  char pin[QUORVEL_PIN_STATUS_SIZE] = "";
  r.pin_before = quorvel_getPINStatus_wRetry(pin, 0);
  r.pin_before_text = pin;
  r.unlock = quorvel_setPIN_wRetry("2580", 0);
  r.pin_after = quorvel_getPINStatus_wRetry(pin, 0);
  r.pin_after_text = pin;
  r.home = quorvel_getCIMI_IMSI_wRetry(&r.mnc, &r.mcc, 0);
  r.operator_ = quorvel_getOperator_wRetry(text, 0);
  r.operator_text = text;
  r.probe = quorvel_getStatusAT_wRetry(&r.status, 0);
  r.passthrough = quorvel_sendCommand_wRetry("AT+CGMI;+CGMM", reply_file.c_str(), 256, 0);
  r.passthrough_text = file_text(reply_file);
  return r;
}

void expect_same(const Results &got, const Results &want) {
  EXPECT_EQ(got.imei, want.imei);
  EXPECT_EQ(got.imei_text, want.imei_text);
  EXPECT_EQ(got.pin_before, want.pin_before);
  EXPECT_EQ(got.pin_before_text, want.pin_before_text);
  EXPECT_EQ(got.unlock, want.unlock);
  EXPECT_EQ(got.pin_after, want.pin_after);
  EXPECT_EQ(got.pin_after_text, want.pin_after_text);
  EXPECT_EQ(got.home, want.home);
  EXPECT_EQ(got.mcc, want.mcc);
  EXPECT_EQ(got.mnc, want.mnc);
  EXPECT_EQ(got.operator_, want.operator_);
  EXPECT_EQ(got.operator_text, want.operator_text);
  EXPECT_EQ(got.probe, want.probe);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.passthrough, want.passthrough);
  EXPECT_EQ(got.passthrough_text, want.passthrough_text);
}

// A module in the field: a card with the PIN 2580 that waits for it, its
// own identity, an operator's answer that comes after a long pause.
void field_module(modemsim::Simulator &module) {
  module.model([](modemsim::Model &m) {
    m.imei = "353000000000017";
    m.imsi = "310260000000001";
    m.manufacturer = "Field Maker";
    m.pin = "2580";
    m.pin_verified = false;
  });
  module.on("AT+COPS?", Reply().line("+COPS: 0,0,\"Field Net\",7").pause(1200ms).ok());
}

using Replay = IsolatedTest;

TEST_F(Replay, ARecordedSessionReplayedGivesTheLibraryTheSameResults) {
  const std::string recording = dir_.file("field.scn");
  Results live;
  {
    modemsim::Simulator module(dir_.file("module"));
    field_module(module);
    modemsim::Tee tee(module.link(), port_path_, recording);
    {
      Captured quiet;  // the start-up line
      quorVel_init();
    }
    live = run(dir_.file("live.txt"));
  }
  EXPECT_EQ(live.imei_text, "353000000000017");
  EXPECT_EQ(live.pin_before_text, "SIM PIN");
  EXPECT_EQ(live.unlock, 0);
  EXPECT_EQ(live.pin_after_text, "READY");
  EXPECT_EQ(live.mcc, 310);
  EXPECT_EQ(live.operator_text, "\"Field Net\"");
  EXPECT_EQ(live.passthrough_text, "AT+CGMI;+CGMM\n\n\n\nField Maker\n\n\n\nQV-LTE1\n\n\n\nOK\n\n");

  // The default model answers otherwise; the recording answers as the field
  // module did, in the order it did.
  modemsim::Simulator replay(port_path_);
  std::string error;
  ASSERT_TRUE(replay.load_scenario(recording, error)) << error;
  expect_same(run(dir_.file("replayed.txt")), live);
  EXPECT_EQ(replay.model_snapshot().pin_attempts_left, 3);  // the model was not asked
}

TEST_F(Replay, AFieldModuleFromAScenarioFile) {
  modemsim::Simulator module(port_path_);
  std::string error;
  ASSERT_TRUE(module.load_scenario(QUORVEL_SCENARIOS "/sim_locked.scn", error)) << error;
  {
    Captured quiet;  // the start-up line
    quorVel_init();
  }
  char text[QUORVEL_OPERATOR_SIZE] = "";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(text, 0), 0);
  EXPECT_STREQ(text, "SIM PIN");
  EXPECT_EQ(quorvel_getOperator_wRetry(text, 0), -1);  // registered nowhere yet
  EXPECT_STREQ(text, "-----");
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), -1);  // searching: no technology named
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 0), 0);
  EXPECT_EQ(quorvel_getPINStatus_wRetry(text, 0), 0);
  EXPECT_STREQ(text, "READY");
}

}  // namespace
}  // namespace quorvel::testing
