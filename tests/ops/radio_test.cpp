// Radio information: the parsers of the serving-cell report and of the
// other radio replies, the carrier frequencies of the band tables, and the
// queries through the exports against the simulator's radio model.
#include "ops/radio.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using modemsim::Technology;
using Words = std::array<std::int32_t, 26>;

// Views the record as 26 consecutive 32-bit words, so a single comparison covers the whole of it,
// whichever technology's fields were filled. The copy takes its length from the record and its
// room from Words: the record must fill exactly 26 words, and Words has to grow with it if a field
// is added.
Words words_of(const ServingCellInfo &info) {
  Words words;
  std::memcpy(words.data(), &info, sizeof info);
  return words;
}

// The reverse of words_of: builds a record whose words all hold one value. The tests use 77 as the
// mark of a word that was not written, so a parser that clears a word and one that leaves it alone
// give different results.
ServingCellInfo filled_with(std::int32_t value) {
  Words words;
  words.fill(value);
  ServingCellInfo info;
  std::memcpy(&info, words.data(), sizeof info);
  return info;
}

// Floats compared bit for bit, shown with all their digits when they differ.
::testing::AssertionResult same_float(float actual, float expected) {
  // Comparing the bit patterns leaves no tolerance, unlike EXPECT_FLOAT_EQ, which accepts
  // neighbouring floats. That is what tells a sum made in double precision from one made in single
  // precision. It also tells 0.0 from -0.0, which == would call equal.
  if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  // Nine significant digits are enough to tell any two different floats apart; with the stream's
  // default of six, two neighbours could print as the same number.
  return ::testing::AssertionFailure() << std::setprecision(9) << actual << " is not " << expected;
}

// A reply as the library reads it: the echo, the report line, "OK".
std::string cell_reply(const std::string &line) {
  // The parsers take this text directly, without a port, so the runs of newlines follow what the
  // reader leaves of the line ends: three after the echo, four between the report and the final
  // code, two at the end.
  return "AT+QENG=\"servingcell\"\n\n\n" + line + "\n\n\n\nOK\n\n";
}

// The cell id 1A2B3C4 and the area code 3A1 are hexadecimal, the other numbers decimal. The last
// two fields, 15 and 40, change places in the record: word 14 gets 40 and word 15 gets 15, as
// kLteWords expects.
constexpr char kLte[] =
    "+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B3C4,123,2850,7,5,5,3A1,-95,-10,"
    "-65,15,40";
// Here the area code 1F4A comes before the cell id 1A2B3C4, while the record keeps the cell id in
// word 4 and the area code in word 5. The state is CONNECT, so with_state cannot be used on this
// line.
constexpr char kWcdma[] =
    "+QENG: \"servingcell\",\"CONNECT\",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1,-85,-6,0,1,2,3,"
    "4";
// The longest of the three reports: its fields fill words 2 to 24 behind the technology and the
// state, and word 25 stays zero. As with WCDMA, the area code 1F4A precedes the cell id 2B3C and
// the two are stored the other way round.
constexpr char kGsm[] =
    "+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,1,0,-70,10,-75,0,40,38,1,5,2,7,"
    "0,3,-72,-71,0,0";

// Replaces the quoted state in a copy of the line. The 8 is the length of NOCONN with its two
// quotes. The line must contain that state: otherwise find returns npos and replace throws
// std::out_of_range.
std::string with_state(std::string line, const std::string &state) {
  const std::size_t at = line.find("\"NOCONN\"");
  return line.replace(at, 8, "\"" + state + "\"");
}

// ------------------------------------------------------- serving cell --

constexpr Words kLteWords = {3,   2,  724, 5, 0x1A2B3C4, 123, 2850, 7, 5, 5, 0x3A1, -95, -10,
                             -65, 40, 15,  0, 0,         0,   0,    0, 0, 0, 0,     0,   0};
// Word 0 is the technology (1 GSM, 2 WCDMA, 3 LTE) and word 1 the state, 3 for CONNECT. The
// report's values end at word 15, and the ten words behind them must be zero after a successful
// parse, even though the caller's record held 77 there.
constexpr Words kWcdmaWords = {2, 3, 724, 5, 0x1A2B3C4, 0x1F4A, 10700, 123, 1, -85, -6, 0, 1,
                               2, 3, 4,   0, 0,         0,      0,     0,   0, 0,   0,  0, 0};
// The signal level stands in word 9 as it does for WCDMA, whereas LTE has it in word 11. The cases
// without service put their mark at these positions.
constexpr Words kGsmWords = {1,  2,  724, 5, 0x2B3C, 0x1F4A, 20, 1, 0,   -70, 10, -75, 0,
                             40, 38, 1,   5, 2,      7,      0,  3, -72, -71, 0,  0,   0};

// Takes the array by value, so the constant expectations stay as they are, and overwrites the
// listed words by index. For example {{1, 3}} turns the idle LTE record into the connected one. An
// index must lie between 0 and 25, as operator[] does not check it.
Words changed(Words words, std::initializer_list<std::pair<int, std::int32_t>> changes) {
  for (const auto &[word, value] : changes)
    words[word] = value;
  return words;
}

// One reply with the result and the record expected from it. The name also becomes the last part
// of the test's name, so it must be unique in the list and made of letters, digits and
// underscores.
struct CellCase {
  std::string name;
  std::string reply;
  int result;
  Words words;  // the record after the parse; for -1, the caller's words
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CellCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const CellCase &c, std::ostream *out) {
  *out << c.name;
}

// The parameterised tests register as Ops/ServingCell, with the prefix given at the instantiation.
// That is why the plain TEST further down can use the suite name ServingCell without clashing with
// this fixture.
class ServingCell : public ::testing::TestWithParam<CellCase> {};

// The record starts at 77 throughout and is compared whole. A success must therefore have cleared
// the words that the report does not carry, and a failure must have left alone everything but the
// technology word.
TEST_P(ServingCell, FillsTheRecordAsTheReportSays) {
  const CellCase &c = GetParam();
  ServingCellInfo info = filled_with(77);
  EXPECT_EQ(ops::parse_serving_cell(c.reply.c_str(), &info), c.result);
  EXPECT_EQ(words_of(info), c.words);
}

// What a failed parse leaves behind: the technology word is set to 0, so the caller can see that
// no cell was read, and the other 25 words keep the caller's values.
constexpr Words kUntouchedButTechnology = {0,  77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77,
                                           77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77};

// The cases cover each technology, each state and the ways a report can end early. Without service
// the state becomes 0 or 1 and the signal word gets NO_SERVICE_MARK in place of the reported
// level, while the other values are kept. A report that stops early is still a success: one cut
// after 724 gives {3, 2, 724} and zeros. An overlong state ends the reading of fields, leaving
// technology 3 and the unknown state 4.
INSTANTIATE_TEST_SUITE_P(
    Ops, ServingCell,
    ::testing::Values(
        CellCase{"LteIdle", cell_reply(kLte), 0, kLteWords},
        CellCase{"LteLimitedService", cell_reply(with_state(kLte, "LIMSRV")), 0,
                 changed(kLteWords, {{1, 1}, {11, NO_SERVICE_MARK}})},
        CellCase{"LteConnected", cell_reply(with_state(kLte, "CONNECT")), 0,
                 changed(kLteWords, {{1, 3}})},
        CellCase{"LteUnknownState", cell_reply(with_state(kLte, "IDLE")), 0,
                 changed(kLteWords, {{1, 4}})},
        CellCase{"WcdmaAreaCodeAfterCellId", cell_reply(kWcdma), 0, kWcdmaWords},
        CellCase{"WcdmaLimitedService",
                 cell_reply(
                     "+QENG: \"servingcell\",\"LIMSRV\",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1,"
                     "-85,-6,0,1,2,3,4"),
                 0, changed(kWcdmaWords, {{1, 1}, {9, NO_SERVICE_MARK}})},
        CellCase{"GsmBandZero", cell_reply(kGsm), 0, kGsmWords},
        CellCase{"GsmBandOne",
                 cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,600,1,"
                            "-70,10,-75,0,40,38,1,5,2,7,0,3,-72,-71,0,0"),
                 0, changed(kGsmWords, {{7, 600}, {8, 1}})},
        CellCase{"GsmSearchingMarksTheLevel", cell_reply(with_state(kGsm, "SEARCH")), 0,
                 changed(kGsmWords, {{1, 0}, {9, NO_SERVICE_MARK}})},
        CellCase{"GsmFieldsAfterTheLastAreNotRead", cell_reply(std::string(kGsm) + ",9,9"), 0,
                 kGsmWords},
        // Only the report's line names the technology.
        CellCase{"LteNamedOutsideTheReport", cell_reply(std::string(kWcdma) + "\n\"LTE\""), 0,
                 kWcdmaWords},
        CellCase{"LteCutAfterTheCountryCode",
                 cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724"), 0,
                 Words{3, 2, 724}},
        CellCase{"LteDashForALevel",
                 cell_reply("+QENG: \"servingcell\",\"CONNECT\",\"LTE\",\"FDD\",724,05,1A2B3C4,"
                            "123,2850,7,5,5,3A1,-95,-10,-65,15,-"),
                 0, changed(kLteWords, {{1, 3}, {14, 0}})},
        CellCase{"LongTextFieldsAreSkipped",
                 cell_reply("+QENG: \"servingcell-of-a-longer-name\",\"NOCONN\",\"LTE\",\"FDD-"
                            "with-a-long-duplex-name\",724,05,1A2B3C4,123,2850,7,5,5,3A1,-95,"
                            "-10,-65,15,40"),
                 0, kLteWords},
        CellCase{"LongStateStopsTheMatch",
                 cell_reply("+QENG: \"servingcell\",\"NOCONN-AND-A-LONG-TAIL\",\"LTE\",\"FDD\","
                            "724,05"),
                 0, Words{3, 4}},
        CellCase{"NoTechnology", cell_reply("+QENG: \"servingcell\",\"SEARCH\""), -1,
                 kUntouchedButTechnology},
        CellCase{"TechnologyWithoutReport", "\n\n\"LTE\"\n\nOK\n\n", -1, kUntouchedButTechnology},
        CellCase{"Error", "AT+QENG=\"servingcell\"\n\n\nERROR\n\n", -1, kUntouchedButTechnology},
        CellCase{"Empty", "", -1, kUntouchedButTechnology}),
    [](const ::testing::TestParamInfo<CellCase> &info) { return info.param.name; });

