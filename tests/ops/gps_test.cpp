// The GNSS engine: the fix line, position and time conversions on
// real-looking replies, then the exports against the simulator's engine.
#include "ops/gps.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// Follows a GNSS fix from its reply line to the values callers receive. The line is first split
// into text fields, then the coordinates become signed decimal degrees and the UTC time and date
// become a record three hours earlier; each stage is tested alone on literal text. The later tests
// run the exports against the simulator, whose model holds the engine state and the fields of the
// fix. Throughout, a failed conversion must leave the caller's outputs as they were.
constexpr char kFixLine[] =
    "+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2,0.00,0.0,0.0,050723,09";

// Wraps a fix line as the module would send it, with the echo of the command before it and the
// final OK after it. A parser that mistook the echo for the line would fail on these replies.
std::string fix_reply(const std::string &line) {
  return "AT+QGPSLOC?\n\n\n\n" + line + "\n\n\n\nOK\n\n";
}

// ------------------------------------------------------------ fix line --

TEST(FixLine, ReadsTheElevenFields) {
  // The fields stay text exactly as they came, except for the fix mode and the satellite count,
  // which become numbers: "09" is read as decimal 9.
  ops::Fix fix;
  // An assertion, since the field checks below mean nothing if the line was not read whole.
  ASSERT_EQ(ops::parse_fix(fix_reply(kFixLine), fix), ops::FixRead::whole);
  EXPECT_STREQ(fix.utc, "141516.000");
  EXPECT_STREQ(fix.latitude, "2330.1234S");
  EXPECT_STREQ(fix.longitude, "04637.5678W");
  EXPECT_STREQ(fix.hdop, "0.7");
  EXPECT_STREQ(fix.altitude, "62.2");
  EXPECT_EQ(fix.fix_mode, 2);
  EXPECT_STREQ(fix.course, "0.00");
  EXPECT_STREQ(fix.speed_kmh, "0.0");
  EXPECT_STREQ(fix.speed_knots, "0.0");
  EXPECT_STREQ(fix.date, "050723");
  EXPECT_EQ(fix.satellites, 9);
}

// The two texts mark how far reading got. Latitude is the second field of the line and date the
// tenth, so an empty date beside a filled latitude means that reading stopped in between.
struct FixCase {
  std::string name;
  std::string reply;
  ops::FixRead read;
  std::string latitude;  // as far as the line was read
  std::string date;
};
// Lets GoogleTest name the case in a failure message; it has to stand in the namespace of FixCase
// to be found.
void PrintTo(const FixCase &c, std::ostream *out) {
  *out << c.name;
}

class FixLines : public ::testing::TestWithParam<FixCase> {};

// The expectations for unread fields are empty strings, so they also rely on a new Fix starting
// with empty texts.
TEST_P(FixLines, AreReadAsFarAsTheyGo) {
  const FixCase &c = GetParam();
  ops::Fix fix;
  EXPECT_EQ(ops::parse_fix(c.reply, fix), c.read);
  EXPECT_EQ(fix.latitude, c.latitude);
  EXPECT_EQ(fix.date, c.date);
}

// Reading stops at the first field that is missing, too long or not a number where one is needed,
// and what came before it is kept. The 20-character altitude is the fifth field, so latitude is
// filled and date is not. An empty course is still a valid field and the line stays whole. The key
// must begin a line: with an "x" in front of it there is no fix line at all, while a key with
// nothing behind it is a partial one.
INSTANTIATE_TEST_SUITE_P(
    Ops, FixLines,
    ::testing::Values(
        FixCase{"MoreFieldsAreIgnored", fix_reply(std::string(kFixLine) + ",1,2"),
                ops::FixRead::whole, "2330.1234S", "050723"},
        FixCase{"EmptyCourse",
                fix_reply("+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2,,0.0,0.0,"
                          "050723,09"),
                ops::FixRead::whole, "2330.1234S", "050723"},
        FixCase{"NoFix", "AT+QGPSLOC?\n\n\n\n+CME ERROR: 516\n\n", ops::FixRead::no_line, "", ""},
        FixCase{"EchoOnly", "AT+QGPSLOC?\n\n", ops::FixRead::no_line, "", ""},
        // The key at the very end of the reply: its first field is empty.
        FixCase{"KeyAtTheEnd", "+QGPSLOC:", ops::FixRead::partial, "", ""},
        FixCase{"KeyInsideALine", fix_reply(std::string("x") + kFixLine), ops::FixRead::no_line, "",
                ""},
        FixCase{"EndsAfterTheDate",
                fix_reply("+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2,0.00,0.0,0.0,"
                          "050723"),
                ops::FixRead::partial, "2330.1234S", "050723"},
        FixCase{"EndsAfterTheLongitude", fix_reply("+QGPSLOC: 141516.000,2330.1234S,04637.5678W"),
                ops::FixRead::partial, "2330.1234S", ""},
        FixCase{"OverlongField",
                fix_reply("+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,"
                          "12345678901234567890,2,0.00,0.0,0.0,050723,09"),
                ops::FixRead::partial, "2330.1234S", ""},
        FixCase{"FixModeNotANumber",
                fix_reply("+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2D,0.00,0.0,"
                          "0.0,050723,09"),
                ops::FixRead::partial, "2330.1234S", ""}),
    [](const ::testing::TestParamInfo<FixCase> &info) { return info.param.name; });

