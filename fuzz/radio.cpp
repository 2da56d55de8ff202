// The radio family's parsers: the serving-cell report and what is read from
// it, the signal, context and technology lines, the module's health.
#include "ops/radio.hpp"
#include "fuzz.hpp"
#include "quorvel.h"

namespace ops = quorvel::ops;
using quorvel::fuzz::Out;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const char *reply = input.c_str();

  ServingCellInfo info;
  ops::CellWords carried = 0;
  ops::parse_serving_cell(reply, &info, &carried);
  ops::parse_cell_state(reply, &info);

  int a = 0, b = 0, c = 0;
  ops::parse_3g_level(reply, &a);
  ops::parse_signal_quality(reply, &a, &b);
  ops::parse_context_state(reply, &a);
  ops::parse_temperatures(reply, &a, &b, &c);
  float voltage = 0;
  ops::parse_voltage(reply, &voltage);

  Out<QUORVEL_TECHNOLOGY_SIZE> rat;
  if (ops::parse_technology(reply, rat.get()) == 0) require(rat.terminated());
  Out<QUORVEL_ACCESS_TECHNOLOGY_SIZE> access;
  ops::parse_access_technology(reply, access.get());
  require(access.terminated());

  ops::BandReport report;
  ops::parse_band_report(reply, &report);

  // The channel tables, at every channel number the input can name.
  if (size >= 4) {
    int channel = 0;
    std::memcpy(&channel, data, sizeof channel);
    ops::lte_carrier(channel);
    ops::wcdma_carrier(channel);
    ops::gsm_carrier(channel, channel & 1);
  }
  return 0;
}