// The optional third argument returns a bit mask in which bit n stands for word n. A word missing
// from a short report is stored as 0, which is also a possible value, so the mask is how a caller
// tells the two apart.
TEST(ServingCell, TellsWhichWordsTheReportCarried) {
  ServingCellInfo info;
  ops::CellWords carried = 0;
  ASSERT_EQ(ops::parse_serving_cell(cell_reply(kLte).c_str(), &info, &carried), 0);
  // The mask 0xFFFF follows words, not fields: the two swapped fields at the end of the report
  // still set bits 14 and 15.
  EXPECT_EQ(carried, (1u << 16) - 1);  // words 0 to 15
  ASSERT_EQ(ops::parse_serving_cell(cell_reply(kGsm).c_str(), &info, &carried), 0);
  // Bits 0 to 24 are set and bit 25 is clear, since no field of the GSM report goes to the last
  // word.
  EXPECT_EQ(carried, (1u << 25) - 1);  // words 0 to 24

  // Ending after the cell id (LTE) or the area code (WCDMA, which gives it
  // first).
  ASSERT_EQ(
      ops::parse_serving_cell("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B3C4\n",
                              &info, &carried),
      0);
  // Technology, state, country code, network code and cell id: words 0 to 4. The line end behind
  // the cell id is what shows it to be complete.
  EXPECT_EQ(carried, 0b11111u);
  ASSERT_EQ(ops::parse_serving_cell("+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",724,05,1F4A\n",
                                    &info, &carried),
            0);
  // Bit 4 is clear and bit 5 set, so the mask can have a gap: the WCDMA report gives the area
  // code, stored in word 5, before the cell id of word 4. Code that looks only at the highest bit
  // would take the cell id as present.
  EXPECT_EQ(carried, 0b101111u);
  // Cut inside the cell id, without its line end: the cell id may be cut too.
  ASSERT_EQ(ops::parse_serving_cell("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B",
                                    &info, &carried),
            0);
  // The digits 1A2B could be the start of 1A2B3C4, and nothing follows to end them, so bit 4 stays
  // clear and only words 0 to 3 count as carried.
  EXPECT_EQ(carried, 0b1111u);

  // Without service the state carries the signal word.
  ASSERT_EQ(ops::parse_serving_cell("+QENG: \"servingcell\",\"LIMSRV\",\"LTE\"", &info, &carried),
            0);
  // The shift binds tighter than the bitwise or, so this is bits 0 and 1 plus the bit of the
  // signal word. The report holds no level at all: NO_SERVICE_MARK is derived from LIMSRV and
  // counts as a value, so callers get the mark and not a missing word.
  EXPECT_EQ(carried, 0b11u | 1u << ops::kLteSignalWord);
  EXPECT_EQ(info.lte.rsrp, NO_SERVICE_MARK);
}

// The token is compared with its quotes and its case, so CONNECT without quotes and a quoted
// lower-case connect both end up as 4, the number for an unknown state. The empty token does too.
TEST(CellState, FromTheQuotedStateWordOnly) {
  const struct {
    const char *token;
    int state;
  } cases[] = {{"\"SEARCH\"", 0}, {"\"LIMSRV\"", 1},  {"\"NOCONN\"", 2}, {"\"CONNECT\"", 3},
               {"CONNECT", 4},    {"\"connect\"", 4}, {"", 4},           {"\"IDLE\"", 4}};
  for (const auto &c : cases) {
    ServingCellInfo info = filled_with(77);
    ops::parse_cell_state(c.token, &info);
    // The expectation is built from the same 77 filling with word 1 changed, so the test also
    // fails if the function writes anywhere else in the record.
    EXPECT_EQ(words_of(info), changed(words_of(filled_with(77)), {{1, c.state}})) << c.token;
  }
}

// ----------------------------------------------------- the other lines --

TEST(RadioParsers, SignalQuality) {
  // The level is -113 + 2 * index in dBm: index 20 gives -113 + 40 = -73 and 31 gives -51. Index
  // 99 is a successful answer with NO_SERVICE_MARK as the level, and the error rate passes through
  // as it came. On failure there are two outcomes: an incomplete +CSQ line leaves both outputs
  // alone, a reply without that line sets both to 0.
  const struct {
    const char *reply;
    int result, rssi, ber;
  } cases[] = {
      {"AT+CSQ\n\n\n+CSQ: 20,99\n\n\n\nOK\n\n", 0, -73, 99},
      {"AT+CSQ\n\n\n+CSQ: 0,0\n\n\n\nOK\n\n", 0, -113, 0},
      {"AT+CSQ\n\n\n+CSQ: 31,7\n\n\n\nOK\n\n", 0, -51, 7},
      {"AT+CSQ\n\n\n+CSQ: 99,99\n\n\n\nOK\n\n", 0, NO_SERVICE_MARK, 99},  // not known
      {"AT+CSQ\n\n\n+CSQ: 20\n\n\n\nOK\n\n", -1, 7, 7},                   // untouched
      {"AT+CSQ\n\n\n+CSQ:\n\n\n\nOK\n\n", -1, 7, 7},
      {"AT+CSQ\n\n\nOK\n\n", -1, 0, 0},
      {"AT+CSQ\n\n\n+CME ERROR: 100\n\n", -1, 0, 0},
  };
  for (const auto &c : cases) {
    int rssi = 7, ber = 7;
    EXPECT_EQ(ops::parse_signal_quality(c.reply, &rssi, &ber), c.result) << c.reply;
    EXPECT_EQ(rssi, c.rssi) << c.reply;
    EXPECT_EQ(ber, c.ber) << c.reply;
  }
}

// The value is the signal field of WCDMA or GSM. Four outcomes must stay distinct: LTE succeeds
// without writing, a module without service succeeds with 0, a report that ends before the level
// fails without writing, and a reply with no report fails with 0.
TEST(RadioParsers, ThreeGLevelIsTheSignalField) {
  const struct {
    std::string reply;
    int result, rssi;
  } cases[] = {
      {cell_reply(kWcdma), 0, -85},  // RSCP, not the routing area code before it
      {cell_reply(kGsm), 0, -70},    // rxlev
      {cell_reply(kLte), 0, 7},      // no 3G level on LTE: untouched
      {cell_reply(with_state(kLte, "LIMSRV")), 0, 0},
      {cell_reply("+QENG: \"servingcell\",\"SEARCH\""), 0, 0},
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1"),
       -1, 7},
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\""), -1, 7},
      {"AT+QENG=\"servingcell\"\n\n\nERROR\n\n", -1, 0},
  };
  for (const auto &c : cases) {
    int rssi = 7;
    EXPECT_EQ(ops::parse_3g_level(c.reply.c_str(), &rssi), c.result) << c.reply;
    EXPECT_EQ(rssi, c.rssi) << c.reply;
  }
}

