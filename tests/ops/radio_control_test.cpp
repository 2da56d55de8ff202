// Radio switches, resets and network selection settings against the
// simulator, and the parsers and band masks behind them.
#include "ops/radio_control.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// ------------------------------------------------------------- parsers --

struct LevelCase {
  // Becomes part of the test's name through the lambda at the instantiation, so it must be unique
  // in the list and hold only characters that gtest accepts in a test name.
  std::string name;
  std::string reply;
  // The level that the parser must return; -1 is its single value for every kind of failure.
  int level;
};
// gtest finds this overload by argument type and prints the short name in a failure instead of the
// whole struct.
void PrintTo(const LevelCase &c, std::ostream *out) {
  *out << c.name;
}

class CfunLevel : public ::testing::TestWithParam<LevelCase> {};

// A negative number in the reply is not passed on as a level: "+CFUN: -1" gives the same -1 as a
// missing line, a line without a number, or an error code.
TEST_P(CfunLevel, FromTheReply) {
  EXPECT_EQ(ops::parse_cfun_level(GetParam().reply.c_str()), GetParam().level);
}

// The replies have the shape that the parser receives: the echo first, then the answer. The echo
// itself contains "+CFUN", so EchoOnly checks that it is not taken for the level line.
INSTANTIATE_TEST_SUITE_P(
    Ops, CfunLevel,
    ::testing::Values(LevelCase{"Full", "AT+CFUN?\n\n\n+CFUN: 1\n\n\n\nOK\n\n", 1},
                      LevelCase{"Minimum", "AT+CFUN?\n\n\n+CFUN: 0\n\n\n\nOK\n\n", 0},
                      LevelCase{"RadioOff", "AT+CFUN?\n\n\n+CFUN: 4\n\n\n\nOK\n\n", 4},
                      LevelCase{"NoLevelLine", "AT+CFUN?\n\n\n\nOK\n\n", -1},
                      LevelCase{"NoNumber", "AT+CFUN?\n\n\n+CFUN: \n\n\n\nOK\n\n", -1},
                      LevelCase{"Negative", "AT+CFUN?\n\n\n+CFUN: -1\n\n\n\nOK\n\n", -1},
                      LevelCase{"Error", "AT+CFUN?\n\n\n+CME ERROR: 13\n\n", -1},
                      LevelCase{"EchoOnly", "AT+CFUN?\n\n", -1}),
    [](const ::testing::TestParamInfo<LevelCase> &info) { return info.param.name; });

// Two kinds of failure are kept apart. When the line has the comma but no number after it, status
// is set to -1; when there is no such line, or it ends before the comma, status keeps what the
// caller had in it. Both return -1.
TEST(RoamingService, FromTheReply) {
  const struct {
    const char *reply;
    int result;
    int status;  // 7: untouched
  } cases[] = {
      {"AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\",2\n\n\n\nOK\n\n", 0, 2},
      {"AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\",255\n\n\n\nOK\n\n", 0, 255},
      {"AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\",\n\n\n\nOK\n\n", -1, -1},
      {"AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\",x\n\n\n\nOK\n\n", -1, -1},
      {"AT+QCFG=\"roamservice\"\n\n\nERROR\n\n", -1, 7},
      {"AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\"\n\n\n\nOK\n\n", -1, 7},
  };
  for (const auto &c : cases) {
    // A start value that no case expects from a reply, so a 7 afterwards proves that nothing was
    // written.
    int status = 7;
    EXPECT_EQ(ops::parse_roaming_service(c.reply, &status), c.result) << c.reply;
    EXPECT_EQ(status, c.status) << c.reply;
  }
}