// ------------------------------------------------------------ position --

TEST(FixPosition, SignedDecimalDegrees) {
  // The last two digits before the point belong to the minutes. "2330.1234S" is 23 degrees and
  // 30.1234 minutes, so 23 + 30.1234 / 60 = 23.502056..., negative for south. West is negative in
  // the same way.
  double degrees = 0;
  ASSERT_TRUE(ops::parse_latitude("2330.1234S", degrees));
  EXPECT_DOUBLE_EQ(degrees, -(23 + 30.1234 / 60.0));
  // A literal worked out apart from the formula, so that the check doesn't merely repeat the
  // parser's arithmetic.
  EXPECT_NEAR(degrees, -23.502056666, 1e-9);
  ASSERT_TRUE(ops::parse_latitude("2330.1234N", degrees));
  EXPECT_DOUBLE_EQ(degrees, 23 + 30.1234 / 60.0);
  ASSERT_TRUE(ops::parse_longitude("04637.5678W", degrees));
  EXPECT_DOUBLE_EQ(degrees, -(46 + 37.5678 / 60.0));
  EXPECT_NEAR(degrees, -46.62613, 1e-9);
  ASSERT_TRUE(ops::parse_longitude("04637.5678E", degrees));
  EXPECT_DOUBLE_EQ(degrees, 46 + 37.5678 / 60.0);
  ASSERT_TRUE(ops::parse_latitude("0000.0000N", degrees));
  EXPECT_EQ(degrees, 0.0);
}

// The layout is fixed: four digits for a latitude or five for a longitude, a point, four decimals
// and one capital hemisphere letter of the right axis. That is why "2330.123S" is refused for a
// missing decimal and "4637.5678W" for a missing leading zero, although both could be read as
// numbers.
TEST(FixPosition, MalformedFieldsLeaveTheValue) {
  for (const char *latitude :
       {"", "2330.1234", "2330.1234E", "2330.1234s", "2330.123S", "02330.1234S", "23301234S",
        "2330,1234S", "2a30.1234S", "2330.12 4S"}) {
    // Set again for each text, so that a write by one malformed field can't hide behind another.
    double degrees = 7;
    EXPECT_FALSE(ops::parse_latitude(latitude, degrees)) << latitude;
    EXPECT_EQ(degrees, 7) << latitude;
  }
  for (const char *longitude : {"", "04637.5678", "04637.5678N", "4637.5678W", "04637.56789W"}) {
    double degrees = 7;
    EXPECT_FALSE(ops::parse_longitude(longitude, degrees)) << longitude;
    EXPECT_EQ(degrees, 7) << longitude;
  }
}

// ---------------------------------------------------------------- time --

// The record's six words, year first, compared at once.
std::array<int, 6> fields(const GpsTime &time) {
  return {time.year, time.month, time.day, time.hour, time.minute, time.second};
}

// The expected record counts just for cases that are read. The refused ones leave it empty, and
// the test compares with the untouched record instead.
struct TimeCase {
  std::string name;
  std::string utc;
  std::string date;
  bool read;
  GpsTime time;
};
// Found by GoogleTest through the namespace of TimeCase, so that failures show the case name.
void PrintTo(const TimeCase &c, std::ostream *out) {
  *out << c.name;
}

class FixTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FixTime, IsThreeHoursBehindUtc) {
  const TimeCase &c = GetParam();
  // Six different values, so a single field written before a later one was refused would show.
  const GpsTime untouched{1, 2, 3, 4, 5, 6};
  GpsTime time = untouched;
  EXPECT_EQ(ops::parse_fix_time(c.utc, c.date, time), c.read);
  EXPECT_EQ(fields(time), fields(c.read ? c.time : untouched));
}