// The name is copied with its quotes, and a name the table does not know, such as 4G, is passed
// on. It counts only when another field follows: a line ending right after LTE fails. Without
// service the fixed text buSc is given with result 0. A name that would not fit the caller's
// buffer fails and leaves the buffer as it was, rather than being cut.
TEST(RadioParsers, TechnologyNameWithItsQuotes) {
  const struct {
    std::string reply;
    int result;
    const char *rat;
  } cases[] = {
      {cell_reply(kLte), 0, "\"LTE\""},
      {cell_reply(kWcdma), 0, "\"WCDMA\""},
      {cell_reply(kGsm), 0, "\"GSM\""},
      {cell_reply(with_state(kLte, "LIMSRV")), 0, "buSc"},
      {cell_reply("+QENG: \"servingcell\",\"SEARCH\""), 0, "buSc"},
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"4G\",724"), 0, "\"4G\""},
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"A-MUCH-LONGER-NAME\",724"), -1, "untouched"},
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"LTE\""), -1, "untouched"},  // cut short
      {cell_reply("+QENG: \"servingcell\",\"NOCONN\""), -1, "untouched"},
      {"AT+QENG=\"servingcell\"\n\n\nERROR\n\n", -1, "untouched"},
  };
  for (const auto &c : cases) {
    char rat[QUORVEL_TECHNOLOGY_SIZE] = "untouched";
    EXPECT_EQ(ops::parse_technology(c.reply.c_str(), rat), c.result) << c.reply;
    EXPECT_STREQ(rat, c.rat) << c.reply;
  }
}

// A report with an unknown name is still an answer, given as six dashes with result 0. A reply
// without the report line is a failure, given as five dashes with -1. The two texts differ by one
// character, and callers may compare them, so neither length may change.
TEST(RadioParsers, AccessTechnologyIsOneOfNineNames) {
  const struct {
    const char *line;
    int result;
    const char *name;
  } cases[] = {
      {"+QNWINFO: \"FDD LTE\",\"72405\",\"LTE BAND 7\",2850", 0, "FDD LTE"},
      {"+QNWINFO: \"TDD LTE\",\"72405\",\"LTE BAND 38\",38000", 0, "TDD LTE"},
      {"+QNWINFO: \"HSPA+\",\"72405\",\"WCDMA 2100\",10700", 0, "HSPA+"},
      {"+QNWINFO: \"GSM\",\"72405\",\"GSM 900\",1", 0, "GSM"},
      {"+QNWINFO: \"NONE\"", 0, "------"},
      {"+QNWINFO: \"FDD LTE-ADVANCED-AND-THEN-SOME-MORE\",\"72405\"", 0, "------"},
      {"+QNWINFO: No Service", 0, "------"},
      {"OK", -1, "-----"},
  };
  for (const auto &c : cases) {
    char name[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "untouched";
    const std::string reply = std::string("AT+QNWINFO\n\n\n") + c.line + "\n\n\n\nOK\n\n";
    EXPECT_EQ(ops::parse_access_technology(reply.c_str(), name), c.result) << c.line;
    EXPECT_STREQ(name, c.name) << c.line;
  }
}

// The context number has to match as a whole number: in the case with contexts 2 and 10, the 1
// that starts 10 must not be taken for context 1. If context 1 is not listed, or is listed without
// a state, the status becomes -1 rather than staying at the caller's value.
TEST(RadioParsers, ContextOneWhereverItIsListed) {
  const struct {
    const char *lines;
    int result, status;
  } cases[] = {
      {"+CGACT: 1,1\n\n+CGACT: 2,0", 0, 1},
      {"+CGACT: 2,0\n\n+CGACT: 1,1", 0, 1},
      {"+CGACT: 1,0", 0, 0},
      {"+CGACT: 2,1\n\n+CGACT: 10,1", -1, -1},
      {"+CGACT: 1", -1, -1},
      {"", -1, -1},
  };
  for (const auto &c : cases) {
    int status = 7;
    const std::string reply = std::string("AT+CGACT?\n\n\n") + c.lines + "\n\n\n\nOK\n\n";
    EXPECT_EQ(ops::parse_context_state(reply.c_str(), &status), c.result) << c.lines;
    EXPECT_EQ(status, c.status) << c.lines;
  }
}

// Each number is stored as it is read, so a line with two of them fails but has already changed
// the first two outputs. A caller must go by the result and not by whether the outputs changed.
TEST(RadioParsers, Temperatures) {
  int t1 = 7, t2 = 7, t3 = 7;
  EXPECT_EQ(ops::parse_temperatures("AT+QTEMP\n\n\n+QTEMP: 36,35,37\n\n\n\nOK\n\n", &t1, &t2, &t3),
            0);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside them would split the macro's arguments.
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{36, 35, 37}));
  t1 = t2 = t3 = 7;
  EXPECT_EQ(ops::parse_temperatures("+QTEMP: 36,35\n\n\n\nOK\n\n", &t1, &t2, &t3), -1);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{36, 35, 7}));
  t1 = t2 = t3 = 7;
  EXPECT_EQ(ops::parse_temperatures("AT+QTEMP\n\n\nERROR\n\n", &t1, &t2, &t3), -1);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{7, 7, 7}));
}

// The expected values fit reading * 0.00734: 500 gives 3.67 and 517 gives 3.79478. They are
// compared bit for bit, so moving the arithmetic to another precision or order can fail the test
// though the voltage looks the same. A line without a reading leaves the output, a reply without
// the line sets it to 0.
TEST(RadioParsers, VoltageInSinglePrecision) {
  const struct {
    const char *line;
    int result;
    float voltage;
  } cases[] = {
      {"+QADC: 1,500", 0, 3.67f}, {"+QADC: 1,517", 0, 3.79478f},
      {"+QADC: 0,0", 0, 0.0f},    {"+QADC: 1", -1, 7.0f},  // no reading: untouched
      {"OK", -1, 0.0f},
  };
  for (const auto &c : cases) {
    float voltage = 7.0f;
    const std::string reply = std::string("AT+QADC=1\n\n\n") + c.line + "\n\n\n\nOK\n\n";
    EXPECT_EQ(ops::parse_voltage(reply.c_str(), &voltage), c.result) << c.line;
    EXPECT_TRUE(same_float(voltage, c.voltage)) << c.line;
  }
}

// ------------------------------------------------------ frequency band --

enum class Tech { lte, wcdma, gsm };

// One channel number and the carrier expected for it. Band 0 marks a channel that must give no
// carrier; its frequency is then not looked at. The band is a label in MHz, and it can differ from
// the frequency: LTE channels 1950 to 2399 lie above 2110 MHz but are labelled 1700.
struct CarrierCase {
  const char *name;
  Tech technology;
  int channel;
  int indicator;    // GSM only
  float frequency;  // compared exactly
  int band;         // 0: no band holds the channel
};

// Sends the case to the lookup of its technology. Only GSM takes the indicator, because channels
// 512 to 810 exist in both the 1800 and the 1900 band: channel 512 is 1805.2 MHz with indicator 0
// and 1930.2 MHz with indicator 1.
std::optional<ops::Carrier> carrier_of(const CarrierCase &c) {
  switch (c.technology) {
    case Tech::lte:
      return ops::lte_carrier(c.channel);
    case Tech::wcdma:
      return ops::wcdma_carrier(c.channel);
    case Tech::gsm:
      return ops::gsm_carrier(c.channel, c.indicator);
  }
  // The switch returns for each enumerator. This line covers an enum value outside them, so that
  // the function has no path without a return value.
  return std::nullopt;
}

