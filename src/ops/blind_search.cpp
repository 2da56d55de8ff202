// Blind search of base stations: the ordering of its results.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "quorvel.h"

// A bubble sort by order_key, largest first, that only ever exchanges two
// neighbours of the same technology: each run of one technology is ordered
// on its own, and entries with equal keys keep the module's order.
extern "C" QUORVEL_API int sort_blind_search_results(BlindSearchResults *results) {
  // An entry_count above the record's capacity would reach past `entries`.
  const int count = std::min<int>(results->entry_count, BLIND_SEARCH_MAX_ENTRIES);
  BlindSearchEntry *entry = results->entries;
  for (int16_t pass = 1; pass < count; ++pass) {
    for (int16_t j = 0; j < count - pass; ++j) {
      if (entry[j].order_key < entry[j + 1].order_key &&
          entry[j].technology == entry[j + 1].technology) {
        std::swap(entry[j], entry[j + 1]);
      }
    }
  }
  return 0;
}
