// The blind search: its scan command, the parser of the scan reply, the
// ordering of the results, the scan transaction and the whole search
// against the simulator.
#include "ops/blind_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Entry = std::pair<int, int>;  // technology, order key

// Returns every entry passed in, not just the counted ones, so that a test also sees movement
// beyond entry_count; that is why the count is given apart from the entries. The array is filled
// without a bounds check, so pass at most BLIND_SEARCH_MAX_ENTRIES pairs.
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

// -80 is larger than -95, but the technology 1 entry parts the two, so the expected order equals
// the input. A sort over technology and key together would bring both technology 3 entries side by
// side and fail.
TEST(BlindSearchOrder, NoEntryMovesPastAnotherTechnology) {
  EXPECT_EQ(sorted({{3, -95}, {1, -50}, {3, -80}}, 3),
            (std::vector<Entry>{{3, -95}, {1, -50}, {3, -80}}));
}

TEST(BlindSearchOrder, EachRunOfATechnologyOnItsOwn) {
  // Seven entries form four runs. The last one has the largest key, -50, and still stays last,
  // because it starts a second run of technology 3.
  EXPECT_EQ(
      sorted({{3, -95}, {3, -80}, {3, -101}, {2, -90}, {2, -60}, {1, -70}, {3, -50}}, 7),
      (std::vector<Entry>{{3, -80}, {3, -95}, {3, -101}, {2, -60}, {2, -90}, {1, -70}, {3, -50}}));
  // The ends of the int16_t range: their difference, 65535, does not fit in 16 bits, so a
  // comparison by a subtraction cut to int16_t would get the sign wrong.
  EXPECT_EQ(sorted({{1, -32768}, {1, 32767}, {1, 0}}, 3),
            (std::vector<Entry>{{1, 32767}, {1, 0}, {1, -32768}}));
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

// With a count of 2 these entries would swap, so the count alone keeps them in place. Count 0 also
// covers a loop bound such as count minus one.
TEST(BlindSearchOrder, OnlyTheCountedEntriesMove) {
  EXPECT_EQ(sorted({{3, -95}, {3, -80}}, 1), (std::vector<Entry>{{3, -95}, {3, -80}}));
  EXPECT_EQ(sorted({{3, -95}, {3, -80}}, 0), (std::vector<Entry>{{3, -95}, {3, -80}}));
}

// 60000 fits the uint16_t count but is far beyond the array, so the sort has to limit it to the
// capacity. The key 10 starts in the last slot among zeros and must reach slot 0, which shows that
// the whole array is still sorted.
TEST(BlindSearchOrder, CountBeyondTheCapacityStaysInsideTheRecord) {
  BlindSearchResults results{};
  for (BlindSearchEntry &entry : results.entries)
    entry = BlindSearchEntry{3, 0, 0, 0};
  results.entries[BLIND_SEARCH_MAX_ENTRIES - 1].order_key = 10;
  results.entry_count = 60000;
  EXPECT_EQ(sort_blind_search_results(&results), 0);
  EXPECT_EQ(results.entries[0].order_key, 10);
}

// ---------------------------------------------------------- scan command --

TEST(ScanCommand, FromTheSelection) {
  const struct {
    FreqTechnology selection;  // 2G 3G 4G OPTIONS, FREQ_MODE, SEARCH_MODE
    // In SEARCH_MODE 0 the number before the comma follows from the bands. With 4G bands it is 4,
    // plus 1 for 2G bands and 2 for 3G bands: 0xF0, 0x00, 0xFF gives 4 + 1 = 5. Without 4G bands
    // it is 3 if 2G bands are set and 2 if not, while OPTIONS 0x01 gives 7 with no band set. In
    // the rows for modes 2 and 3 the mode outweighs OPTIONS 0x01.
    const char *command;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x01, 0, 0}, "AT+QCOPS=7,0"},
      {{0x00, 0x00, 0x00, 0x00, 0, 0}, "AT+QCOPS=2,0"},
      {{0xF0, 0x00, 0x00, 0x00, 0, 0}, "AT+QCOPS=3,0"},
      {{0x00, 0xF0, 0x00, 0x00, 0, 0}, "AT+QCOPS=2,0"},  // 3G always, its bands not looked at
      {{0xF0, 0xF0, 0x00, 0x00, 0, 0}, "AT+QCOPS=3,0"},
      {{0x00, 0x00, 0xFF, 0x00, 0, 0}, "AT+QCOPS=4,0"},
      {{0xF0, 0x00, 0xFF, 0x00, 0, 0}, "AT+QCOPS=5,0"},
      {{0x00, 0xF0, 0xFF, 0x00, 0, 0}, "AT+QCOPS=6,0"},
      {{0xF0, 0xF0, 0xFF, 0x00, 0, 0}, "AT+QCOPS=7,0"},
      {{0x00, 0x00, 0x00, 0x00, 0, 1}, "AT+QCOPS=1,0"},
      {{0xF0, 0xF0, 0xFF, 0x01, 0, 2}, "AT+QCOPS=2,0"},
      {{0xF0, 0xF0, 0xFF, 0x01, 0, 3}, "AT+QCOPS=4,0"},
      {{0x00, 0x00, 0x00, 0x80, 0, 4}, "AT+QCOPS=6,0"},
      {{0xF0, 0x00, 0x00, 0x00, 0, 4}, "AT+QCOPS=2,0"},
      {{0x00, 0xF0, 0x00, 0x00, 0, 4}, "AT+QCOPS=2,0"},
      {{0x00, 0xF0, 0xFF, 0x00, 0, 4}, "AT+QCOPS=6,0"},
      {{0xF0, 0x00, 0xFF, 0x00, 0, 4}, "AT+QCOPS=4,0"},  // 2G not looked at
  };
  for (const auto &c : cases) {
    const ops::ScanCommand scan = ops::choose_scan_command(c.selection);
    EXPECT_STREQ(scan.command, c.command) << c.selection.SEARCH_MODE;
    EXPECT_TRUE(scan.mode_valid);
  }
  // 5 is the first value past the valid modes and -1 the nearest below them. An invalid mode still
  // yields a usable command, the scan of everything, so mode_valid is not a refusal.
  for (const int mode : {5, 9, -1, 1 << 30}) {
    const ops::ScanCommand scan = ops::choose_scan_command(FreqTechnology{0, 0, 0, 0, 0, mode});
    EXPECT_STREQ(scan.command, "AT+QCOPS=7,0") << mode;
    EXPECT_FALSE(scan.mode_valid) << mode;
  }
}

