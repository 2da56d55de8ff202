// Pure steps of the connection mode export: the band preset in the host
// tool's output line, the technology selection applied to the caller's
// record, and the temporary band that keeps a technology from being left
// without bands while the scan mode changes.
#pragma once

#include "quorvel.h"

namespace quorvel::ops {

// The band preset number (0 to 2) in one line of "flash get SYSTEM_CTRL",
// which prints the value quoted or after an '=':
//   "SYSTEM_CTRL=\"2\"\n"  ->  2        "SYSTEM_CTRL=258\n"  ->  2 (low 8 bits)
//   "SYSTEM_CTRL=7\n"      ->  0 (no such preset)
// -1 when the line has no number where the value belongs, or one beyond the
// range of int.
int parse_host_preset(const char *line);

// The band flag bytes of a preset.
struct BandPreset {
  unsigned char bands_2g, bands_3g, bands_4g;
};
BandPreset band_preset(int preset);

// Applies the technology selection (SEARCH_MODE 0 all, 1 2G, 2 3G, 4 3G and
// 4G) to `selection`: with the preset flag (OPTIONS 0x01) the selected
// technologies take their bands from `preset`; without it, the caller's
// bands are checked and SEARCH_MODE may be narrowed to the one technology
// that has bands. The technologies outside the selection lose their bands.
// 0, or -1 when the selection is refused (SEARCH_MODE 3 or out of range, or
// a single technology without bands).
int apply_selection(FreqTechnology &selection, int preset);

// Which band byte holds a temporary band.
enum class TemporaryBand { none, bands_2g, bands_3g };

// When one of 2G and 3G has bands and the other none, the other gets one
// band (0x80) for the first band command: that command never leaves 2G or
// 3G without a band while the other has some. A second band command, after
// the scan mode has been set, clears it again.
TemporaryBand set_temporary_band(FreqTechnology &selection);

}  // namespace quorvel::ops