// The worked examples of the band command, and bits that select nothing.
TEST(BandCommand, FromTheFlagBytes) {
  // The flag bits do not keep their places in the masks: 0x40 in each of the first two bytes gives
  // 81, and 0x20 in the third gives 8000000. In the third byte 0x08 is what turns 80000D7 into
  // 80000DF. The row with 0x0F, 0x0F, 0x7F and 2, 4 shows the bits and the last two members that
  // add nothing. An empty first mask is still written with two digits, 00.
  const struct {
    FreqTechnology bands;
    const char *command;
  } cases[] = {
      {{0xF0, 0xF0, 0xF7, 0x00, 0, 0}, "AT+QCFG=\"band\",FF,80000D7,0,1"},
      {{0xD0, 0xD0, 0x79, 0x00, 0, 0}, "AT+QCFG=\"band\",ED,800004B,0,1"},
      {{0xF0, 0xF0, 0xFF, 0x00, 0, 0}, "AT+QCFG=\"band\",FF,80000DF,0,1"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, "AT+QCFG=\"band\",FF,80080000DF,0,1"},
      {{0xF0, 0x80, 0x00, 0x01, 0, 0}, "AT+QCFG=\"band\",4F,0,0,1"},
      {{0x00, 0x00, 0x00, 0x00, 0, 0}, "AT+QCFG=\"band\",00,0,0,1"},
      {{0x0F, 0x0F, 0x00, 0x7F, 2, 4}, "AT+QCFG=\"band\",00,0,0,1"},
      {{0x00, 0x00, 0x00, 0x80, 0, 0}, "AT+QCFG=\"band\",00,8000000000,0,1"},
      {{0x40, 0x40, 0x20, 0x00, 0, 0}, "AT+QCFG=\"band\",81,8000000,0,1"},
  };
  for (const auto &c : cases) {
    char command[ops::kBandCommandSize];
    ops::band_command(c.bands, command);
    EXPECT_STREQ(command, c.command);
  }
}

// Technology 4 gives the same command as 0. Above 4 the result is null, which callers must check
// before sending; 0xFFFFFFFF makes sure that a -1 turned unsigned is refused as well.
TEST(ScanModeCommand, ByTechnology) {
  EXPECT_STREQ(ops::scan_mode_command(0), "AT+QCFG=\"nwscanmode\",0,1");
  EXPECT_STREQ(ops::scan_mode_command(1), "AT+QCFG=\"nwscanmode\",1,1");
  EXPECT_STREQ(ops::scan_mode_command(2), "AT+QCFG=\"nwscanmode\",2,1");
  EXPECT_STREQ(ops::scan_mode_command(3), "AT+QCFG=\"nwscanmode\",3,1");
  EXPECT_STREQ(ops::scan_mode_command(4), "AT+QCFG=\"nwscanmode\",0,1");
  EXPECT_EQ(ops::scan_mode_command(5), nullptr);
  EXPECT_EQ(ops::scan_mode_command(0xFFFFFFFFu), nullptr);
}

// --------------------------------------------------------- radio switches --

using RadioControl = ModemTest;

