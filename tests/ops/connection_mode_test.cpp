// The connection mode export against the simulator and the stand-in host
// tool: the module traffic of each selection, and the preset parser.
#include "ops/connection_mode.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

TEST(HostPreset, FromTheToolsLine) {
  const struct {
    const char *line;
    int preset;
  } cases[] = {
      {"SYSTEM_CTRL=\"2\"\n", 2},
      {"SYSTEM_CTRL=2\n", 2},
      {"SYSTEM_CTRL=\"1\"", 1},
      {"SYSTEM_CTRL=258\n", 2},
      {"SYSTEM_CTRL=7\n", 0},
      {"SYSTEM_CTRL=-1\n", 0},
      {"SYSTEM_CTRL=\"1\n", 1},
      {"SYSTEM_CTRL= 1\n", 1},
      {"SYSTEM_CTRL=\"x\"2\n", -1},
      {"SYSTEM_CTRL\n", -1},
      {"SYSTEM_CTRL=\n", -1},
      {"SYSTEM_CTRL 2\n", -1},
      {"", -1},
      {"A=\"1\"=2\n", 1},
      {"SYSTEM_CTRL=2x\n", 2},
      {"SYSTEM_CTRL=\"-2\"\n", 0},
      {"SYSTEM_CTRL=2147483650\n", -1},  // beyond int: no number "%d" reads
  };
  for (const auto &c : cases)
    EXPECT_EQ(ops::parse_host_preset(c.line), c.preset) << c.line;
}

// The selection rules by themselves, for the cases that send nothing.
TEST(Selection, RefusedSelections) {
  const FreqTechnology refused[] = {
      {0xF0, 0xF0, 0xFF, 0x01, 0, 3},                                   // 4G only is not offered
      {0xF0, 0xF0, 0xFF, 0x01, 0, -1},                                  // nor anything out of range
      {0xF0, 0xF0, 0xFF, 0x01, 0, 5},  {0x00, 0xF0, 0xFF, 0x00, 0, 1},  // 2G only without 2G bands
      {0xF0, 0x00, 0xFF, 0x00, 0, 2},                                   // 3G only without 3G bands
  };
  for (FreqTechnology selection : refused) {
    EXPECT_EQ(ops::apply_selection(selection, 0), -1) << selection.SEARCH_MODE;
  }
}

// The band values are passed as text because the command is compared letter by letter: 0F and 00
// keep their leading zero, while no LTE band is a single 0.
std::string band(const char *gsm_wcdma, const char *lte) {
  return std::string("AT+QCFG=\"band\",") + gsm_wcdma + "," + lte + ",0,1";
}

std::string scan_mode(int mode) {
  return "AT+QCFG=\"nwscanmode\"," + std::to_string(mode) + ",1";
}

const std::string kRoaming = "AT+QCFG=\"roamservice\",1,1";

class ConnectionMode : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    store_ = dir_.file("flash_store");
    const char *path = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    path_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(QUORVEL_FLASH_DIR) + ":" + path_).c_str(), 1);
    setenv("FLASH_STORE", store_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    unsetenv("FLASH_STORE");
    ModemTest::TearDown();
  }

  // What "flash get SYSTEM_CTRL" prints (nothing when null).
  void host_prints(const char *line) {
    // Truncated so that a later call within one test replaces the earlier line; a null line leaves
    // an empty file. The stream closes when the function returns, so the text is in the file
    // before the export runs the tool.
    std::ofstream store(store_, std::ios::trunc);
    if (line != nullptr) store << line << "\n";
  }

  std::string store_;
  std::string path_;
};