// clang-format off
constexpr CarrierCase kCarriers[] = {
    // The frequencies of the module's usual channels.
    {"Lte1800", Tech::lte, 1300, 0, 1815.0f, 1800},
    {"Lte2600", Tech::lte, 3100, 0, 2655.0f, 2600},
    {"Lte700", Tech::lte, 9310, 0, 768.0f, 700},
    {"Lte2100", Tech::lte, 300, 0, 2140.0f, 2100},
    {"Lte3838", Tech::lte, 38000, 0, 2595.0f, 3838},
    {"Lte600", Tech::lte, 68686, 0, 627.0f, 600},
    {"Wcdma2100", Tech::wcdma, 10700, 0, 2140.0f, 2100},
    {"Wcdma1900Additional", Tech::wcdma, 412, 0, 1932.5f, 1900},
    {"Wcdma1800", Tech::wcdma, 1300, 0, 1835.0f, 1800},
    {"Wcdma850", Tech::wcdma, 4400, 0, 880.0f, 850},  // band VI channels are band V
    {"Wcdma900", Tech::wcdma, 3000, 0, 940.0f, 900},
    {"Gsm900", Tech::gsm, 1, 0, 935.2f, 900},
    {"Gsm900Extended", Tech::gsm, 1000, 0, 930.2f, 900},
    {"Gsm850", Tech::gsm, 128, 0, 869.2f, 850},
    {"Dcs1800", Tech::gsm, 512, 0, 1805.2f, 1800},
    {"Pcs1900", Tech::gsm, 512, 1, 1930.2f, 1900},
    // GSM sums in double precision: single precision would give the
    // neighbouring floats of these.
    {"Gsm850Double", Tech::gsm, 130, 0, 869.6f, 850},
    {"Dcs1800Double", Tech::gsm, 513, 0, 1805.4f, 1800},
    {"Pcs1900Double", Tech::gsm, 513, 1, 1930.4f, 1900},
    // The first and last channel of every band.
    {"Lte3", Tech::lte, 1200, 0, 1805.0f, 1800},     {"Lte3", Tech::lte, 1949, 0, 1879.9f, 1800},
    {"Lte7", Tech::lte, 2750, 0, 2620.0f, 2600},     {"Lte7", Tech::lte, 3449, 0, 2689.9f, 2600},
    {"Lte28", Tech::lte, 9210, 0, 758.0f, 700},      {"Lte28", Tech::lte, 9659, 0, 802.9f, 700},
    {"Lte41", Tech::lte, 39650, 0, 2496.0f, 4141},   {"Lte41", Tech::lte, 41589, 0, 2689.9f, 4141},
    {"Lte38", Tech::lte, 37750, 0, 2570.0f, 3838},   {"Lte38", Tech::lte, 38249, 0, 2619.9f, 3838},
    {"Lte1", Tech::lte, 0, 0, 2110.0f, 2100},        {"Lte1", Tech::lte, 599, 0, 2169.9f, 2100},
    {"Lte2", Tech::lte, 600, 0, 1930.0f, 1900},      {"Lte2", Tech::lte, 1199, 0, 1989.9f, 1900},
    {"Lte4", Tech::lte, 1950, 0, 2110.0f, 1700},     {"Lte4", Tech::lte, 2399, 0, 2154.9f, 1700},
    {"Lte5", Tech::lte, 2400, 0, 869.0f, 850},       {"Lte5", Tech::lte, 2649, 0, 893.9f, 850},
    {"Lte8", Tech::lte, 3450, 0, 925.0f, 900},       {"Lte8", Tech::lte, 3799, 0, 959.9f, 900},
    {"Lte12", Tech::lte, 5000, 0, 728.0f, 700},      {"Lte12", Tech::lte, 5179, 0, 745.9f, 700},
    {"Lte13", Tech::lte, 5180, 0, 746.0f, 700},      {"Lte13", Tech::lte, 5279, 0, 755.9f, 700},
    {"Lte14", Tech::lte, 5280, 0, 758.0f, 700},      {"Lte14", Tech::lte, 5379, 0, 767.9f, 700},
    {"Lte66", Tech::lte, 66436, 0, 2110.0f, 1700},   {"Lte66", Tech::lte, 67335, 0, 2199.9f, 1700},
    {"Lte71", Tech::lte, 68586, 0, 617.0f, 600},     {"Lte71", Tech::lte, 68935, 0, 651.9f, 600},
    {"WcdmaI", Tech::wcdma, 10562, 0, 2112.4f, 2100}, {"WcdmaI", Tech::wcdma, 10838, 0, 2167.6f, 2100},
    {"WcdmaII", Tech::wcdma, 9662, 0, 1932.4f, 1900}, {"WcdmaII", Tech::wcdma, 9938, 0, 1987.6f, 1900},
    {"WcdmaII+", Tech::wcdma, 687, 0, 1987.5f, 1900},
    {"WcdmaIII", Tech::wcdma, 1162, 0, 1807.4f, 1800}, {"WcdmaIII", Tech::wcdma, 1513, 0, 1877.6f, 1800},
    {"WcdmaIV", Tech::wcdma, 1537, 0, 2112.4f, 1700}, {"WcdmaIV", Tech::wcdma, 1738, 0, 2152.6f, 1700},
    {"WcdmaV", Tech::wcdma, 4357, 0, 871.4f, 850},    {"WcdmaV", Tech::wcdma, 4458, 0, 891.6f, 850},
    {"WcdmaV+", Tech::wcdma, 1007, 0, 871.5f, 850},   {"WcdmaV+", Tech::wcdma, 1087, 0, 887.5f, 850},
    {"WcdmaVIII", Tech::wcdma, 2937, 0, 927.4f, 900}, {"WcdmaVIII", Tech::wcdma, 3088, 0, 957.6f, 900},
    {"Gsm850", Tech::gsm, 251, 1, 893.8f, 850},      {"Gsm900", Tech::gsm, 0, 1, 935.0f, 900},
    {"Gsm900", Tech::gsm, 124, 0, 959.8f, 900},      {"Gsm900", Tech::gsm, 955, 0, 921.2f, 900},
    {"Gsm900", Tech::gsm, 1023, 0, 934.8f, 900},     {"Dcs1800", Tech::gsm, 885, 0, 1879.8f, 1800},
    {"Pcs1900", Tech::gsm, 810, 1, 1989.8f, 1900},
    // Channels that no band holds.
    {"LteGap", Tech::lte, 6300, 0, 0, 0},            {"LteNegative", Tech::lte, -1, 0, 0, 0},
    {"LteAfter8", Tech::lte, 3800, 0, 0, 0},         {"LteAfter14", Tech::lte, 5380, 0, 0, 0},
    {"LteBefore28", Tech::lte, 9209, 0, 0, 0},       {"LteAfter28", Tech::lte, 9660, 0, 0, 0},
    {"LteBefore38", Tech::lte, 37749, 0, 0, 0},      {"LteBetween38And41", Tech::lte, 38250, 0, 0, 0},
    {"LteAfter41", Tech::lte, 41590, 0, 0, 0},       {"LteBefore66", Tech::lte, 66435, 0, 0, 0},
    {"LteAfter66", Tech::lte, 67336, 0, 0, 0},       {"LteAfter71", Tech::lte, 68936, 0, 0, 0},
    {"Wcdma", Tech::wcdma, 5000, 0, 0, 0},           {"WcdmaBeforeI", Tech::wcdma, 10561, 0, 0, 0},
    {"WcdmaAfterI", Tech::wcdma, 10839, 0, 0, 0},    {"WcdmaNotAdditional", Tech::wcdma, 413, 0, 0, 0},
    {"WcdmaBeforeIII", Tech::wcdma, 1161, 0, 0, 0},  {"WcdmaBetweenIIIAndIV", Tech::wcdma, 1514, 0, 0, 0},
    {"WcdmaAfterIV", Tech::wcdma, 1739, 0, 0, 0},    {"WcdmaBeforeV", Tech::wcdma, 4356, 0, 0, 0},
    {"WcdmaAfterV", Tech::wcdma, 4459, 0, 0, 0},     {"WcdmaAfterVIII", Tech::wcdma, 3089, 0, 0, 0},
    {"GsmAfter900", Tech::gsm, 125, 0, 0, 0},        {"GsmBefore850", Tech::gsm, 127, 0, 0, 0},
    {"GsmAfter850", Tech::gsm, 252, 0, 0, 0},        {"GsmBeforeExtended", Tech::gsm, 954, 0, 0, 0},
    {"GsmAfterExtended", Tech::gsm, 1024, 0, 0, 0},  {"DcsAfter1800", Tech::gsm, 886, 0, 0, 0},
    {"PcsAfter1900", Tech::gsm, 811, 1, 0, 0},       {"Pcs850", Tech::gsm, 850, 1, 0, 0},
    {"DcsPcsOtherIndicator", Tech::gsm, 600, 2, 0, 0}, {"GsmNegative", Tech::gsm, -1, 0, 0, 0},
};
// clang-format on

TEST(Carrier, EveryBandAsItsTableSays) {
  // The table tests both ends of the bands, because a wrong limit or offset shows there first. For
  // LTE the frequency is the band's start plus 0.1 MHz per channel: 1300 lies 100 above 1200, so
  // 1805 + 10 = 1815. For WCDMA channel 10700 it is 10700 / 5 = 2140. GSM steps by 0.2 MHz, and
  // its channels from 955 count back from 1024: 1000 gives 935 - 24 * 0.2 = 930.2.
  for (const CarrierCase &c : kCarriers) {
    const auto carrier = carrier_of(c);
    // Cases without a band end here, since there is no carrier to look into. The channel is part
    // of the message because several rows share one name.
    if (c.band == 0) {
      EXPECT_FALSE(carrier.has_value()) << c.name << " " << c.channel;
      continue;
    }
    // An assertion rather than an expectation, because the lines below dereference the optional,
    // which is undefined when it is empty. It ends the whole test, so the rows after a missing
    // carrier are not tried.
    ASSERT_TRUE(carrier.has_value()) << c.name << " " << c.channel;
    EXPECT_TRUE(same_float(carrier->frequency, c.frequency)) << c.name << " " << c.channel;
    EXPECT_EQ(carrier->band, c.band) << c.name << " " << c.channel;
  }
}

