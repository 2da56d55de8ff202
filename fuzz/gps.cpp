// The GPS family's parsers: the fix line, its coordinates and its time.
#include "ops/gps.hpp"
#include "fuzz.hpp"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  ops::Fix fix;
  ops::parse_fix(input.view(), fix);
  for (const char *field : {fix.utc, fix.latitude, fix.longitude, fix.date}) {
    require(std::memchr(field, '\0', ops::Fix::kFieldSize) != nullptr);
  }

  double degrees = 0;
  ops::parse_latitude(fix.latitude, degrees);
  ops::parse_longitude(fix.longitude, degrees);
  GpsTime time{};
  ops::parse_fix_time(fix.utc, fix.date, time);

  // The field parsers on the raw input as well: the fix line's own checks
  // must not be what keeps them safe.
  const std::string_view raw = input.bytes();
  ops::parse_latitude(raw, degrees);
  ops::parse_longitude(raw, degrees);
  const std::size_t comma = raw.find(',');
  if (comma != std::string_view::npos) {
    ops::parse_fix_time(raw.substr(0, comma), raw.substr(comma + 1), time);
  }
  return 0;
}
