// Radio control and network selection: the radio switches over the
// functionality levels of "AT+CFUN", the module's reset, reboot and
// configuration reset, and how the module looks for a network (roaming
// service, scan mode, band masks, automatic operator selection, LTE only,
// the LTE receiver's NV item).
//
// The radio switches are guarded: each asks the module for its level in a
// transaction of its own and sends the change, in a second one, only from a
// level at which the change makes sense. Another caller may change the level
// in between; the switch goes by the level it read.
#include "ops/radio_control.hpp"

#include <cstdio>
#include <iterator>

#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

// A radio switch: the levels it acts at and the change it sends. The module
// answers a change only once the radio has switched: the reply is read after
// a pause of 1 s, and the hard off and the on allow it 50 s (51 slices).
struct RadioSwitch {
  int from[2];  // the allowed levels (a switch with one lists it twice)
  const char *command;
  Read read;
};

// Functionality levels of 3GPP TS 27.007 +CFUN.
constexpr int kMinimum = 0;  // radio and SIM off
constexpr int kFull = 1;
constexpr int kRadioOff = 4;  // transmit and receive circuits off

// clang-format off
constexpr RadioSwitch kHardOff{{kFull, kFull},         "AT+CFUN=0,0", read_lines(50000).after_pause(1000)};
constexpr RadioSwitch kOff    {{kFull, kFull},         "AT+CFUN=4,0", read_reply().after_pause(1000)};
constexpr RadioSwitch kOn     {{kMinimum, kRadioOff},  "AT+CFUN=1,0", read_lines(50000).after_pause(1000)};

// The reset operations: one command each, no level asked. "AT+QPOWD" counts
// as done once answered, whatever the answer; the other two need "OK".
constexpr Setting kPowerDown  {"AT+QPOWD",      255, Success::completed};
constexpr Setting kReboot     {"AT+CFUN=1,1",   500, Success::ok};
constexpr Setting kFactoryCfg {"AT+QPRTPARA=3", 500, Success::ok};

// Network selection settings that are one fixed command.
constexpr Setting kCopsHome   {"AT+COPS=0,1",                500, Success::ok};
constexpr Setting kLteOnly    {"AT+QCFG=\"nwscanmode\",3,1", 500, Success::ok};
constexpr Setting kAntenna    {"at+qnvfw=\"/nv/item_files/modem/lte/ML1/rx_tuning_chan\",00",
                               500, Success::ok};
// clang-format on

// The level of 3GPP +CFUN, asked in a transaction of its own: 0 or more,
// or -1 when the module did not tell.
int query_cfun_level() {
  const auto reply = transact<255>("AT+CFUN?", read_reply());
  if (!reply.completed()) return -1;
  return parse_cfun_level(reply.text);
}

int switch_radio(const RadioSwitch &change) {
  const int level = query_cfun_level();
  if (level < 0 || (level != change.from[0] && level != change.from[1])) return -1;
  // The reply is not examined: an "ERROR" is an answer too.
  return transact<255>(change.command, change.read).completed() ? 0 : -1;
}

// One bit of a flag byte and the mask bit it selects.
struct BandBit {
  std::uint8_t FreqTechnology::*byte;
  std::uint8_t flag;
  bool lte;  // the LTE mask; else the GSM/WCDMA mask
  std::uint64_t selects;
};

constexpr std::uint64_t lte_band(int bit) {
  return std::uint64_t{1} << bit;
}

// clang-format off
constexpr BandBit kBandBits[] = {
    {&FreqTechnology::BANDS_2G, 0x80, false, 0x04},
    {&FreqTechnology::BANDS_2G, 0x40, false, 0x01},
    {&FreqTechnology::BANDS_2G, 0x20, false, 0x02},
    {&FreqTechnology::BANDS_2G, 0x10, false, 0x08},
    {&FreqTechnology::BANDS_3G, 0x80, false, 0x40},
    {&FreqTechnology::BANDS_3G, 0x40, false, 0x80},
    {&FreqTechnology::BANDS_3G, 0x20, false, 0x10},
    {&FreqTechnology::BANDS_3G, 0x10, false, 0x20},
    {&FreqTechnology::BANDS_4G, 0x80, true,  lte_band(2)},
    {&FreqTechnology::BANDS_4G, 0x40, true,  lte_band(6)},
    {&FreqTechnology::BANDS_4G, 0x20, true,  lte_band(27)},
    {&FreqTechnology::BANDS_4G, 0x10, true,  lte_band(0)},
    {&FreqTechnology::BANDS_4G, 0x08, true,  lte_band(3)},
    {&FreqTechnology::BANDS_4G, 0x04, true,  lte_band(4)},
    {&FreqTechnology::BANDS_4G, 0x02, true,  lte_band(7)},
    {&FreqTechnology::BANDS_4G, 0x01, true,  lte_band(1)},
    {&FreqTechnology::OPTIONS,  0x80, true,  lte_band(39)},
};

