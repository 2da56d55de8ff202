// Connection mode and frequency from the host configuration: the host's
// band preset, read through its configuration tool, applied with the
// caller's technology selection through the band setter and the scan-mode
// setter.
//
// There is no lock around the sequence: the host tool runs without the
// modem lock, and each setter takes and releases it by itself.
#include "ops/connection_mode.hpp"

#include <err.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

constexpr unsigned char kPresetFlag = 0x01;  // OPTIONS: bands from the host's preset
constexpr unsigned char kTemporaryBand = 0x80;

// clang-format off
constexpr BandPreset kPresets[] = {
    {0xF0, 0xF0, 0xF7},  // 0
    {0xD0, 0xD0, 0x79},  // 1
    {0xF0, 0xF0, 0xFF},  // 2
};
// clang-format on

// The host's preset number, 0 to 2, or -1 when the tool could not be run,
// printed nothing or printed no number.
int read_host_preset() {
  constexpr char command[] = "flash get SYSTEM_CTRL";
  std::FILE *tool = popen(command, "r");
  if (tool == nullptr) {
    warnx("popen(%s) failed", command);
    return -1;
  }
  char line[64] = {};
  bool got = false;
  for (int attempt = 0; attempt < 4 && !got; ++attempt) {
    got = std::fgets(line, sizeof line, tool) != nullptr;
    if (!got) std::clearerr(tool);
  }
  pclose(tool);
  if (!got) {
    warnx("fgets(%s) failed", command);
    return -1;
  }
  return parse_host_preset(line);
}

}  // namespace

int parse_host_preset(const char *line) {
  // SYSTEM_CTRL="2" or SYSTEM_CTRL=2: the text after the first quote up to
  // the next, or else the text after the first '='.
  const char *start = nullptr;
  std::size_t length = 0;
  if (const char *quote = std::strchr(line, '"'); quote != nullptr) {
    start = quote + 1;
    const char *end = std::strchr(start, '"');
    length = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
  } else if (const char *equals = std::strchr(line, '='); equals != nullptr) {
    start = equals + 1;
    length = std::strlen(start);
  } else {
    return -1;
  }
  std::string_view value(start, std::min<std::size_t>(length, 31));

  // A decimal number as "%d" reads it: white space, a sign and the digits
  // after it, whatever follows them ("2x" is 2), in the range of int.
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
    value.remove_prefix(1);
  std::size_t end = starts_with(value, '-') || starts_with(value, '+') ? 1 : 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9')
    ++end;
  int number = 0;
  if (!Fields(slice(value, 0, end)).number(number)) return -1;
  const unsigned preset = static_cast<unsigned>(number) & 0xFF;
  return preset < std::size(kPresets) ? static_cast<int>(preset) : 0;
}

BandPreset band_preset(int preset) {
  return kPresets[preset >= 0 && preset < static_cast<int>(std::size(kPresets)) ? preset : 0];
}

int apply_selection(FreqTechnology &s, int preset) {
  const BandPreset bands = band_preset(preset);
  const bool from_preset = (s.OPTIONS & kPresetFlag) != 0;
  switch (s.SEARCH_MODE) {
    case 1:  // 2G only
      if (from_preset) {
        s.BANDS_2G = bands.bands_2g;
      } else if (s.BANDS_2G == 0) {
        return -1;
      }
      s.BANDS_3G = 0;
      return 0;
    case 2:  // 3G only
      if (from_preset) {
        s.BANDS_3G = bands.bands_3g;
      } else if (s.BANDS_3G == 0) {
        return -1;
      }
      s.BANDS_2G = 0;
      return 0;
    case 4:  // 3G and 4G, or the one of them that has bands
      if (from_preset) {
        s.BANDS_4G = bands.bands_4g;
        s.BANDS_3G = bands.bands_3g;
      } else if (s.BANDS_3G == 0) {
        s.SEARCH_MODE = 3;
      } else if (s.BANDS_4G == 0) {
        s.SEARCH_MODE = 2;
      }
      s.BANDS_2G = 0;
      return 0;
    case 0:  // all, or the one technology that has bands
      if (from_preset) {
        s.BANDS_4G = bands.bands_4g;
        s.BANDS_3G = bands.bands_3g;
        s.BANDS_2G = bands.bands_2g;
      } else if (s.BANDS_3G == 0 && s.BANDS_4G == 0) {
        s.SEARCH_MODE = 1;
      } else if (s.BANDS_2G == 0 && s.BANDS_4G == 0) {
        s.SEARCH_MODE = 2;
      } else if (s.BANDS_2G == 0 && s.BANDS_3G == 0) {
        s.SEARCH_MODE = 3;
      }
      return 0;
    default:  // 3 (4G only) is not offered here; nor is anything else
      return -1;
  }
}

TemporaryBand set_temporary_band(FreqTechnology &s) {
  if (s.BANDS_3G == 0 && s.BANDS_2G != 0) {
    s.BANDS_3G = kTemporaryBand;
    return TemporaryBand::bands_3g;
  }
  if (s.BANDS_2G == 0 && s.BANDS_3G != 0) {
    s.BANDS_2G = kTemporaryBand;
    return TemporaryBand::bands_2g;
  }
  return TemporaryBand::none;
}

int setConnectionModeAndFrequency(FreqTechnology freq_technology, const ModeSetters &setters) {
  const int preset = read_host_preset();
  if (preset < 0) return -10;
  FreqTechnology &s = freq_technology;
  s.FREQ_MODE = preset;
  if (apply_selection(s, preset) != 0) return -1;

  // An empty slot counts as a call that failed.
  const TemporaryBand temporary = set_temporary_band(s);
  int bands = setters.band != nullptr ? setters.band(s) : -1;
  s.OPTIONS &= kPresetFlag;  // the extra LTE band goes with the first band command only
  const int scan_mode =
      setters.scan_mode != nullptr ? setters.scan_mode(static_cast<unsigned>(s.SEARCH_MODE)) : -1;
  if (temporary != TemporaryBand::none) {
    (temporary == TemporaryBand::bands_2g ? s.BANDS_2G : s.BANDS_3G) = 0;
    if (setters.band != nullptr) bands = setters.band(s);
  }
  return bands < 0 || scan_mode < 0 ? -1 : 0;
}

}  // namespace quorvel::ops
