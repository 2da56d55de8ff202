// Ordering the results of a blind search.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "quorvel.h"

namespace {

using Entry = std::pair<int, int>;  // technology, order key

std::vector<Entry> sorted(const std::vector<Entry> &entries, int entry_count) {
  BlindSearchResults results{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    results.entries[i].technology = entries[i].first;
    results.entries[i].order_key = static_cast<int16_t>(entries[i].second);
    results.entries[i].mcc = static_cast<int16_t>(i);  // tells equal keys apart
  }
  results.entry_count = static_cast<uint16_t>(entry_count);
  EXPECT_EQ(sort_blind_search_results(&results), 0);
  std::vector<Entry> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.emplace_back(results.entries[i].technology, results.entries[i].order_key);
  }
  return out;
}

TEST(BlindSearchOrder, LargestKeyFirstWithinATechnology) {
  EXPECT_EQ(sorted({{3, -95}, {3, -80}}, 2), (std::vector<Entry>{{3, -80}, {3, -95}}));
  EXPECT_EQ(sorted({{3, -95}, {3, -60}, {3, -80}}, 3),
            (std::vector<Entry>{{3, -60}, {3, -80}, {3, -95}}));
}

TEST(BlindSearchOrder, NoEntryMovesPastAnotherTechnology) {
  EXPECT_EQ(sorted({{3, -95}, {1, -50}, {3, -80}}, 3),
            (std::vector<Entry>{{3, -95}, {1, -50}, {3, -80}}));
}

TEST(BlindSearchOrder, EqualKeysKeepTheModulesOrder) {
  BlindSearchResults results{};
  results.entry_count = 3;
  for (int i = 0; i < 3; ++i) {
    results.entries[i] = BlindSearchEntry{3, static_cast<int16_t>(i), 0, -70};
  }
  sort_blind_search_results(&results);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(results.entries[i].mcc, i);
}

TEST(BlindSearchOrder, OnlyTheCountedEntriesMove) {
  EXPECT_EQ(sorted({{3, -95}, {3, -80}}, 1), (std::vector<Entry>{{3, -95}, {3, -80}}));
  EXPECT_EQ(sorted({{3, -95}, {3, -80}}, 0), (std::vector<Entry>{{3, -95}, {3, -80}}));
}

TEST(BlindSearchOrder, CountBeyondTheCapacityStaysInsideTheRecord) {
  BlindSearchResults results{};
  for (BlindSearchEntry &entry : results.entries)
    entry = BlindSearchEntry{3, 0, 0, 0};
  results.entries[BLIND_SEARCH_MAX_ENTRIES - 1].order_key = 10;
  results.entry_count = 60000;
  EXPECT_EQ(sort_blind_search_results(&results), 0);
  EXPECT_EQ(results.entries[0].order_key, 10);
}

}  // namespace