// Turns the serving-cell report into frequency, band and the two LTE bandwidths. The technologies
// treat a channel outside the tables differently: LTE still succeeds, with frequency and band 0
// and its bandwidths kept, while WCDMA and GSM fail. Without service the result is 0 with the
// fixed pair 3.0 and NO_SERVICE_MARK. LTE channel 2850 gives 2620 + 0.1 * 100 = 2630 MHz.
TEST(BandReport, FromTheServingCellReport) {
  const struct {
    const char *name;
    std::string reply;
    int result;
    // An empty initialiser makes all four members zero, which is what each failing case expects.
    ops::BandReport report;
  } cases[] = {
      {"Lte", cell_reply(kLte), 0, {2630.0f, 2600, 5, 5}},
      {"LteOutsideTheBands",
       cell_reply("+QENG: \"servingcell\",\"CONNECT\",\"LTE\",\"TDD\",724,05,1A2B3C4,123,6300,20,"
                  "3,4,3A1,-95,-10,-65,15,40"),
       0,
       {0.0f, 0, 3, 4}},
      {"LteCutBeforeTheBandwidths",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B3C4,123,1300,3,5"),
       -1,
       {}},
      {"Wcdma", cell_reply(kWcdma), 0, {2140.0f, 2100, 0, 0}},
      {"WcdmaOutsideTheBands",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",724,05,1F4A,1A2B3C4,5000,123,1,-85"),
       -1,
       {}},
      {"WcdmaCutBeforeTheChannel",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",724,05,1F4A,1A2B3C4"),
       -1,
       {}},
      {"Gsm", cell_reply(kGsm), 0, {935.2f, 900, 0, 0}},
      {"GsmPcs",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,512,1,-70"),
       0,
       {1930.2f, 1900, 0, 0}},
      {"GsmIndicatorOutsideItsBand",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,850,1,-70"),
       -1,
       {}},
      {"GsmCutBeforeTheIndicator",
       cell_reply("+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,1"),
       -1,
       {}},
      {"WcdmaIsTriedBeforeLte",
       cell_reply(std::string(kWcdma) + "\n\"LTE\""),
       0,
       {2140.0f, 2100, 0, 0}},
      {"LimitedService", cell_reply(with_state(kGsm, "LIMSRV")), 0, {3.0f, NO_SERVICE_MARK, 0, 0}},
      {"Searching",
       cell_reply("+QENG: \"servingcell\",\"SEARCH\""),
       0,
       {3.0f, NO_SERVICE_MARK, 0, 0}},
      {"NoTechnology", cell_reply("+QENG: \"servingcell\",\"NOCONN\""), -1, {}},
      {"TechnologyWithoutReport", "\n\n\"LTE\"\n\nOK\n\n", -1, {}},
  };
  for (const auto &c : cases) {
    // Starts from sevens so that the zeros expected on failure prove a write: the parser has to
    // clear the report itself, and what the caller had in it must not survive.
    ops::BandReport report{7.0f, 7, 7, 7};
    EXPECT_EQ(ops::parse_band_report(c.reply.c_str(), &report), c.result) << c.name;
    EXPECT_TRUE(same_float(report.frequency, c.report.frequency)) << c.name;
    EXPECT_EQ(report.band, c.report.band) << c.name;
    EXPECT_EQ(report.ul_bandwidth, c.report.ul_bandwidth) << c.name;
    EXPECT_EQ(report.dl_bandwidth, c.report.dl_bandwidth) << c.name;
  }
}

// ---------------------------------------------------- through the exports --

using Radio = ModemTest;

// Sets the two model values that decide the form of the serving-cell report. The model's other
// values keep their defaults, and these are the same numbers as in the three sample lines above.
void serve(modemsim::Model &m, Technology technology, const char *state) {
  m.technology = technology;
  m.cell_state = state;
}

// What the queries on the serving-cell report give in each technology and
// state of the model.
struct CellQueriesCase {
  // The 7 in some rows is what the test put into the variable before the call. It stands for a
  // query that returned 0 and wrote nothing, as the quality does on GSM and the 3G level on LTE.
  std::string name;
  Technology technology;
  const char *state;
  int level_2g_3g;  // getSignalLevel2G_3G
  int quality;      // getLevelQuality (7: untouched)
  int cell_id, lac;
  int level_3g;  // getSignalLevel3G (7: untouched)
  const char *rat;
};
void PrintTo(const CellQueriesCase &c, std::ostream *out) {
  *out << c.name;
}

// ModemTest already derives from the GoogleTest base class, so only the parameter interface is
// added. Using TestWithParam as the second base would bring in that base class twice.
class CellQueries : public ModemTest, public ::testing::WithParamInterface<CellQueriesCase> {};

// Five exports ask for the same report and each picks its own fields, so one model state checks
// that they agree. Cell id and area code must come out right for each technology although the
// reports order them differently.
TEST_P(CellQueries, PickTheirWordsOfTheReport) {
  const CellQueriesCase &c = GetParam();
  sim().model([&](modemsim::Model &m) { serve(m, c.technology, c.state); });
  int level = 7, quality = 7, cell_id = 7, lac = 7, level_3g = 7;
  char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
  EXPECT_EQ(quorvel_getSignalLevel2G_3G_wRetry(&level, 0), 0);
  EXPECT_EQ(level, c.level_2g_3g);
  EXPECT_EQ(quorvel_getLevelQuality_wRetry(&quality, 0), 0);
  EXPECT_EQ(quality, c.quality);
  EXPECT_EQ(quorvel_getCellIdAndLac_wRetry(&cell_id, &lac, 0), 0);
  EXPECT_EQ(cell_id, c.cell_id);
  EXPECT_EQ(lac, c.lac);
  EXPECT_EQ(quorvel_getSignalLevel3G_wRetry(&level_3g, 0), 0);
  EXPECT_EQ(level_3g, c.level_3g);
  EXPECT_EQ(quorvel_getTechnology_wRetry(rat, 0), 0);
  EXPECT_STREQ(rat, c.rat);

  // One command per export: with a retry count of 0 a success sends its command once, and no
  // export answers from the report another one fetched.
  EXPECT_EQ(sim().count("AT+QENG=\"servingcell\""), 5);
  for (const modemsim::Record &record : sim().records())
    EXPECT_TRUE(record.lock_held);
  // The semaphore is back at 1, so each export released the lock it held while its command was on
  // the port. A lock left taken would make the next user of the module wait.
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

// The two LIMSRV rows keep cell id, area code and LTE quality from the report. Only the levels and
// the technology name change, to NO_SERVICE_MARK, 0 and buSc.
INSTANTIATE_TEST_SUITE_P(
    Ops, CellQueries,
    ::testing::Values(CellQueriesCase{"LteIdle", Technology::lte, "NOCONN", -95, -10, 0x1A2B3C4,
                                      0x3A1, 7, "\"LTE\""},
                      CellQueriesCase{"LteLimitedService", Technology::lte, "LIMSRV",
                                      NO_SERVICE_MARK, -10, 0x1A2B3C4, 0x3A1, 0, "buSc"},
                      CellQueriesCase{"WcdmaConnected", Technology::wcdma, "CONNECT", -85, -6,
                                      0x1A2B3C4, 0x1F4A, -85, "\"WCDMA\""},
                      CellQueriesCase{"GsmIdle", Technology::gsm, "NOCONN", -70, 7, 0x2B3C, 0x1F4A,
                                      -70, "\"GSM\""},
                      CellQueriesCase{"GsmLimitedService", Technology::gsm, "LIMSRV",
                                      NO_SERVICE_MARK, 7, 0x2B3C, 0x1F4A, 0, "buSc"}),
    [](const ::testing::TestParamInfo<CellQueriesCase> &info) { return info.param.name; });

// With no cell the exports do not agree, and callers depend on each form: the level fails with
// NO_SERVICE_MARK, the quality fails with 0, the cell id and area code fail untouched, while the
// 3G level and the technology name succeed with 0 and buSc.
TEST_F(Radio, SearchingModuleHasNoCell) {
  sim().model([](modemsim::Model &m) { serve(m, Technology::lte, "SEARCH"); });
  int level = 7, quality = 7, cell_id = 7, lac = 7, level_3g = 7;
  char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
  EXPECT_EQ(quorvel_getSignalLevel2G_3G_wRetry(&level, 0), -1);  // the export retries it
  EXPECT_EQ(level, NO_SERVICE_MARK);
  EXPECT_EQ(quorvel_getLevelQuality_wRetry(&quality, 0), -1);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(quorvel_getCellIdAndLac_wRetry(&cell_id, &lac, 0), -1);
  EXPECT_EQ(cell_id, 7);
  EXPECT_EQ(lac, 7);
  EXPECT_EQ(quorvel_getSignalLevel3G_wRetry(&level_3g, 0), 0);
  EXPECT_EQ(level_3g, 0);
  EXPECT_EQ(quorvel_getTechnology_wRetry(rat, 0), 0);
  EXPECT_STREQ(rat, "buSc");
}

// The parser accepts a report this short and returns 0, with zeros for what is missing. The
// queries must therefore also check that their own word was carried; otherwise a level of 0 or a
// cell id of 0 would be handed out as a reading.
TEST_F(Radio, ReportCutBeforeTheValuesGivesNoValues) {
  sim().on("AT+QENG=\"servingcell\"",
           Reply().line("+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05").ok());
  int level = 7, quality = 7, cell_id = 7, lac = 7;
  EXPECT_EQ(quorvel_getSignalLevel2G_3G_wRetry(&level, 0), -1);
  EXPECT_EQ(level, NO_SERVICE_MARK);
  EXPECT_EQ(quorvel_getLevelQuality_wRetry(&quality, 0), -1);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(quorvel_getCellIdAndLac_wRetry(&cell_id, &lac, 0), -1);
  EXPECT_EQ(cell_id, 7);
  EXPECT_EQ(lac, 7);
}

// The changed model values must arrive in words 6, 7 and 14 and nowhere else. The value -2 goes
// into word 14 although it is the last field of the line, and it also shows that the sign is kept.
TEST_F(Radio, InfoTddHandsOverTheWholeRecord) {
  sim().model([](modemsim::Model &m) {
    m.lte.earfcn = 1300;
    m.lte.band = 3;
    m.lte.srxlev = -2;
  });
  ServingCellInfo info = filled_with(77);
  EXPECT_EQ(quorvel_getInfoTdd_wRetry(&info, 0), 0);
  EXPECT_EQ(words_of(info), changed(kLteWords, {{6, 1300}, {7, 3}, {14, -2}}));

  // A reply that ends well but holds no report is a failure. It still clears the technology word,
  // as the parser does; compare the port failure at the end of this file, where the record is not
  // touched at all.
  sim().on("AT+QENG=\"servingcell\"", Reply().ok());
  info = filled_with(77);
  EXPECT_EQ(quorvel_getInfoTdd_wRetry(&info, 0), -1);
  EXPECT_EQ(words_of(info), kUntouchedButTechnology);
}

// The same rules as in the parser's test, seen through the export. The model's index 20 gives -73,
// and the module without a cell gives a success with NO_SERVICE_MARK. The scripted replies come
// last because they take the place of the model's answer to the command.
TEST_F(Radio, SignalLevel2G) {
  int rssi = 7, ber = 7;
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), 0);
  EXPECT_EQ(rssi, -73);
  EXPECT_EQ(ber, 99);

  sim().model([](modemsim::Model &m) { serve(m, Technology::gsm, "SEARCH"); });  // +CSQ: 99,99
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), 0);
  EXPECT_EQ(rssi, NO_SERVICE_MARK);
  EXPECT_EQ(ber, 99);

  // Put back to 7 because the earlier queries left real values in them; otherwise an untouched
  // output could not be recognised. The error below is then tried on these sevens and has to
  // replace them with 0.
  rssi = ber = 7;
  sim().on("AT+CSQ", Reply().line("+CSQ: 20").ok());
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), -1);
  EXPECT_EQ(rssi, 7);
  EXPECT_EQ(ber, 7);
  sim().on("AT+CSQ", Reply().error());
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), -1);
  EXPECT_EQ(rssi, 0);
  EXPECT_EQ(ber, 0);
}

