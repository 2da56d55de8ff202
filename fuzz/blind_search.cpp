// The blind search's scan reply, read line by line with the field reader
// into the caller's record; then the record ordered.
#include "ops/blind_search.hpp"
#include "fuzz.hpp"
#include "quorvel.h"

using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text reply(data, size);
  BlindSearchResults results{};
  const int stored =
      quorvel::ops::parse_blind_search(reply.c_str(), results.entries, BLIND_SEARCH_MAX_ENTRIES);
  require(stored >= -1 && stored <= BLIND_SEARCH_MAX_ENTRIES);
  if (stored > 0) {
    results.entry_count = static_cast<std::uint16_t>(stored);
    sort_blind_search_results(&results);
    // Ordered within each run of one technology.
    for (int i = 1; i < stored; ++i) {
      const BlindSearchEntry &before = results.entries[i - 1], &entry = results.entries[i];
      require(before.technology != entry.technology || before.order_key >= entry.order_key);
    }
  }

  // Any record a caller can hand in.
  if (size >= sizeof(FreqTechnology)) {
    FreqTechnology selection;
    std::memcpy(&selection, data, sizeof selection);
    quorvel::ops::choose_scan_command(selection);
  }
  return 0;
}