// Taking three hours off may borrow from the day, the month and the year. 01:00 on 1 March becomes
// 22:00 on 29 February in 2024 but on 28 February in 2023, and midnight on 1 January of year "00",
// read as 2000, lands in 1999. Second 60 is kept as a leap second, while minute 60 and hour 24 are
// refused. The date needs exactly six digits and must exist: 29 February 2023 does not.
INSTANTIATE_TEST_SUITE_P(
    Ops, FixTime,
    ::testing::Values(
        TimeCase{"Afternoon", "141516.000", "050723", true, {2023, 7, 5, 11, 15, 16}},
        TimeCase{"ThreeUtcIsMidnight", "030000.000", "050723", true, {2023, 7, 5, 0, 0, 0}},
        TimeCase{"IntoThePreviousDay", "020000.000", "050723", true, {2023, 7, 4, 23, 0, 0}},
        TimeCase{"IntoThePreviousMonth", "000000.000", "010823", true, {2023, 7, 31, 21, 0, 0}},
        TimeCase{"IntoThePreviousYear", "011500.000", "010124", true, {2023, 12, 31, 22, 15, 0}},
        TimeCase{"IntoALeapDay", "010000.000", "010324", true, {2024, 2, 29, 22, 0, 0}},
        TimeCase{"PastACommonFebruary", "010000.000", "010323", true, {2023, 2, 28, 22, 0, 0}},
        TimeCase{"IntoTheCentury", "000000.000", "010100", true, {1999, 12, 31, 21, 0, 0}},
        TimeCase{"WithoutFraction", "235959", "311223", true, {2023, 12, 31, 20, 59, 59}},
        TimeCase{"LeapSecond", "235960.000", "311216", true, {2016, 12, 31, 20, 59, 60}},
        TimeCase{"ShortTime", "14151", "050723", false, {}},
        TimeCase{"EmptyTime", "", "050723", false, {}},
        TimeCase{"TimeNotDigits", "14a516.000", "050723", false, {}},
        TimeCase{"HourOutOfRange", "241516.000", "050723", false, {}},
        TimeCase{"MinuteOutOfRange", "146016.000", "050723", false, {}},
        TimeCase{"ShortDate", "141516.000", "05072", false, {}},
        TimeCase{"LongDate", "141516.000", "0507233", false, {}},
        TimeCase{"DateNotDigits", "141516.000", "05-723", false, {}},
        TimeCase{"MonthZero", "141516.000", "050023", false, {}},
        TimeCase{"MonthThirteen", "141516.000", "051323", false, {}},
        TimeCase{"DayZero", "141516.000", "000723", false, {}},
        TimeCase{"NoSuchDay", "141516.000", "290223", false, {}}),
    [](const ::testing::TestParamInfo<TimeCase> &info) { return info.param.name; });

// ------------------------------------------------------------- exports --

using Gps = ModemTest;

// Passed to the simulator as a model change of its own, or called first inside a larger one.
// Position and time queries need the engine on; with it off they get no fix line.
void engine_on(modemsim::Model &m) {
  m.gnss_on = true;
}

// The second call sends the command again, so the library doesn't rely on a remembered engine
// state. A result of 0 therefore doesn't prove that this call started the engine.
TEST_F(Gps, EngineOnAndOff) {
  EXPECT_EQ(quorvel_enableGPS_wRetry(0), 0);
  EXPECT_TRUE(sim().model_snapshot().gnss_on);
  // Already on: the module answers an error, which still completes.
  EXPECT_EQ(quorvel_enableGPS_wRetry(0), 0);
  EXPECT_EQ(quorvel_disableGPS_wRetry(0), 0);
  EXPECT_FALSE(sim().model_snapshot().gnss_on);
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+QGPS=1", "AT+QGPS=1", "AT+QGPSEND"}));
}

TEST_F(Gps, PositionOfTheFix) {
  sim().model(engine_on);
  double latitude = 0, longitude = 0;
  EXPECT_EQ(quorvel_getLocal_wRetry(&latitude, &longitude, 0), 0);
  EXPECT_DOUBLE_EQ(latitude, -(23 + 30.1234 / 60.0));
  EXPECT_DOUBLE_EQ(longitude, -(46 + 37.5678 / 60.0));
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QGPSLOC?"});
  // The command must go out while the port's lock is held.
  EXPECT_TRUE(sim().records()[0].lock_held);

  // The digits stay the same and just the hemisphere letters change, so both signs must flip.
  sim().model([](modemsim::Model &m) {
    m.fix.latitude = "2330.1234N";
    m.fix.longitude = "04637.5678E";
  });
  EXPECT_EQ(quorvel_getLocal_wRetry(&latitude, &longitude, 0), 0);
  EXPECT_DOUBLE_EQ(latitude, 23 + 30.1234 / 60.0);
  EXPECT_DOUBLE_EQ(longitude, 46 + 37.5678 / 60.0);
}