// ------------------------------------------------------------- the parser --

using Station = std::tuple<int, int, int, int>;  // technology, mcc, mnc, key

// result is the parser's return value: the number of stations stored, 0 for a list without a
// usable station, -1 when there is no list at all. name becomes part of the test's name, so it
// must be unique.
struct ParseCase {
  std::string name;
  std::string reply;
  int result;
  std::vector<Station> stations;
};
void PrintTo(const ParseCase &c, std::ostream *out) {
  *out << c.name;
}

std::vector<Station> stations_of(const BlindSearchEntry *entries, int count) {
  std::vector<Station> out;
  for (int i = 0; i < count; ++i)
    out.emplace_back(entries[i].technology, entries[i].mcc, entries[i].mnc, entries[i].order_key);
  return out;
}

// The module's lines as the port delivers them: CR read as LF.
std::string scan_reply(const std::vector<std::string> &lines) {
  std::string reply = "AT+QCOPS=7,0\n\n";
  for (const std::string &line : lines)
    reply += "\n\n" + line + "\n\n";
  return reply + "\n\nOK\n\n";
}

class ScanReply : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScanReply, Stations) {
  const ParseCase &c = GetParam();
  // The parameter is const and shared, so the parser gets a writable copy. The copied range holds
  // the characters only, so the terminating zero has to be added by hand.
  std::vector<char> reply(c.reply.begin(), c.reply.end());
  reply.push_back('\0');
  BlindSearchEntry entries[BLIND_SEARCH_MAX_ENTRIES] = {};
  const int result = ops::parse_blind_search(reply.data(), entries, BLIND_SEARCH_MAX_ENTRIES);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(stations_of(entries, std::max(result, 0)), c.stations);
}

