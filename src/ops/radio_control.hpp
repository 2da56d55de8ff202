// Pure helpers of the radio control and network selection operations: the
// functionality level and the roaming service in their replies, the scan
// mode command of a technology selector, and the band masks of the band
// setter with its command.
#pragma once

#include <cstdint>

#include "quorvel.h"

namespace quorvel::ops {

// The functionality level in a reply to "AT+CFUN?":
//   "AT+CFUN?\n\n\n+CFUN: 1\n\n\n\nOK\n\n"  ->  1
// -1 when the reply has no "+CFUN:" or no number after it.
int parse_cfun_level(const char *reply);

// The roaming service in a reply to "AT+QCFG=\"roamservice\"":
//   "AT+QCFG=\"roamservice\"\n\n\n+QCFG: \"roamservice\",2\n\n\n\nOK\n\n"  ->  2
// 0 with *status set; -1 with *status = -1 when the line has no number;
// -1 with *status untouched when the reply has no such line.
int parse_roaming_service(const char *reply, int *status);

// The scan mode command of a technology selector (0 all, 1 2G only, 2 3G
// only, 3 4G only, 4 3G and 4G, which the module has no mode for and gets
// all); null above 4.
const char *scan_mode_command(unsigned int type);

// The module's two band masks: 8 bits for GSM and WCDMA, 64 for LTE.
struct BandMasks {
  std::uint8_t gsm_wcdma = 0;
  std::uint64_t lte = 0;
};

// The masks that the four flag bytes select, bit by bit; FREQ_MODE and
// SEARCH_MODE are not looked at.
BandMasks band_masks(const FreqTechnology &bands);

// The band command: "AT+QCFG=\"band\",<GW>,<LTE>,0,1", the GSM/WCDMA mask as
// two upper-case hexadecimal digits and the LTE mask in upper-case
// hexadecimal without leading zeros:
//   F0 F0 F7 00  ->  AT+QCFG="band",FF,80000D7,0,1
inline constexpr int kBandCommandSize = 100;
void band_command(const FreqTechnology &bands, char (&command)[kBandCommandSize]);

}  // namespace quorvel::ops
