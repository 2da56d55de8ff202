// Rows of the radio control and network selection operations. The radio
// switches are answered at the level they act from, so that each can be
// repeated; each waits 1 s between writing its change and reading. The blind
// search adds 7 s of pauses to its two switches, and its scan is answered
// at once.
#include <stdlib.h>

#include <string>

#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

constexpr double kSwitchPause = 1000;
// 7000 ms of the search's own pauses plus 2 * 1000 ms for its switches, 9000 ms in all. The first
// four terms are the pause_ms values written out in the startSearchERBs row, so a pause changed
// there must be changed here too.
constexpr double kSearchPauses = 2000 + 2000 + 2000 + 1000 + 2 * kSwitchPause;

// Pins the reply to AT+CFUN? at one level, whatever level was written before. With at_level(1)
// each read gives "+CFUN: 1" and OK, so a row that switches the radio off finds it on again in its
// next round.
std::function<void(modemsim::Simulator &)> at_level(int level) {
  return [level](modemsim::Simulator &sim) {
    sim.on("AT+CFUN?", modemsim::Reply().line("+CFUN: " + std::to_string(level)).ok());
  };
}

// The stand-in host tool, first on PATH, prints preset 1.
void host_preset(modemsim::Simulator &) {
  // getenv gives null when PATH is unset, and a std::string must not be built from null, hence the
  // empty text below.
  const char *path = getenv("PATH");
  // The new value is put together in full before setenv runs, so replacing the variable that
  // `path` points into does no harm. The 1 overwrites the present value.
  setenv("PATH", (std::string(QUORVEL_FLASH_DIR) + ":" + (path ? path : "")).c_str(), 1);
  setenv("FLASH_STORE", QUORVEL_BENCH_FLASH_STORE, 1);
}

// Sets the model's level instead of pinning the reply as at_level does: the search reads AT+CFUN?
// twice, before switching to 0 and before switching to 1, and a pinned reply would answer both
// reads alike.
void quick_scan(modemsim::Simulator &sim) {
  sim.model([](modemsim::Model &m) {
    m.functionality = 1;
    m.scan_silence_ms = 0;
  });
}

// A step that closes and opens the port again before it writes. Plain braces in a row leave
// reopen_before at its default.
FloorStep reopened(std::string command, Bytes bytes = Bytes::one_at_a_time, double pause_ms = 0) {
  return {.write = std::move(command), .bytes = bytes, .reopen_before = true, .pause_ms = pause_ms};
}

// A switch's change, after its pause.
FloorStep switched(std::string command) {
  // The byte mode is the default one, spelled out only to reach the pause argument behind it.
  return reopened(std::move(command), Bytes::one_at_a_time, kSwitchPause);
}

const Registrar kRows({
    {"disableRF_Hard",
     at_level(1),
     {{"AT+CFUN?"}, switched("AT+CFUN=0,0")},
     kSwitchPause,
     [] { return quorvel_disableRF_Hard_wRetry(0) == 0; }},
    {"disableRF",
     at_level(1),
     {{"AT+CFUN?"}, switched("AT+CFUN=4,0")},
     kSwitchPause,
     [] { return quorvel_disableRF_wRetry(0) == 0; }},
    {"enableRF",
     at_level(0),
     {{"AT+CFUN?"}, switched("AT+CFUN=1,0")},
     kSwitchPause,
     [] { return quorvel_enableRF_wRetry(0) == 0; }},
    {"resetModem", {}, {{"AT+QPOWD"}}, 0, [] { return quorvel_resetModem_wRetry(0) == 0; }},
    {"rebootModule", {}, {{"AT+CFUN=1,1"}}, 0, [] { return quorvel_rebootModule_wRetry(0) == 0; }},
    {"resetModemCfg",
     {},
     {{"AT+QPRTPARA=3"}},
     0,
     [] { return quorvel_resetModemCfg_wRetry(0) == 0; }},
    {"setRoaming",
     {},
     {{"AT+QCFG=\"roamservice\",2,1"}},
     0,
     [] { return quorvel_setRoaming_wRetry(2, 0) == 0; }},
    {"getRoaming",
     {},
     {{"AT+QCFG=\"roamservice\""}},
     0,
     [] {
       int status = 0;
       return quorvel_getRoaming_wRetry(&status, 0) == 0;
     }},
    {"setConnectionModem",
     {},
     {{"AT+QCFG=\"nwscanmode\",1,1"}, {"AT+QCFG=\"roamservice\",1,1"}},
     0,
     [] { return quorvel_setConnectionModem_wRetry(1, 0) == 0; }},
    {"setBrasilianBand",
     {},
     {{"AT+QCFG=\"band\",FF,80000D7,0,1"}},
     0,
     [] {
       return quorvel_setBrasilianBand_wRetry(FreqTechnology{0xF0, 0xF0, 0xF7, 0, 0, 0}, 0) == 0;
     }},
    {"setCopsHome", {}, {{"AT+COPS=0,1"}}, 0, [] { return quorvel_setCopsHome_wRetry(0) == 0; }},
    {"setLteConnection",
     {},
     {{"AT+QCFG=\"nwscanmode\",3,1"}},
     0,
     [] { return quorvel_setLteConnection_wRetry(0) == 0; }},
    {"setAntennaDiversity",
     {},
     {{"at+qnvfw=\"/nv/item_files/modem/lte/ML1/rx_tuning_chan\",00"}},
     0,
     [] { return quorvel_setAntennaDiversity_wRetry(0) == 0; }},
    {"setConnectionModeAndFrequency",
     host_preset,
     {{.write = "AT+QCFG=\"band\",ED,800004B,0,1", .host_command_before = "flash get SYSTEM_CTRL"},
      reopened("AT+QCFG=\"nwscanmode\",0,1"),
      {"AT+QCFG=\"roamservice\",1,1"}},
     0,
     [] {
       return quorvel_setConnectionModeAndFrequency_wRetry(FreqTechnology{0, 0, 0, 1, 0, 0}) == 0;
     }},
    {"startSearchERBs",
     quick_scan,
     {{"AT+CFUN?"},
      switched("AT+CFUN=0,0"),
      reopened("AT+CFUN?", Bytes::one_at_a_time, 2000),
      switched("AT+CFUN=1,0"),
      reopened("AT+QCFG=\"DBGCTL\",0", Bytes::one_at_a_time, 2000),
      reopened("AT+COPS=2", Bytes::one_at_a_time, 2000),
      reopened("AT+QCOPS=7,0", Bytes::as_they_come, 1000),
      reopened("AT+COPS=0"),
      reopened("AT+QCFG=\"DBGCTL\",1")},
     kSearchPauses,
     [] {
       BlindSearchResults results{};
       // The selection travels in the same record that receives the results, so it has to be set
       // after the record is zeroed and before the call.
       results.freq_technology = FreqTechnology{0, 0, 0, 1, 0, 0};
       return quorvel_startSearchERBs_wRetry(nullptr, &results, 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
