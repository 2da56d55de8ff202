// The radio control family: the functionality level and roaming replies,
// and the band command built from the caller's flag bytes.
#include "ops/radio_control.hpp"
#include "fuzz.hpp"
#include "quorvel.h"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  ops::parse_cfun_level(input.c_str());
  int status = 0;
  ops::parse_roaming_service(input.c_str(), &status);

  if (size >= sizeof(FreqTechnology)) {
    FreqTechnology bands;
    std::memcpy(&bands, data, sizeof bands);
    char command[ops::kBandCommandSize];
    ops::band_command(bands, command);
    require(std::memchr(command, '\0', sizeof command) != nullptr);
    ops::scan_mode_command(static_cast<unsigned>(bands.SEARCH_MODE));
  }
  return 0;
}
