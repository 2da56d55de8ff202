// The connection mode: the band preset in the host tool's line, and the
// selection applied to any record a caller can pass.
#include "ops/connection_mode.hpp"
#include "fuzz.hpp"
#include "quorvel.h"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text line(data, size);
  const int preset = ops::parse_host_preset(line.c_str());
  require(preset >= -1 && preset <= 2);

  if (size >= sizeof(FreqTechnology)) {
    FreqTechnology selection;
    std::memcpy(&selection, data, sizeof selection);
    ops::apply_selection(selection, preset < 0 ? 0 : preset);
    ops::set_temporary_band(selection);
  }
  return 0;
}