// Each switch asks the level and sends its change only from its own levels:
// in a second opening of the port, under the lock, and reads the answer no
// sooner than 1 s after writing (the simulator answers at once, and notes
// the command a little after it was written).
TEST_F(RadioControl, SwitchesActOnlyFromTheirLevels) {
  // Each row sets the module's level, makes one call and names the level it must leave behind. A
  // row without a change expects -1 and an unchanged level.
  const struct {
    const char *name;
    int (*call)(signed char);
    int level;
    const char *change;  // null: nothing is sent
    int level_after;
  } cases[] = {
      {"hard off at 1", quorvel_disableRF_Hard_wRetry, 1, "AT+CFUN=0,0", 0},
      {"hard off at 0", quorvel_disableRF_Hard_wRetry, 0, nullptr, 0},
      {"hard off at 4", quorvel_disableRF_Hard_wRetry, 4, nullptr, 4},
      {"off at 1", quorvel_disableRF_wRetry, 1, "AT+CFUN=4,0", 4},
      {"off at 0", quorvel_disableRF_wRetry, 0, nullptr, 0},
      {"off at 4", quorvel_disableRF_wRetry, 4, nullptr, 4},
      {"on at 0", quorvel_enableRF_wRetry, 0, "AT+CFUN=1,0", 1},
      {"on at 4", quorvel_enableRF_wRetry, 4, "AT+CFUN=1,0", 1},
      {"on at 1", quorvel_enableRF_wRetry, 1, nullptr, 1},
      {"on at 5", quorvel_enableRF_wRetry, 5, nullptr, 5},
  };
  for (const auto &c : cases) {
    // The level is set directly in the model, without an AT command, and the records are cleared,
    // so that the list compared below holds only what this call sent.
    sim().model([&](modemsim::Model &m) { m.functionality = c.level; });
    sim().clear_records();
    const int result = c.call(0);
    // Taken before anything else is asked of the simulator, so that the interval checked below
    // ends with the call and is not stretched by the checks.
    const auto end = modemsim::Clock::now();
    const auto records = sim().records();
    EXPECT_EQ(sim().model_snapshot().functionality, c.level_after) << c.name;
    if (c.change == nullptr) {
      EXPECT_EQ(result, -1) << c.name;
      // The level was read but did not fit, so the query is the whole traffic.
      EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+CFUN?"}) << c.name;
      continue;
    }
    EXPECT_EQ(result, 0) << c.name;
    ASSERT_EQ(sim().commands(), (std::vector<std::string>{"AT+CFUN?", c.change})) << c.name;
    // Different openings show that the port was closed between the query and the change. The lock
    // must be held for both commands even so.
    EXPECT_NE(records[0].opening, records[1].opening) << c.name;
    EXPECT_TRUE(records[0].lock_held && records[1].lock_held) << c.name;
    // The 100 ms are the allowance for the command being noted late, which makes the measured
    // interval shorter than the real one.
    EXPECT_GE(ms_between(records[1].at, end), 1000 - 100) << c.name;
  }
  // A value of 1 means that the lock is free again after all the calls, the refused ones included.
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

// No level, no change: a failed query sends nothing more, and every retry
// asks again.
TEST_F(RadioControl, SwitchesNeedALevel) {
  // Three ways of having no level: a refusal, a level line without its number, and OK without the
  // line. With 2 retries each must produce three queries and no AT+CFUN=0,0.
  const Reply replies[] = {Reply().error(), Reply().line("+CFUN: ").ok(), Reply().ok()};
  for (const Reply &reply : replies) {
    sim().on("AT+CFUN?", reply);
    sim().clear_records();
    EXPECT_EQ(quorvel_disableRF_Hard_wRetry(2), -1);
    EXPECT_EQ(sim().commands(), (std::vector<std::string>(3, "AT+CFUN?")));
  }
}

// The hard off allows 50 s (51 slices) for the radio to switch.
TEST_F(RadioControl, ASlowRadioOffStillSucceeds) {
  // 40 s lies inside the 50 s allowance but far beyond the seven slices of
  // quorvel_disableRF_wRetry, so this fails if the two limits are ever merged.
  sim().model([](modemsim::Model &m) { m.functionality_delay_ms = 40000; });
  EXPECT_EQ(quorvel_disableRF_Hard_wRetry(0), 0);
  EXPECT_EQ(sim().model_snapshot().functionality, 0);
}

// The radio off allows the usual seven slices.
TEST_F(RadioControl, RadioOffGivesUpAfterItsLimit) {
  // Only the change is silenced; the level query before it is still answered by the model, so the
  // call does reach its wait.
  sim().on("AT+CFUN=4,0", Reply::silence());
  const auto start = modemsim::Clock::now();
  EXPECT_EQ(quorvel_disableRF_wRetry(0), -1);
  // The lower bound is the 1 s between writing and reading plus seven slices of 1 s each.
  EXPECT_GE(ms_between(start, modemsim::Clock::now()), 1000 + 7000);
}

// An answer is an answer for the radio switches and the power-down; the
// reboot and the configuration reset need OK.
TEST_F(RadioControl, ResetsAndTheirAnswers) {
  // The expected result is listed for both final codes, because a returned 0 does not mean the
  // same for each call: for two of these it says only that the module answered.
  const struct {
    int (*call)(signed char);
    const char *command;
    int with_ok;
    int with_error;
  } cases[] = {
      {quorvel_resetModem_wRetry, "AT+QPOWD", 0, 0},
      {quorvel_rebootModule_wRetry, "AT+CFUN=1,1", 0, -1},
      {quorvel_resetModemCfg_wRetry, "AT+QPRTPARA=3", 0, -1},
      {quorvel_enableRF_wRetry, "AT+CFUN=1,0", 0, 0},
  };
  for (const auto &c : cases) {
    // quorvel_enableRF_wRetry sends its command only from level 0 or 4. Its successful first call
    // leaves the level at 1, so the level is put back before the second call too; otherwise that
    // call would return -1 without sending anything.
    sim().model([](modemsim::Model &m) { m.functionality = 0; });
    sim().clear_records();
    EXPECT_EQ(c.call(0), c.with_ok) << c.command;
    // Counted by command, not compared as a list, since the radio switch also sends its AT+CFUN?
    // query.
    EXPECT_EQ(sim().count(c.command), 1) << c.command;

    sim().model([](modemsim::Model &m) { m.functionality = 0; });
    sim().on(c.command, Reply().error());
    EXPECT_EQ(c.call(0), c.with_error) << c.command << " with ERROR";
    // Drops the scripted ERROR so that the next row starts with the model's own answers.
    sim().clear_overrides();
  }
  const modemsim::Model model = sim().model_snapshot();
  // Each was requested twice but counted once: a scripted ERROR stands in for the model's
  // handling, so the refused request changes nothing in the model.
  EXPECT_EQ(model.power_downs, 1);
  EXPECT_EQ(model.reboots, 1);
}

TEST_F(RadioControl, ConfigurationResetRestoresTheNetworkSettings) {
  // Both settings are first moved away from what the reset restores, roaming to 2 and the scan
  // mode to 3. Without that the checks for 1 and 0 would pass even if the reset did nothing.
  EXPECT_EQ(quorvel_setRoaming_wRetry(2, 0), 0);
  EXPECT_EQ(quorvel_setLteConnection_wRetry(0), 0);
  EXPECT_EQ(quorvel_resetModemCfg_wRetry(0), 0);
  int status = 0;
  EXPECT_EQ(quorvel_getRoaming_wRetry(&status, 0), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(sim().model_snapshot().scan_mode, 0);
}

// ------------------------------------------------------ network selection --

TEST_F(RadioControl, RoamingService) {
  const unsigned before = quorvel_test_retry_pauses();
  // 0 and 3 are the neighbours of the accepted values 1 and 2. They are refused before any command
  // and without using up the 3 retries.
  EXPECT_EQ(quorvel_setRoaming_wRetry(0, 3), -1);
  EXPECT_EQ(quorvel_setRoaming_wRetry(3, 3), -1);
  EXPECT_TRUE(sim().commands().empty());
  EXPECT_EQ(quorvel_test_retry_pauses(), before);

  EXPECT_EQ(quorvel_setRoaming_wRetry(2, 0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QCFG=\"roamservice\",2,1"});
  int status = 0;
  EXPECT_EQ(quorvel_getRoaming_wRetry(&status, 0), 0);
  EXPECT_EQ(status, 2);

  // A valid value that the module refuses is still a failure, so the final code of this command is
  // examined.
  sim().on("AT+QCFG=\"roamservice\",1,1", Reply().error());
  EXPECT_EQ(quorvel_setRoaming_wRetry(1, 0), -1);
}

TEST_F(RadioControl, RoamingServiceWithoutItsValue) {
  // The parser's two failures seen through the export: a line without its value sets status to -1,
  // while an error reply leaves the 7 in place.
  int status = 7;
  sim().on("AT+QCFG=\"roamservice\"", Reply().line("+QCFG: \"roamservice\",").ok());
  EXPECT_EQ(quorvel_getRoaming_wRetry(&status, 0), -1);
  EXPECT_EQ(status, -1);

  status = 7;
  sim().on("AT+QCFG=\"roamservice\"", Reply().cme_error(3));
  EXPECT_EQ(quorvel_getRoaming_wRetry(&status, 0), -1);
  EXPECT_EQ(status, 7);

  Captured out;
  // The result is kept until the captured text has been read, and the message must appear once
  // although 3 retries were allowed.
  const int result = quorvel_getRoaming_wRetry(nullptr, 3);
  EXPECT_EQ(out.text(), "Error: Invalid status pointer (NULL)\n");
  EXPECT_EQ(result, -1);
  // The two queries are those made earlier in this test; the call with the null pointer added
  // none.
  EXPECT_EQ(sim().count("AT+QCFG=\"roamservice\""), 2);
}

// The scan mode and then the roaming service 1, on one opening of the port
// under one hold of the lock; the scan mode's answer is not examined.
TEST_F(RadioControl, ScanModeThenRoamingService) {
  const struct {
    // Types 0 and 4 send the same command, so both leave the model in mode 0.
    unsigned type;
    const char *scan_mode;
    int model_mode;
  } cases[] = {
      {0, "AT+QCFG=\"nwscanmode\",0,1", 0}, {1, "AT+QCFG=\"nwscanmode\",1,1", 1},
      {2, "AT+QCFG=\"nwscanmode\",2,1", 2}, {3, "AT+QCFG=\"nwscanmode\",3,1", 3},
      {4, "AT+QCFG=\"nwscanmode\",0,1", 0},
  };
  for (const auto &c : cases) {
    // Roaming service 2 differs from the 1 that is expected, so the second command must really
    // have reached the model. The start mode of 2 makes the change visible for every type but 2,
    // where the list of commands is the evidence.
    sim().model([](modemsim::Model &m) {
      m.roaming_service = 2;
      m.scan_mode = 2;
    });
    sim().clear_records();
    Captured out;
    const int result = quorvel_setConnectionModem_wRetry(c.type, 0);
    // rfind with position 0 is a test for the prefix: the call prints its buffer after this label,
    // and what follows the label is left open.
    EXPECT_EQ(out.text().rfind("lBuffer AT_QCFG_ROAM_SERVICE: ", 0), 0u) << c.type;
    EXPECT_EQ(result, 0) << c.type;
    const auto records = sim().records();
    ASSERT_EQ(sim().commands(),
              (std::vector<std::string>{c.scan_mode, "AT+QCFG=\"roamservice\",1,1"}));
    EXPECT_EQ(records[0].opening, records[1].opening);
    EXPECT_TRUE(records[1].lock_held);
    EXPECT_EQ(sim().model_snapshot().roaming_service, 1);
    EXPECT_EQ(sim().model_snapshot().scan_mode, c.model_mode);
  }

  // Swallows the label and buffer that the call prints, so that they do not end up in the test's
  // own output.
  const auto quietly = [] {
    Captured quiet;
    return quorvel_setConnectionModem_wRetry(1, 0);
  };
  // An ERROR for the scan mode does not stop the sequence and does not change the result. Silence
  // for the roaming service, the last command, makes the whole call fail.
  sim().on_prefix("AT+QCFG=\"nwscanmode\"", Reply().error());
  EXPECT_EQ(quietly(), 0);
  sim().on("AT+QCFG=\"roamservice\",1,1", Reply::silence());
  EXPECT_EQ(quietly(), -1);
}

// An invalid type is found before the lock and the port are involved, so the 3 retries cause no
// pause.
TEST_F(RadioControl, ScanModeAboveFourSendsNothing) {
  const unsigned before = quorvel_test_retry_pauses();
  EXPECT_EQ(quorvel_setConnectionModem_wRetry(5, 3), -1);
  EXPECT_TRUE(sim().commands().empty());
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), before);
}