// The answer's second number is the state. In the second case the line also carries area and cell
// behind it, and these must not disturb the reading. The last case gives the two registrations
// different states, so an export that read the other one's line would fail.
TEST_F(Radio, RegistrationStates) {
  const struct {
    std::function<void(modemsim::Model &)> model;
    int stat, data_stat;
  } states[] = {
      {[](modemsim::Model &) {}, 1, 1},
      {[](modemsim::Model &m) {
         m.registration_report = 2;  // with the area and the cell
         m.registration = 5;
         m.data_registration_report = 2;
         m.data_registration = 5;
       },
       5, 5},
      {[](modemsim::Model &m) {
         m.registration = 2;
         m.data_registration = 0;
       },
       2, 0},
  };
  for (const auto &c : states) {
    sim().model(c.model);
    int stat = 7, data_stat = 7;
    EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), 0);
    EXPECT_EQ(stat, c.stat);
    EXPECT_EQ(quorvel_getStatusDataRegister_wRetry(&data_stat, 0), 0);
    EXPECT_EQ(data_stat, c.data_stat);
  }
  // A line with only one number, and no line at all, carry no state.
  for (const Reply &reply : {Reply().line("+CREG: 2").line("+CGREG: 2").ok(), Reply().ok()}) {
    // Both commands get the same reply, which holds a line for each key. On failure the state is
    // set to -1, which is no registration state, so a caller that ignores the result does not take
    // its old value for a fresh one.
    sim().on("AT+CREG?", reply);
    sim().on("AT+CGREG?", reply);
    int stat = 7, data_stat = 7;
    EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), -1);
    EXPECT_EQ(stat, -1);
    EXPECT_EQ(quorvel_getStatusDataRegister_wRetry(&data_stat, 0), -1);
    EXPECT_EQ(data_stat, -1);
  }
}

// The answer is the query's own line, the last before the final result
// code: an unsolicited report ahead of it may begin with the same key, in
// the long form with its location unquoted too.
TEST_F(Radio, RegistrationIsTheQuerysOwnLine) {
  // The query's line starts with the report mode and has the state second; an unsolicited one
  // starts with the state. In the first case, taking the second number of the first line would
  // give 1 from 0001 instead of 5. Being last is not enough either: a later line with a single
  // number is passed over, and so is a line behind OK.
  const struct {
    const char *name;
    Reply reply;
    int stat;
  } cases[] = {
      {"long report, location unquoted",
       Reply().line("+CREG: 1,0001,0010,0").line("+CREG: 2,5,\"0001\",\"0010\",0").ok(), 5},
      {"long report, location quoted",
       Reply().line("+CREG: 1,\"0001\",\"0010\",7").line("+CREG: 0,5").ok(), 5},
      {"short report before", Reply().line("+CREG: 5").line("+CREG: 0,1").ok(), 1},
      {"short report after", Reply().line("+CREG: 0,1").line("+CREG: 5").ok(), 1},
      {"report after the final result code", Reply().line("+CREG: 0,2").ok().line("+CREG: 1,1"), 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim().on("AT+CREG?", c.reply);
    int stat = 7;
    EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), 0);
    EXPECT_EQ(stat, c.stat);
  }
  sim().on("AT+CGREG?",
           Reply().line("+CGREG: 1,0001,0010,0").line("+CGREG: 2,5,\"0001\",\"0010\",0").ok());
  int stat = 7;
  EXPECT_EQ(quorvel_getStatusDataRegister_wRetry(&stat, 0), 0);
  EXPECT_EQ(stat, 5);
}

// The order of the contexts must not matter, and an active context 2 does not stand in for context
// 1. An inactive context 1 is a successful answer of 0, while an absent one fails with -1, as does
// an error from the module.
TEST_F(Radio, DataConnectionOfContextOne) {
  const struct {
    std::vector<modemsim::PdpActivation> contexts;
    int result, status;
  } cases[] = {
      {{{1, true}, {2, false}}, 0, 1},
      {{{2, false}, {1, true}}, 0, 1},
      {{{1, false}}, 0, 0},
      {{{2, true}}, -1, -1},
      {{}, -1, -1},
  };
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) { m.pdp_activations = c.contexts; });
    int status = 7;
    EXPECT_EQ(quorvel_getStatusDataConnection_wRetry(&status, 0), c.result);
    EXPECT_EQ(status, c.status);
  }
  sim().on("AT+CGACT?", Reply().error());
  int status = 7;
  EXPECT_EQ(quorvel_getStatusDataConnection_wRetry(&status, 0), -1);
  EXPECT_EQ(status, -1);
}

// Six dashes with result 0 mean that the module answered without a known technology, as it does
// while searching. Five dashes with -1 mean that its reply had no such line. With an empty
// override the model names the technology itself, FDD LTE for LTE.
TEST_F(Radio, AccessTechnology) {
  const struct {
    Technology technology;
    const char *state;
    const char *access;  // the model's, or empty
    int result;
    const char *name;
  } cases[] = {
      {Technology::lte, "NOCONN", "", 0, "FDD LTE"},
      {Technology::wcdma, "CONNECT", "HSPA+", 0, "HSPA+"},
      {Technology::gsm, "NOCONN", "EDGE", 0, "EDGE"},
      {Technology::lte, "SEARCH", "", 0, "------"},  // "No Service"
  };
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) {
      serve(m, c.technology, c.state);
      m.network_access = c.access;
    });
    char name[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
    EXPECT_EQ(quorvel_getAccessTecnology_wRetry(name, 0), c.result);
    EXPECT_STREQ(name, c.name);
  }
  sim().on("AT+QNWINFO", Reply().ok());
  char name[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
  EXPECT_EQ(quorvel_getAccessTecnology_wRetry(name, 0), -1);
  EXPECT_STREQ(name, "-----");
}