// The tag "4G" gives technology 3, the third field 72405 splits into mcc 724 and mnc 5, and the
// ninth field, -95, is the order key, so this line is expected as {3, 724, 5, -95}. A "3G" tag
// gives technology 2 and a "2G" tag 1.
const std::string k4G =
    "+QCOPS: \"4G\",\"ZAV Telecom\",\"72405\",2850,123,\"3A1\",\"1A2B3C4\",7,-95,-10";
const std::string k4GOther =
    "+QCOPS: \"4G\",\"Ilha Movel\",\"72411\",1300,301,\"5B2\",\"2C3D4E5\",3,-80,-9";
const std::string k3G =
    "+QCOPS: \"3G\",\"ZAV Telecom\",\"72405\",10700,88,\"1F4A\",\"1A2B3C5\",1,-85,-6";
const std::string k2G = "+QCOPS: \"2G\",\"ZAV Telecom\",\"72405\",20,41,\"1F4A\",\"2B3C\",3,-70,0";

INSTANTIATE_TEST_SUITE_P(
    Ops, ScanReply,
    ::testing::Values(
        ParseCase{"OneOfEachTechnology",
                  scan_reply({k4G, k4GOther, k3G, k2G}),
                  4,
                  {{3, 724, 5, -95}, {3, 724, 11, -80}, {2, 724, 5, -85}, {1, 724, 5, -70}}},
        ParseCase{"TestNetworksDropped",
                  scan_reply({"+QCOPS: \"4G\",\"Teste\",\"72499\",1,2,\"3\",\"4\",5,-60,0", k3G,
                              "+QCOPS: \"2G\",\"Teste\",\"724991\",1,2,\"3\",\"4\",5,-60,0"}),
                  1,
                  {{2, 724, 5, -85}}},
        ParseCase{"NetworkCodes",
                  scan_reply({"+QCOPS: \"4G\",\"A\",\"72402\",1,2,\"3\",\"4\",5,-90,0",
                              "+QCOPS: \"3G\",\"B\",\"310260\",1,2,\"3\",\"4\",5,-91,0",
                              "+QCOPS: \"2G\",\"C\",\"7240\",1,2,\"3\",\"4\",5,-92,0"}),
                  3,
                  {{3, 724, 2, -90}, {2, 310, 260, -91}, {1, 724, 0, -92}}},
        ParseCase{"TagsWithoutG",
                  scan_reply({"+QCOPS: \"LTE\",\"A\",\"72405\",1,2,\"3\",\"4\",5,-90,0",
                              "+QCOPS: \"\",\"A\",\"72405\",1,2,\"3\",\"4\",5,-90,0", k2G}),
                  1,
                  {{1, 724, 5, -70}}},
        ParseCase{"OtherGenerationTakesTheTechnologyBefore",
                  scan_reply({"+QCOPS: \"5G\",\"A\",\"72405\",1,2,\"3\",\"4\",5,-60,0", k3G,
                              "+QCOPS: \"5G\",\"A\",\"72406\",1,2,\"3\",\"4\",5,-61,0"}),
                  2,
                  {{2, 724, 5, -85}, {2, 724, 6, -61}}},
        // A line's last field shares its token with the next line's tag.
        ParseCase{"NineFieldLines",
                  scan_reply({"+QCOPS: \"4G\",\"A\",\"72405\",1,2,\"3\",\"4\",5,-95",
                              "+QCOPS: \"4G\",\"B\",\"72406\",1,2,\"3\",\"4\",5,-80"}),
                  2,
                  {{3, 724, 5, -95}, {3, 724, 6, -80}}},
        ParseCase{"QuotedLastField",
                  scan_reply({"+QCOPS: \"4G\",\"A\",\"72405\",1,2,\"3\",\"4\",5,-95,\"x\"",
                              "+QCOPS: \"2G\",\"B\",\"72406\",1,2,\"3\",\"4\",5,-80,\"y\""}),
                  2,
                  {{3, 724, 5, -95}, {1, 724, 6, -80}}},
        ParseCase{
            "KeyMissing", scan_reply({"+QCOPS: \"4G\",\"A\",\"72405\",1,2"}), 1, {{3, 724, 5, 0}}},
        ParseCase{"CutBeforeTheNumericOperator",
                  "AT+QCOPS=7,0\n\n\n\n" + k3G + "\n\n\n\n+QCOPS: \"4G\",\"ZAV Tel",
                  1,
                  {{2, 724, 5, -85}}},
        ParseCase{"CommaInTheOperatorName",
                  scan_reply({"+QCOPS: \"4G\",\"Ilha, Movel\",\"72411\",1,2,\"3\",\"4\",5,-80,0",
                              "+QCOPS: \"3G\",\"A:B\",\"72405\",1,2,\"3\",\"4\",5,-85,0"}),
                  2,
                  {{3, 724, 11, -80}, {2, 724, 5, -85}}},
        // A key beyond 16 bits, or not a number, orders like none; a network
        // code that is not digits names no network.
        ParseCase{"KeysAndCodesThatAreNoNumbers",
                  scan_reply({"+QCOPS: \"4G\",\"A\",\"72405\",1,2,\"3\",\"4\",5,40000,0",
                              "+QCOPS: \"4G\",\"A\",\"72406\",1,2,\"3\",\"4\",5,-9x,0",
                              "+QCOPS: \"4G\",\"A\",\"7240A\",1,2,\"3\",\"4\",5,-90,0",
                              "+QCOPS: \"4G\",\"A\",\" 72405\",1,2,\"3\",\"4\",5,-90,0",
                              "+QCOPS: \"4G\",\"A\",\"724 5\",1,2,\"3\",\"4\",5,-90,0",
                              "+QCOPS: \"4G\",\"A\",\"724\",1,2,\"3\",\"4\",5,-90,0"}),
                  2,
                  {{3, 724, 5, 0}, {3, 724, 6, 0}}},
        ParseCase{"NoUsableStation", scan_reply({"+QCOPS: \"4G\",\"T\",\"72499\""}), 0, {}},
        ParseCase{"NoStationList", scan_reply({}), -1, {}},
        ParseCase{"Error", "AT+QCOPS=7,0\n\n\n\n+CME ERROR: 3\n\n", -1, {}},
        ParseCase{"EchoOnly", "AT+QCOPS=7,0\n\n", -1, {}}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// The capacity passed is 2 although the array has 3 slots. The marker in the third slot shows that
// the 2G station is dropped without a write past the capacity.
TEST(ScanReplyCapacity, StationsBeyondItAreDropped) {
  std::string text = scan_reply({k4G, k3G, k2G});
  BlindSearchEntry entries[3] = {};
  entries[2] = BlindSearchEntry{9, 9, 9, 9};
  EXPECT_EQ(ops::parse_blind_search(text.data(), entries, 2), 2);
  EXPECT_EQ(stations_of(entries, 3),
            (std::vector<Station>{{3, 724, 5, -95}, {2, 724, 5, -85}, {9, 9, 9, 9}}));
}

// ------------------------------------------------------ scan transaction --

using ScanTransaction = ModemTest;

// The marker entries and the count of 2 reveal a scan that changes the record before it has
// succeeded. OPTIONS 1 with SEARCH_MODE 0 selects AT+QCOPS=7,0, the command these tests script a
// reply for.
BlindSearchResults untouched_results() {
  BlindSearchResults results{};
  results.freq_technology = FreqTechnology{0, 0, 0, 1, 0, 0};
  results.entry_count = 2;
  results.entries[0] = BlindSearchEntry{1, 1, 1, 1};
  results.entries[1] = BlindSearchEntry{1, 2, 2, 2};
  return results;
}

// A scan that goes quiet for the reader's whole limit is read once more,
// after what the first read gathered; both reads' stations count.
TEST_F(ScanTransaction, SecondReadAfterTheFirstGaveUp) {
  // The 1700 ms pause outlasts the first read, so k4G arrives in the first read, and k3G with the
  // OK in the second.
  sim().on("AT+QCOPS=7,0", Reply().line(k4G).pause(1700ms).line(k3G).ok());
  BlindSearchResults results = untouched_results();
  EXPECT_EQ(ops::scan_stations(read_response(2).during_blind_search(), &results), 0);
  EXPECT_EQ(stations_of(results.entries, results.entry_count),
            (std::vector<Station>{{3, 724, 5, -95}, {2, 724, 5, -85}}));
  // The second attempt only reads on; it does not send the scan again.
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QCOPS=7,0"});
}

// A module with echo off sends nothing until its scan has found a station:
// its first byte is waited for as long as the scan's reads say (2 s each
// here), not just a second, and each silent second is an idle tick.
int g_scan_ticks = 0;
void count_scan_tick() {
  ++g_scan_ticks;
}

TEST_F(ScanTransaction, EchoOffScanThatStartsLateIsWaitedFor) {
  sim().on("AT+QCOPS=7,0", Reply().no_echo().pause(3000ms).line(k4G).line(k3G).ok());
  BlindSearchResults results = untouched_results();
  g_scan_ticks = 0;
  const Read scan = read_response(8, count_scan_tick).waiting_first_byte(2).during_blind_search();
  EXPECT_EQ(ops::scan_stations(scan, &results), 0);
  EXPECT_GE(g_scan_ticks, 1);
  EXPECT_EQ(stations_of(results.entries, results.entry_count),
            (std::vector<Station>{{3, 724, 5, -95}, {2, 724, 5, -85}}));
}

// A scan is whole only at its final OK: one cut by a reboot, or whose second
// read brings nothing more, reports no stations.
TEST_F(ScanTransaction, CutScanFails) {
  const Reply replies[] = {
      Reply().line(k4G).pause(1700ms).line(k3G),
      Reply().line(k4G).raw("\r\n+QCOPS: \"3G\",\"ZAV Telecom\",\"724").reboot(300ms),
  };
  for (const Reply &reply : replies) {
    sim().on("AT+QCOPS=7,0", reply);
    BlindSearchResults results = untouched_results();
    // k4G arrives whole in both replies, yet nothing of it may reach the record: stations are
    // handed over only once the final OK has been seen.
    EXPECT_EQ(ops::scan_stations(read_response(2).during_blind_search(), &results), -1);
    EXPECT_EQ(results.entry_count, 2);
    EXPECT_EQ(stations_of(results.entries, 2), (std::vector<Station>{{1, 1, 1, 1}, {1, 2, 2, 2}}));
  }
}

TEST_F(ScanTransaction, RepliesWithoutAStationList) {
  const Reply replies[] = {Reply().ok(), Reply().cme_error(3), Reply().line(k4G)};
  for (const Reply &reply : replies) {
    sim().on("AT+QCOPS=7,0", reply);
    BlindSearchResults results = untouched_results();
    EXPECT_EQ(ops::scan_stations(read_response(2), &results), -1);
    EXPECT_EQ(results.entry_count, 2);
    EXPECT_EQ(stations_of(results.entries, 2), (std::vector<Station>{{1, 1, 1, 1}, {1, 2, 2, 2}}));
  }

  // A list without a usable station is a list.
  sim().on("AT+QCOPS=7,0", Reply().line("+QCOPS: \"4G\",\"T\",\"72499\",1,2").ok());
  BlindSearchResults results = untouched_results();
  // The parser leaves 72499 out, so the scan succeeds with nothing to store. Unlike the failures
  // above, it must overwrite the count, 2 becoming 0.
  EXPECT_EQ(ops::scan_stations(read_response(2), &results), 0);
  EXPECT_EQ(results.entry_count, 0);
}

// ----------------------------------------------------------- whole search --

std::atomic<int> g_ticks{0};
std::atomic<bool> g_flag_off_during_ticks{false};
// This and the next start at -1, which is neither state of the flag, so a handler that never ran
// cannot pass for one that saw it clear.
std::atomic<int> g_flag_at_deregister{-1};
std::atomic<int> g_flag_at_automatic{-1};

int blind_search_flag() {
  return std::atomic_ref<int32_t>(isBlindSearch).load();
}

// Passed as a plain function that carries no state of its own, hence the globals above. It only
// records; the test judges once the search has returned.
void count_tick() {
  ++g_ticks;
  if (blind_search_flag() != 1) g_flag_off_during_ticks = true;
}

class BlindSearch : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    // The flag as the module sees it right before and right after the scan.
    sim().on("AT+COPS=2", [](const std::string &, modemsim::Model &m) {
      g_flag_at_deregister = blind_search_flag();
      m.selection_mode = 2;
      m.registered = false;
      return Reply().ok();
    });
    sim().on("AT+COPS=0", [](const std::string &, modemsim::Model &m) {
      g_flag_at_automatic = blind_search_flag();
      m.selection_mode = 0;
      // Registration depends on functionality, so the model ends up registered only if the
      // restart's AT+CFUN=1,0 took effect before this command.
      m.registered = m.functionality == 1;
      return Reply().ok();
    });
  }
};