// A coordinate whose minutes reach 60, or whose degrees go past the pole
// or the antimeridian, is no position.
TEST_F(Gps, ImpossibleCoordinatesAreNoPosition) {
  // The limits themselves are accepted: exactly 90 and 180 degrees pass, while 90 degrees and
  // 0.0001 minutes does not. Minutes of 60 are refused, not carried: "2360.0000S" is never taken
  // as 24 degrees south.
  const struct {
    const char *latitude, *longitude;
    int result;
  } cases[] = {
      {"9000.0000N", "18000.0000W", 0},  {"2360.0000S", "04637.5678W", -1},
      {"2330.1234S", "04660.0000W", -1}, {"9500.0000N", "04637.5678W", -1},
      {"9000.0001N", "04637.5678W", -1}, {"2330.1234S", "18100.0000E", -1},
  };
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) {
      engine_on(m);
      m.fix.latitude = c.latitude;
      m.fix.longitude = c.longitude;
    });
    // Both outputs are checked after each failure. In the rows with a wrong longitude the latitude
    // is good, so storing it before the longitude was checked would be caught.
    double latitude = 1.5, longitude = 2.5;
    EXPECT_EQ(quorvel_getLocal_wRetry(&latitude, &longitude, 0), c.result) << c.latitude;
    if (c.result != 0) {
      EXPECT_EQ(latitude, 1.5) << c.latitude;
      EXPECT_EQ(longitude, 2.5) << c.latitude;
    }
  }
}

TEST_F(Gps, PositionFailuresLeaveBothOutputs) {
  const struct {
    const char *name;
    void (*change)(modemsim::Model &);
  } cases[] = {
      {"engine off", [](modemsim::Model &m) { m.gnss_on = false; }},
      {"no fix", [](modemsim::Model &m) { m.gnss_fixed = false; }},
      {"latitude without hemisphere", [](modemsim::Model &m) { m.fix.latitude = "2330.1234"; }},
      {"latitude east", [](modemsim::Model &m) { m.fix.latitude = "2330.1234E"; }},
      {"empty longitude", [](modemsim::Model &m) { m.fix.longitude = ""; }},
      {"longitude north", [](modemsim::Model &m) { m.fix.longitude = "04637.5678N"; }},
  };
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) {
      // Each case starts from a fresh model; otherwise the damage of the previous case would stay
      // and could cause the failure in its place. The change comes after the engine is switched
      // on, because the first case switches it off again.
      m = modemsim::Model{};
      engine_on(m);
      c.change(m);
    });
    double latitude = 1.5, longitude = 2.5;
    EXPECT_EQ(quorvel_getLocal_wRetry(&latitude, &longitude, 0), -1) << c.name;
    EXPECT_EQ(latitude, 1.5) << c.name;
    EXPECT_EQ(longitude, 2.5) << c.name;
  }
}

// The trace shows the fields as the module sent them, in UTC, while the record holds the time
// three hours earlier: 14:15:16 in the text, 11:15:16 in the record. The satellite count is
// printed from its number, so "09" appears as 9.
TEST_F(Gps, TimeOfTheFixAfterItsTrace) {
  sim().model(engine_on);
  GpsTime time{};
  Captured out;
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), 0);
  EXPECT_EQ(out.text(),
            "\n UTC: 141516.000 Latitude: 2330.1234S Longitude: 04637.5678W Hdop: 0.7 Altitude: "
            "62.2 Fix: 2 Cog: 0.00 Spkm: 0.0 Spkn: 0.0 \n Date: 050723 Nsat: 9 \n");
  EXPECT_EQ(fields(time), (std::array{2023, 7, 5, 11, 15, 16}));
}

// 01:15 on 1 January 2024 in UTC is 22:15 on 31 December 2023 in the record, so the borrow must
// pass through day, month and year by way of the export too.
TEST_F(Gps, MidnightCarriesIntoThePreviousDay) {
  sim().model([](modemsim::Model &m) {
    engine_on(m);
    m.fix.utc = "011500.000";
    m.fix.date = "010124";
  });
  GpsTime time{};
  // Holds back the trace, which this test doesn't compare.
  Captured quiet;
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), 0);
  EXPECT_EQ(fields(time), (std::array{2023, 12, 31, 22, 15, 0}));
}