// The band report through the model's channel numbers.
TEST_F(Radio, FrequencyBandOfTheServingCell) {
  // Changes only the channel, bandwidths or state of the model, so the frequency has to be worked
  // out from the report. WCDMA channel 412 is one of the additional channels of the 1900 band:
  // 1850.1 + 412 / 5 = 1932.5 MHz, where the plain rule of channel / 5 would give 82.4.
  const struct {
    const char *name;
    std::function<void(modemsim::Model &)> cell;
    int result;
    float frequency;
    int band, ul, dl;
  } cases[] = {
      {"Lte",
       [](modemsim::Model &m) {
         m.lte.earfcn = 68686;
         m.lte.ul_bandwidth = 3;
         m.lte.dl_bandwidth = 2;
       },
       0, 627.0f, 600, 3, 2},
      {"LteOutsideTheBands", [](modemsim::Model &m) { m.lte.earfcn = 6300; }, 0, 0.0f, 0, 5, 5},
      {"Wcdma",
       [](modemsim::Model &m) {
         m.technology = Technology::wcdma;
         m.wcdma.uarfcn = 412;
       },
       0, 1932.5f, 1900, 0, 0},
      {"WcdmaOutsideTheBands",
       [](modemsim::Model &m) {
         m.technology = Technology::wcdma;
         m.wcdma.uarfcn = 5000;
       },
       -1, 0.0f, 0, 0, 0},
      {"Gsm",
       [](modemsim::Model &m) {
         m.technology = Technology::gsm;
         m.gsm.arfcn = 512;
         m.gsm.band = 1;
       },
       0, 1930.2f, 1900, 0, 0},
      {"LimitedService", [](modemsim::Model &m) { m.cell_state = "LIMSRV"; }, 0, 3.0f,
       NO_SERVICE_MARK, 0, 0},
      {"Searching", [](modemsim::Model &m) { m.cell_state = "SEARCH"; }, 0, 3.0f, NO_SERVICE_MARK,
       0, 0},
  };
  for (const auto &c : cases) {
    // Starts each case from the default model, so the technology and channel set by one case do
    // not reach the next. The LimitedService row, for example, sets nothing but the state.
    sim().model([](modemsim::Model &m) { m = modemsim::Model{}; });
    sim().model(c.cell);
    float frequency = 7.0f;
    int band = 7, ul = 7, dl = 7;
    // Standard output and, by descriptor 2, standard error are captured for this one call. The two
    // checks at the end want both empty: a channel outside the bands is reported by the result
    // alone.
    Captured out, err(2);
    EXPECT_EQ(quorvel_getFrequencyBand_wRetry(&frequency, &band, &ul, &dl, 1), c.result) << c.name;
    EXPECT_TRUE(same_float(frequency, c.frequency)) << c.name;
    EXPECT_EQ(band, c.band) << c.name;
    EXPECT_EQ(ul, c.ul) << c.name;
    EXPECT_EQ(dl, c.dl) << c.name;
    EXPECT_EQ(out.text(), "") << c.name;
    EXPECT_EQ(err.text(), "") << c.name;
  }
}

TEST_F(Radio, Temperatures) {
  int t1 = 7, t2 = 7, t3 = 7;
  EXPECT_EQ(quorvel_getTemperature_wRetry(&t1, &t2, &t3, 0), 0);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{36, 35, 37}));

  sim().on("AT+QTEMP", Reply().line("+QTEMP: 40,41").ok());
  t1 = t2 = t3 = 7;
  // The counter keeps running from one test to the next, so only the difference across the call
  // has a meaning.
  const unsigned pauses = quorvel_test_retry_pauses();
  EXPECT_EQ(quorvel_getTemperature_wRetry(&t1, &t2, &t3, 1), -1);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{40, 41, 7}));
  // The count covers the whole test: one command from the successful query at the top and two from
  // this call, whose retry count of 1 allows a second attempt.
  EXPECT_EQ(sim().count("AT+QTEMP"), 3);                // repeated until 0: two attempts,
  EXPECT_EQ(quorvel_test_retry_pauses() - pauses, 2u);  // each followed by a pause
}

// The line is used although the module never ends its reply.
TEST_F(Radio, TemperaturesWithoutFinalResultCode) {
  // The scripted reply ends without OK or an error code. The report line itself is complete, so
  // the query succeeds with it; a scan that insisted on the final code would lose a good reading.
  sim().on("AT+QTEMP", Reply().line("+QTEMP: 36,35,37"));
  int t1 = 7, t2 = 7, t3 = 7;
  EXPECT_EQ(quorvel_getTemperature_wRetry(&t1, &t2, &t3, 0), 0);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{36, 35, 37}));
}

// A reply cut inside its last number by a reboot: "3" may be the start of
// "37", so the third temperature is not read.
// Numbers out of their range are no reading: an index beyond the table of
// levels (and one that would overflow the dBm arithmetic) fails.
TEST_F(Radio, SignalIndexOutOfRangeIsNoLevel) {
  // Indexes 0 to 31 are levels and 99 means not known; anything else fails and leaves the output
  // alone. Index 32 would otherwise pass as -113 + 64 = -49. Doubling 2000000000 gives 4000000000,
  // beyond the 2147483647 of a 32-bit int, so the range has to be checked before the arithmetic.
  // In 20x the digits are followed by a letter, so it is no number.
  const struct {
    const char *line;
    int result, rssi;
  } cases[] = {
      {"+CSQ: 31,99", 0, -51},        {"+CSQ: 99,99", 0, NO_SERVICE_MARK},
      {"+CSQ: 32,99", -1, 7},         {"+CSQ: 98,99", -1, 7},
      {"+CSQ: 100,99", -1, 7},        {"+CSQ: -1,99", -1, 7},
      {"+CSQ: 2000000000,99", -1, 7}, {"+CSQ: 20x,99", -1, 7},
  };
  for (const auto &c : cases) {
    sim().on("AT+CSQ", Reply().line(c.line).ok());
    int rssi = 7, ber = 7;
    EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), c.result) << c.line;
    EXPECT_EQ(rssi, c.rssi) << c.line;
  }
}

// The raw text has no line end behind the 3. The commas show 36 and 35 to be complete, so these
// two are stored, while the third output keeps its 7 and the call fails.
TEST_F(Radio, TemperatureCutByARebootIsNotRead) {
  sim().on("AT+QTEMP", Reply().raw("\r\n+QTEMP: 36,35,3").reboot(300ms));
  int t1 = 7, t2 = 7, t3 = 7;
  EXPECT_EQ(quorvel_getTemperature_wRetry(&t1, &t2, &t3, 0), -1);
  EXPECT_EQ((std::array{t1, t2, t3}), (std::array{36, 35, 7}));
}

// The technology name is followed by more fields, which is what makes it count, so the missing
// final code does not turn the answer into a failure.
TEST_F(Radio, TechnologyWithoutFinalResultCode) {
  sim().on("AT+QENG=\"servingcell\"", Reply().line(kWcdma));
  char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
  EXPECT_EQ(quorvel_getTechnology_wRetry(rat, 0), 0);
  EXPECT_STREQ(rat, "\"WCDMA\"");
}

// The model holds the raw reading and the export returns volts, for example 517 * 0.00734 =
// 3.79478. The two failures differ as in the parser: a line without a reading leaves the 7, an
// error sets the output to 0.
TEST_F(Radio, SupplyVoltage) {
  const struct {
    int adc;
    float voltage;
  } cases[] = {{500, 3.67f}, {517, 3.79478f}, {0, 0.0f}};
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) { m.supply_adc = c.adc; });
    float voltage = 7.0f;
    EXPECT_EQ(quorvel_getVoltageModule_wRetry(&voltage, 0), 0);
    EXPECT_TRUE(same_float(voltage, c.voltage));
  }
  float voltage = 7.0f;
  sim().on("AT+QADC=1", Reply().line("+QADC: 1").ok());
  EXPECT_EQ(quorvel_getVoltageModule_wRetry(&voltage, 0), -1);
  EXPECT_EQ(voltage, 7.0f);
  sim().on("AT+QADC=1", Reply().error());
  EXPECT_EQ(quorvel_getVoltageModule_wRetry(&voltage, 0), -1);
  EXPECT_EQ(voltage, 0.0f);
}

