// The data counter's reply: both totals written on success; on failure
// the second is written only after the first.
#include "ops/data_counter.hpp"
#include "fuzz.hpp"

using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text reply(data, size);
  constexpr std::uint64_t kUntouched = 0xDEADBEEF;
  std::uint64_t first = kUntouched, second = kUntouched;
  if (quorvel::ops::parse_data_count(reply.c_str(), &first, &second) != 0) {
    require(second == kUntouched || first != kUntouched);
  }
  return 0;
}