TEST_F(Gps, TimeFailuresLeaveTheRecord) {
  const GpsTime untouched{1, 2, 3, 4, 5, 6};
  sim().model([](modemsim::Model &m) { m.gnss_on = true, m.fix.utc = "1415"; });
  GpsTime time = untouched;
  Captured out;
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), -1);
  // Model changes add up, so the good time is put back before the date is broken. Otherwise the
  // time would still be the cause of the failure.
  sim().model([](modemsim::Model &m) { m.fix.utc = "141516.000", m.fix.date = "5723"; });
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), -1);
  sim().model([](modemsim::Model &m) { m.gnss_fixed = false; });
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), -1);
  // The trace shows each fix line that came; the error without one has none.
  EXPECT_EQ(out.text(),
            "\n UTC: 1415 Latitude: 2330.1234S Longitude: 04637.5678W Hdop: 0.7 Altitude: 62.2 "
            "Fix: 2 Cog: 0.00 Spkm: 0.0 Spkn: 0.0 \n Date: 050723 Nsat: 9 \n"
            "\n UTC: 141516.000 Latitude: 2330.1234S Longitude: 04637.5678W Hdop: 0.7 Altitude: "
            "62.2 Fix: 2 Cog: 0.00 Spkm: 0.0 Spkn: 0.0 \n Date: 5723 Nsat: 9 \n");
  EXPECT_EQ(fields(time), fields(untouched));
  EXPECT_EQ(sim().count("AT+QGPSLOC?"), 3);
}

// Null pointers are refused at two levels. The exports return -1 in silence, and the operations
// behind them, reached through the installed table, print a message of their own. Neither level
// opens the port.
TEST_F(Gps, NullOutputsAndPortFailure) {
  double value = 0;
  Captured out;
  EXPECT_EQ(quorvel_getLocal_wRetry(nullptr, &value, 3), -1);
  EXPECT_EQ(quorvel_getGpsTime_wRetry(nullptr, 3), -1);
  EXPECT_EQ(out.text(), "");  // the exports refuse them before the operation
  // The operations print their messages when called through the table.
  ModemOps *ops = nullptr;
  // The table pointer is used right below, so the test must stop here if the installation fails.
  ASSERT_EQ(quorvel_install(&ops), 0);
  Captured messages;
  EXPECT_EQ(ops->getLocal(&value, nullptr), -1);
  EXPECT_EQ(ops->getGpsTime(nullptr), -1);
  EXPECT_EQ(messages.text(),
            "Erro: parametro latitude ou longitude: ponteiro NULL\n"
            "Erro: parametro time ponteiro NULL\n");
  EXPECT_EQ(sim().openings(), 0);

  sim_.reset();
  GpsTime time{};
  Captured notice;
  // The same variable serves for both outputs, since the call fails on the port before it has any
  // position to store.
  EXPECT_EQ(quorvel_getLocal_wRetry(&value, &value, 0), -1);
  EXPECT_EQ(quorvel_getGpsTime_wRetry(&time, 0), -1);
  const std::string open_failure = "Erro ao abrir a porta: " + port_path_;
  EXPECT_EQ(notice.text(), open_failure + open_failure);
}

// Despite the word clone in its name, the call sets the NMEA output port to "none". Its trace
// prints the whole reply, with the echo and the OK.
TEST_F(Gps, NmeaOutputStops) {
  Captured out;
  EXPECT_EQ(quorvel_cloneNmeaSentence_wRetry(0), 0);
  EXPECT_EQ(out.text(),
            "lBuffer close_nmea_sentence: AT+QGPSCFG=\"outport\",\"none\"\n\n\n\nOK\n\n \n");
  EXPECT_EQ(sim().model_snapshot().nmea_outport, "none");
}

// The trace shows whatever arrived, even when the result is -1. Here that is the echo, so the text
// is the one of the successful call without its OK.
TEST_F(Gps, NmeaTraceAlsoAfterATimeOut) {
  sim().on("AT+QGPSCFG=\"outport\",\"none\"", Reply());  // the echo, then nothing
  Captured out;
  EXPECT_EQ(quorvel_cloneNmeaSentence_wRetry(0), -1);
  EXPECT_EQ(out.text(), "lBuffer close_nmea_sentence: AT+QGPSCFG=\"outport\",\"none\"\n\n \n");
}

}  // namespace
}  // namespace quorvel::testing