// ------------------------------------------ null pointers, port failure --

// Each call made once: its message, where it goes, and no attempt at all
// (no port opened, no retry pause, the lock never taken).
TEST_F(Radio, NullPointersAreRefusedWithTheirMessage) {
  int value = 0;
  float number = 0;
  const struct {
    // Each call is wrapped so that it runs only inside the loop, after the capture has begun.
    // Called while the table is being built, its message would go to the real output.
    std::function<int()> call;
    const char *out;
    const char *err;
  } cases[] = {
      {[] { return quorvel_getSignalLevel2G_3G_wRetry(nullptr, 3); },
       "Erro: parametro stat invalido: ponteiro NULL\n", ""},
      {[] { return quorvel_getStatusRegister_wRetry(nullptr, 3); },
       "Erro: parametro stat invalido: ponteiro NULL\n", ""},
      {[] { return quorvel_getStatusDataRegister_wRetry(nullptr, 3); },
       "Erro: parametro stat invalido: ponteiro NULL\n", ""},
      {[] { return quorvel_getInfoTdd_wRetry(nullptr, 3); },
       "Erro: parametro stat invalido: ponteiro NULL\n", ""},
      {[] { return quorvel_getAccessTecnology_wRetry(nullptr, 3); },
       "Erro: parametro tecnology invalido: ponteiro NULL\n", ""},
      {[&] { return quorvel_getCellIdAndLac_wRetry(nullptr, &value, 3); },
       "invalid ponteir: \"cell_id\" is NULL\n", ""},
      {[&] { return quorvel_getCellIdAndLac_wRetry(&value, nullptr, 3); },
       "invalid ponteir: \"lac\" is NULL\n", ""},
      {[&] { return quorvel_getTemperature_wRetry(&value, nullptr, &value, 3); },
       "Erro: parametro invalido: ponteiro NULL\n", ""},
      // Required by the exports themselves: nothing is printed.
      {[] { return quorvel_getLevelQuality_wRetry(nullptr, 3); }, "", ""},
      {[] { return quorvel_getStatusDataConnection_wRetry(nullptr, 3); }, "", ""},
      {[&] { return quorvel_getSignalLevel2G_wRetry(&value, nullptr, 3); }, "", ""},
      {[&] { return quorvel_getFrequencyBand_wRetry(&number, &value, nullptr, &value, 3); }, "",
       ""},
      {[] { return quorvel_getVoltageModule_wRetry(nullptr, 3); }, "", ""},
  };
  // The calls ask for three retries on purpose: if a null pointer were treated as an ordinary
  // failure, the pause counter would grow. The calls with two or more outputs pass one null among
  // valid pointers, so checking only the first would not be enough.
  const unsigned pauses = quorvel_test_retry_pauses();
  for (const auto &c : cases) {
    Captured out, err(2);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
  }
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);
}

// The operations themselves, as the table holds them: the band report's
// message goes to standard error.
TEST_F(Radio, NullPointersReachingTheOperations) {
  // Some exports refuse a null pointer silently, so the messages of the operations beneath them
  // can be reached only by calling through the function table that quorvel_install hands out.
  ModemOps *table = nullptr;
  ASSERT_EQ(quorvel_install(&table), 0);
  int value = 0;
  float number = 0;
  {
    Captured out, err(2);
    // Only the last of the four pointers is null, so all of them have to be checked before
    // anything is written or the port is opened. The braces end this capture before the loop below
    // starts its own.
    EXPECT_EQ(table->getFrequencyBand(&number, &value, &value, nullptr), -1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "Erro: parametro invalido: ponteiro NULL\n");
  }
  const struct {
    std::function<int()> call;
    const char *out;
  } cases[] = {
      {[&] { return table->getSignalLevel2G(nullptr, &value); },
       "Erro: parametro rssi invalido: ponteiro NULL\n"},
      {[&] { return table->getSignalLevel3G(nullptr); },
       "Erro: parametro rssi invalido: ponteiro NULL\n"},
      {[&] { return table->getLevelQuality(nullptr); },
       "Erro: parametro stat invalido: ponteiro NULL\n"},
      {[&] { return table->getStatusDataConnection(nullptr); },
       "Erro: parametro status invalido: ponteiro NULL\n"},
      {[&] { return table->getTechnology(nullptr); },
       "Erro: parametro rat invalido: ponteiro NULL\n"},
      {[&] { return table->getVoltageModule(nullptr); },
       "Erro: parametro voltage invalido: ponteiro NULL\n"},
  };
  for (const auto &c : cases) {
    Captured out;
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(out.text(), c.out);
  }
  EXPECT_EQ(sim().openings(), 0);
}

TEST_F(Radio, PortThatCannotBeOpened) {
  // Destroying the simulator takes away the port, so each call below fails at opening it and no
  // reply is ever parsed.
  sim_.reset();
  // The message has no line end of its own. That is why the texts of several calls run together
  // without a separator in the check further down.
  const std::string standard = "Erro ao abrir a porta: " + port_path_;
  int a = 7, b = 7, c = 7;
  float number = 7.0f;
  char text[QUORVEL_TECHNOLOGY_SIZE] = "untouched";
  // The calls share the output variables of this test by reference. That works because none of
  // them writes on a port failure, and the checks after the loop would show one that did.
  // VoltageModule is the exception in its message: it fails without printing.
  const struct {
    const char *name;
    std::function<int()> call;
    std::string out, err;
  } cases[] = {
      {"SignalLevel2G", [&] { return quorvel_getSignalLevel2G_wRetry(&a, &b, 0); }, standard, ""},
      {"SignalLevel3G", [&] { return quorvel_getSignalLevel3G_wRetry(&a, 0); }, standard, ""},
      {"SignalLevel2G_3G", [&] { return quorvel_getSignalLevel2G_3G_wRetry(&a, 0); }, standard, ""},
      {"LevelQuality", [&] { return quorvel_getLevelQuality_wRetry(&a, 0); }, standard, ""},
      {"CellIdAndLac", [&] { return quorvel_getCellIdAndLac_wRetry(&a, &b, 0); }, standard, ""},
      {"StatusRegister", [&] { return quorvel_getStatusRegister_wRetry(&a, 0); }, standard, ""},
      {"StatusDataRegister", [&] { return quorvel_getStatusDataRegister_wRetry(&a, 0); }, standard,
       ""},
      {"AccessTecnology", [&] { return quorvel_getAccessTecnology_wRetry(text, 0); }, standard, ""},
      {"Temperature", [&] { return quorvel_getTemperature_wRetry(&a, &b, &c, 0); }, standard, ""},
      {"VoltageModule", [&] { return quorvel_getVoltageModule_wRetry(&number, 0); }, "", ""},
  };
  for (const auto &call : cases) {
    Captured out, err(2);
    EXPECT_EQ(call.call(), -1) << call.name;
    EXPECT_EQ(out.text(), call.out) << call.name;
    EXPECT_EQ(err.text(), call.err) << call.name;
  }
  // Outputs untouched so far.
  EXPECT_EQ((std::array{a, b, c}), (std::array{7, 7, 7}));
  EXPECT_EQ(number, 7.0f);
  EXPECT_STREQ(text, "untouched");

  // These three write their failure values.
  ServingCellInfo info = filled_with(77);
  int band = 7, ul = 7, dl = 7;
  {
    Captured out, err(2);
    EXPECT_EQ(quorvel_getStatusDataConnection_wRetry(&a, 0), -1);
    EXPECT_EQ(quorvel_getTechnology_wRetry(text, 0), -1);
    EXPECT_EQ(quorvel_getInfoTdd_wRetry(&info, 0), -1);
    EXPECT_EQ(quorvel_getFrequencyBand_wRetry(&number, &band, &ul, &dl, 1), -1);
    // Three of the four calls print to standard output, one message each. The band query writes to
    // standard error instead, with a full stop added, and its message appears once although it was
    // given a retry count of 1.
    EXPECT_EQ(out.text(), standard + standard + standard);
    EXPECT_EQ(err.text(), standard + ".");
  }
  EXPECT_EQ(a, -1);
  EXPECT_STREQ(text, "----");
  // The record was not touched, not even its technology word. A caller can thus tell a port that
  // did not open from a reply without a report, which sets that word to 0.
  EXPECT_EQ(words_of(info), words_of(filled_with(77)));
  // The band query clears its four outputs on failure, so the 7 that the voltage query left in
  // number is gone, and a caller never finds an old frequency beside a failed result.
  EXPECT_EQ(number, 0.0f);
  EXPECT_EQ((std::array{band, ul, dl}), (std::array{0, 0, 0}));
}

}  // namespace
}  // namespace quorvel::testing