TEST_F(BlindSearch, RestartsScansOrdersAndReturnsToAutomaticSelection) {
  sim().model([](modemsim::Model &m) { m.debug_control = 1; });
  BlindSearchResults results{};
  results.freq_technology = FreqTechnology{0xF0, 0xF0, 0xFF, 0x00, 0, 0};
  Captured out;
  const int result = quorvel_startSearchERBs_wRetry(count_tick, &results, 0);
  out.text();
  EXPECT_EQ(result, 0);

  // The order matters: debug control goes off before the module is deregistered, and automatic
  // selection is restored before debug control goes back on.
  EXPECT_EQ(sim().commands(),
            (std::vector<std::string>{"AT+CFUN?", "AT+CFUN=0,0", "AT+CFUN?", "AT+CFUN=1,0",
                                      "AT+QCFG=\"DBGCTL\",0", "AT+COPS=2", "AT+QCOPS=7,0",
                                      "AT+COPS=0", "AT+QCFG=\"DBGCTL\",1"}));
  const auto records = sim().records();
  ASSERT_EQ(records.size(), 9u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_TRUE(records[i].lock_held) << records[i].command;
    // Neighbouring commands must come through different openings of the port: no step keeps it
    // open for the next.
    if (i > 0) {
      EXPECT_NE(records[i].opening, records[i - 1].opening) << records[i].command;
    }
  }
  // The pauses between the steps (less a margin: the simulator notes a
  // command a little after it was written).
  EXPECT_GE(ms_between(records[1].at, records[2].at), 1000 + 2000 - 100);
  // Records 1 and 3 are the two AT+CFUN settings; each must be followed by 3000 ms, less the
  // margin of 100, before the next command. These are lower bounds, so a slow machine does not
  // fail them.
  EXPECT_GE(ms_between(records[3].at, records[4].at), 1000 + 2000 - 100);
  EXPECT_GE(ms_between(records[4].at, records[5].at), 2000 - 100);
  EXPECT_GE(ms_between(records[5].at, records[6].at), 1000 - 100);

  // Each technology's stations ordered on their own, largest key first.
  EXPECT_EQ(stations_of(results.entries, results.entry_count),
            (std::vector<Station>{
                {3, 724, 11, -80}, {3, 724, 5, -95}, {2, 724, 5, -85}, {1, 724, 5, -70}}));

  // The callback ran while the scan was silent, with the flag set; the flag
  // was clear before and after the scan.
  EXPECT_GE(g_ticks, 2);
  EXPECT_FALSE(g_flag_off_during_ticks);
  EXPECT_EQ(g_flag_at_deregister, 0);
  EXPECT_EQ(g_flag_at_automatic, 0);
  EXPECT_EQ(blind_search_flag(), 0);

  const modemsim::Model model = sim().model_snapshot();
  EXPECT_EQ(model.functionality, 1);
  EXPECT_EQ(model.selection_mode, 0);
  EXPECT_TRUE(model.registered);
  EXPECT_EQ(model.debug_control, 1);
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

// The record holds 64 stations, and the reply buffer holds a scan that
// fills it.
TEST_F(BlindSearch, SixtyFourStationsFitTheRecord) {
  sim().model([](modemsim::Model &m) {
    m.scan_silence_ms = 0;
    m.stations.clear();
    // The keys run from -40 to -103, already largest first, so slot i must hold -40 - i after the
    // sort. A lost, doubled or misplaced station shows up.
    for (int i = 0; i < BLIND_SEARCH_MAX_ENTRIES; ++i) {
      m.stations.push_back(
          "+QCOPS: \"4G\",\"ZAV Telecom\",\"72405\",2850,123,\"3A1\",\"1A2B3C4\",7," +
          std::to_string(-40 - i) + ",-10");
    }
  });
  BlindSearchResults results{};
  results.freq_technology = FreqTechnology{0, 0, 0, 1, 0, 3};
  Captured out;
  EXPECT_EQ(quorvel_startSearchERBs_wRetry(nullptr, &results, 0), 0);
  ASSERT_EQ(results.entry_count, BLIND_SEARCH_MAX_ENTRIES);
  for (int i = 0; i < BLIND_SEARCH_MAX_ENTRIES; ++i) {
    EXPECT_EQ(results.entries[i].order_key, -40 - i) << i;
  }
}

// A failed scan leaves the caller's results as they were (ordered over the
// caller's count) and still puts the module back into automatic selection
// with debug control on. A mode out of range scans all, with a warning.
TEST_F(BlindSearch, FailedScanStillRestoresTheModule) {
  sim().on_prefix("AT+QCOPS=", Reply().pause(300ms).cme_error(3));
  BlindSearchResults results{};
  results.freq_technology = FreqTechnology{0, 0, 0, 0, 0, 9};
  // Two entries of one technology in the wrong order, to tell a record sorted after the failure
  // from one left alone or emptied.
  results.entry_count = 2;
  results.entries[0] = BlindSearchEntry{3, 724, 5, -95};
  results.entries[1] = BlindSearchEntry{3, 724, 11, -80};
  Captured out, err(2);
  const int result = quorvel_startSearchERBs_wRetry(nullptr, &results, 0);
  out.text();
  EXPECT_EQ(result, -1);
  EXPECT_NE(err.text().find("Invalid freq_technology.SEARCH_MODE value!!\n"
                            "Blind Search continues with AT_QCOPS_AUTO\n"),
            std::string::npos);

  const std::vector<std::string> commands = sim().commands();
  // Checked first because size() - 3 is unsigned and would wrap to a huge index on a shorter list.
  // The restart commands before the last three are not compared here.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 3], "AT+QCOPS=7,0");
  EXPECT_EQ(commands[commands.size() - 2], "AT+COPS=0");
  EXPECT_EQ(commands.back(), "AT+QCFG=\"DBGCTL\",1");
  EXPECT_EQ(results.entry_count, 2);
  EXPECT_EQ(stations_of(results.entries, 2),
            (std::vector<Station>{{3, 724, 11, -80}, {3, 724, 5, -95}}));
  const modemsim::Model model = sim().model_snapshot();
  EXPECT_EQ(model.selection_mode, 0);
  EXPECT_EQ(model.debug_control, 1);
}

}  // namespace
}  // namespace quorvel::testing