TEST_F(RadioControl, BandMasksReachTheModule) {
  EXPECT_EQ(quorvel_setBrasilianBand_wRetry(FreqTechnology{0xD0, 0xD0, 0x79, 0x00, 0, 0}, 0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QCFG=\"band\",ED,800004B,0,1"});
  // The model has read the masks back out of the command, which shows that the hexadecimal text
  // means the same numbers to the receiver.
  const modemsim::Model model = sim().model_snapshot();
  EXPECT_EQ(model.gsm_wcdma_bands, 0xEDu);
  EXPECT_EQ(model.lte_bands, 0x800004Bull);

  // Any answer will do; no answer will not.
  sim().on_prefix("AT+QCFG=\"band\"", Reply().error());
  EXPECT_EQ(quorvel_setBrasilianBand_wRetry(FreqTechnology{}, 0), 0);
  // What counts is a final result code, not text: the line arrives but no OK or ERROR follows, and
  // the call returns -1.
  sim().on_prefix("AT+QCFG=\"band\"", Reply().line("+QCFG: \"band\""));
  EXPECT_EQ(quorvel_setBrasilianBand_wRetry(FreqTechnology{}, 0), -1);
}

TEST_F(RadioControl, FixedSettingsNeedOk) {
  const struct {
    int (*call)(signed char);
    const char *command;
  } cases[] = {
      {quorvel_setCopsHome_wRetry, "AT+COPS=0,1"},
      {quorvel_setLteConnection_wRetry, "AT+QCFG=\"nwscanmode\",3,1"},
      {quorvel_setAntennaDiversity_wRetry,
       "at+qnvfw=\"/nv/item_files/modem/lte/ML1/rx_tuning_chan\",00"},
  };
  // Starts the module unregistered and in another selection mode, so that the effect of
  // AT+COPS=0,1 can be seen at the end.
  sim().model([](modemsim::Model &m) {
    m.selection_mode = 2;
    m.registered = false;
  });
  for (const auto &c : cases) {
    sim().clear_records();
    EXPECT_EQ(c.call(0), 0) << c.command;
    EXPECT_EQ(sim().commands(), std::vector<std::string>{c.command});
    sim().on(c.command, Reply().error());
    EXPECT_EQ(c.call(0), -1) << c.command;
  }
  // These values come from the first, accepted call of each row; the scripted errors that followed
  // left the model as it was.
  const modemsim::Model model = sim().model_snapshot();
  EXPECT_EQ(model.selection_mode, 0);
  EXPECT_TRUE(model.registered);
  EXPECT_EQ(model.scan_mode, 3);
  EXPECT_EQ(model.nv_files.at("/nv/item_files/modem/lte/ML1/rx_tuning_chan"), "00");
}

TEST_F(RadioControl, OpenFailureMessages) {
  // Destroying the simulator takes the port away, so each call fails when it opens it.
  sim_.reset();  // the port is gone
  Captured out;
  const int off = quorvel_disableRF_wRetry(0);
  const int home = quorvel_setCopsHome_wRetry(0);
  int status = 7;
  const int roaming = quorvel_getRoaming_wRetry(&status, 0);
  const std::string text = out.text();
  EXPECT_EQ(off, -1);
  EXPECT_EQ(home, -1);
  EXPECT_EQ(roaming, -1);
  EXPECT_EQ(status, 7);
  // The messages have no line end and therefore run together. The roaming query has its own
  // wording, and its status keeps the 7.
  EXPECT_EQ(text, "Erro ao abrir a porta: " + port_path_ + "Erro ao abrir a porta: " + port_path_ +
                      "Error: Unable to open port: " + port_path_);
}

}  // namespace
}  // namespace quorvel::testing