// The scan modes of "AT+QCFG=\"nwscanmode\"" by technology selector: the
// module has no mode for 3G and 4G together, which gets all technologies.
constexpr const char *kScanModes[] = {
    "AT+QCFG=\"nwscanmode\",0,1",  // 0 all
    "AT+QCFG=\"nwscanmode\",1,1",  // 1 2G only
    "AT+QCFG=\"nwscanmode\",2,1",  // 2 3G only
    "AT+QCFG=\"nwscanmode\",3,1",  // 3 4G only
    "AT+QCFG=\"nwscanmode\",0,1",  // 4 3G and 4G
};
// clang-format on

}  // namespace

// ----------------------------------------------------------------- parsers --

int parse_cfun_level(const char *reply) {
  int level = -1;
  if (!read_number(reply, {"+CFUN:"}, &level) || level < 0) return -1;
  return level;
}

int parse_roaming_service(const char *reply, int *status) {
  return parse_setting_value(reply, {"+QCFG: \"roamservice\","}, status);
}

const char *scan_mode_command(unsigned int type) {
  return type < std::size(kScanModes) ? kScanModes[type] : nullptr;
}

BandMasks band_masks(const FreqTechnology &bands) {
  BandMasks masks;
  for (const BandBit &bit : kBandBits) {
    if ((bands.*bit.byte & bit.flag) == 0) continue;
    if (bit.lte) {
      masks.lte |= bit.selects;
    } else {
      masks.gsm_wcdma |= static_cast<std::uint8_t>(bit.selects);
    }
  }
  return masks;
}

void band_command(const FreqTechnology &bands, char (&command)[kBandCommandSize]) {
  const BandMasks masks = band_masks(bands);
  std::snprintf(command, sizeof command, "AT+QCFG=\"band\",%02X,%llX,0,1",
                static_cast<unsigned>(masks.gsm_wcdma), static_cast<unsigned long long>(masks.lte));
}

// ------------------------------------------------------------ radio switches --

int disableRF_Hard() {
  return switch_radio(kHardOff);
}

int disableRF() {
  return switch_radio(kOff);
}

int enableRF() {
  return switch_radio(kOn);
}

int resetModem() {
  return apply(kPowerDown);
}

int rebootModule() {
  return apply(kReboot);
}

int resetModemCfg() {
  return apply(kFactoryCfg);
}

// -------------------------------------------------------- network selection --

int setRoaming(unsigned int mode) {
  if (mode != 1 && mode != 2) return refuse();
  char command[40] = {};
  std::snprintf(command, sizeof command, "AT+QCFG=\"roamservice\",%u,1", mode);
  return transact<500>(command, read_reply()).is_ok() ? 0 : -1;
}

int getRoaming(int *status) {
  if (status == nullptr) return refuse("Error: Invalid status pointer (NULL)");
  const auto reply = transact<255>("AT+QCFG=\"roamservice\"", read_reply(), PortNotice::english);
  if (!reply.completed()) return -1;
  return parse_roaming_service(reply.text, status);
}

int setConnectionModem(unsigned int type) {
  // A selector the module has no mode for is refused before the lock.
  const char *scan_mode = scan_mode_command(type);
  if (scan_mode == nullptr) return refuse();

  // Both commands in one hold of the lock, on the same port. The scan mode's
  // answer is not looked at; the roaming service is always set back to 1.
  Session session;
  if (!session.is_open()) return -1;
  if (!session.exchange<100>(scan_mode, read_reply()).written()) return -1;
  const auto roaming = session.exchange<100>("AT+QCFG=\"roamservice\",1,1", read_reply());
  std::printf("lBuffer AT_QCFG_ROAM_SERVICE: %s \n", roaming.text);
  return roaming.completed() ? 0 : -1;
}

int setBrasilianBand(FreqTechnology freq_technology) {
  char command[kBandCommandSize] = {};
  band_command(freq_technology, command);
  // Any answer will do: the reply is not examined.
  return transact<kBandCommandSize>(command, read_reply()).completed() ? 0 : -1;
}

int setCopsHome() {
  return apply(kCopsHome);
}

int setLteConnection() {
  return apply(kLteOnly);
}

int setAntennaDiversity() {
  return apply(kAntenna);
}

}  // namespace quorvel::ops