struct TrafficCase {
  std::string name;
  FreqTechnology selection;
  const char *host_line;
  int result;
  std::vector<std::string> commands;
};
void PrintTo(const TrafficCase &c, std::ostream *out) {
  *out << c.name;
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second googletest base class.
class ConnectionModeTraffic : public ConnectionMode,
                              public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(ConnectionModeTraffic, ReachesTheModule) {
  const TrafficCase &c = GetParam();
  host_prints(c.host_line);
  Captured out, err(2);
  const int result = quorvel_setConnectionModeAndFrequency_wRetry(c.selection);
  out.text();
  err.text();
  EXPECT_EQ(result, c.result);
  // Where a second band command is expected, it takes back what only the first carried: 4F becomes
  // 0F (without 0x40), F4 becomes F0 (without 0x04) and the LTE value 8000000000 becomes 0.
  // Selections with nothing to take back, such as FF or 00, send three commands. Refused
  // selections and missing presets both expect an empty list, so only the result, -1 or -10, tells
  // them apart.
  EXPECT_EQ(sim().commands(), c.commands);
  for (const modemsim::Record &record : sim().records())
    EXPECT_TRUE(record.lock_held) << record.command;
}

// Band flag bytes 2G 3G 4G OPTIONS, FREQ_MODE (never read), SEARCH_MODE.
INSTANTIATE_TEST_SUITE_P(
    Ops, ConnectionModeTraffic,
    ::testing::Values(
        // The worked examples.
        TrafficCase{"AllFromPresetOne",
                    {0x00, 0x00, 0x00, 0x01, 2, 0},
                    "SYSTEM_CTRL=1",
                    0,
                    {band("ED", "800004B"), scan_mode(0), kRoaming}},
        TrafficCase{"TwoGFromPresetTwo",
                    {0x00, 0x00, 0x00, 0x01, 0, 1},
                    "SYSTEM_CTRL=2",
                    0,
                    {band("4F", "0"), scan_mode(1), kRoaming, band("0F", "0")}},
        TrafficCase{"AllDerivedToTwoG",
                    {0xF0, 0x00, 0x00, 0x00, 0, 0},
                    "SYSTEM_CTRL=0",
                    0,
                    {band("4F", "0"), scan_mode(1), kRoaming, band("0F", "0")}},
        TrafficCase{"ThreeAndFourG",
                    {0x00, 0xF0, 0xFF, 0x00, 0, 4},
                    "SYSTEM_CTRL=0",
                    0,
                    {band("F4", "80000DF"), scan_mode(0), kRoaming, band("F0", "80000DF")}},
        TrafficCase{"FourGOnlyRefused", {0xF0, 0xF0, 0xFF, 0x01, 0, 3}, "SYSTEM_CTRL=1", -1, {}},
        // The host's two line forms and its numbers.
        TrafficCase{"QuotedValue",
                    {0x00, 0x00, 0x00, 0x01, 0, 0},
                    "SYSTEM_CTRL=\"2\"",
                    0,
                    {band("FF", "80000DF"), scan_mode(0), kRoaming}},
        TrafficCase{"LowEightBits",
                    {0x00, 0x00, 0x00, 0x01, 0, 0},
                    "SYSTEM_CTRL=258",
                    0,
                    {band("FF", "80000DF"), scan_mode(0), kRoaming}},
        TrafficCase{"NoSuchPreset",
                    {0x00, 0x00, 0x00, 0x01, 0, 0},
                    "SYSTEM_CTRL=7",
                    0,
                    {band("FF", "80000D7"), scan_mode(0), kRoaming}},
        TrafficCase{"NegativePreset",
                    {0x00, 0x00, 0x00, 0x01, 0, 0},
                    "SYSTEM_CTRL=-1",
                    0,
                    {band("FF", "80000D7"), scan_mode(0), kRoaming}},
        TrafficCase{"NoNumber", {0x00, 0x00, 0x00, 0x01, 0, 0}, "SYSTEM_CTRL", -10, {}},
        TrafficCase{"NothingPrinted", {0x00, 0x00, 0x00, 0x01, 0, 0}, nullptr, -10, {}},
        // The extra LTE band goes with the first band command only.
        TrafficCase{"ExtraLteBandFirstOnly",
                    {0xF0, 0x00, 0x00, 0x81, 0, 1},
                    "SYSTEM_CTRL=0",
                    0,
                    {band("4F", "8000000000"), scan_mode(1), kRoaming, band("0F", "0")}},
        TrafficCase{"NoBandsDerivedToTwoG",
                    {0x00, 0x00, 0x00, 0x00, 0, 0},
                    "SYSTEM_CTRL=0",
                    0,
                    {band("00", "0"), scan_mode(1), kRoaming}},
        TrafficCase{"ThreeGOnlyKeepsTheFourGBytes",
                    {0xF0, 0x00, 0x20, 0x01, 0, 2},
                    "SYSTEM_CTRL=1",
                    0,
                    {band("E4", "8000000"), scan_mode(2), kRoaming, band("E0", "8000000")}},
        TrafficCase{"ThreeAndFourGNarrowedToFourG",
                    {0x00, 0x00, 0xFF, 0x00, 0, 4},
                    "SYSTEM_CTRL=0",
                    0,
                    {band("00", "80000DF"), scan_mode(3), kRoaming}},
        TrafficCase{
            "TwoGWithoutBandsRefused", {0x00, 0xF0, 0xFF, 0x00, 0, 1}, "SYSTEM_CTRL=0", -1, {}},
        TrafficCase{
            "NegativeModeRefused", {0xF0, 0xF0, 0xFF, 0x00, 0, -1}, "SYSTEM_CTRL=0", -1, {}}),
    [](const ::testing::TestParamInfo<TrafficCase> &info) { return info.param.name; });

TEST_F(ConnectionMode, HostToolWarnings) {
  const auto warnings = [this](const char *line) {
    host_prints(line);
    Captured err(2);
    // The result is taken before the text, so the capture covers the whole call; a new capture for
    // each line keeps one call's warnings out of the next.
    const int result =
        quorvel_setConnectionModeAndFrequency_wRetry(FreqTechnology{0, 0, 0, 1, 0, 0});
    return std::make_pair(result, err.text());
  };
  const auto [nothing, nothing_warnings] = warnings(nullptr);
  EXPECT_EQ(nothing, -10);
  EXPECT_NE(nothing_warnings.find("fgets(flash get SYSTEM_CTRL) failed\n"), std::string::npos);

  // A line without a number is no preset, and no warning.
  const auto [no_number, no_number_warnings] = warnings("SYSTEM_CTRL");
  EXPECT_EQ(no_number, -10);
  EXPECT_EQ(no_number_warnings, "");
}

// Every setting is tried once, whatever the others gave; the second band
// command's result replaces the first's.
TEST_F(ConnectionMode, SettingsThatFail) {
  host_prints("SYSTEM_CTRL=0");
  const auto run = [] {
    Captured quiet;  // the roaming service's answer
    return quorvel_setConnectionModeAndFrequency_wRetry(FreqTechnology{0xF0, 0, 0, 0, 0, 1});
  };
  // After a command left without an answer the module is made to echo
  // first, in case it answers that command late.
  sim().once(band("4F", "0"), Reply::silence());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{band("4F", "0"), "ATE1", scan_mode(1),
                                                        kRoaming, band("0F", "0")}));

  sim().clear_records();
  sim().once(kRoaming, Reply::silence());
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{band("4F", "0"), scan_mode(1), kRoaming,
                                                        "ATE1", band("0F", "0")}));
}

}  // namespace
}  // namespace quorvel::testing
