// Pure parsers of the GNSS engine's fix line, the module's answer to
// "AT+QGPSLOC?":
//   "AT+QGPSLOC?\n\n\n\n+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2,"
//   "0.00,0.0,0.0,050723,09\n\n\n\nOK\n\n"
// Its eleven fields: UTC time (hhmmss.sss), latitude (ddmm.mmmm and N or S),
// longitude (dddmm.mmmm and E or W), horizontal dilution, altitude, fix mode,
// course over ground, speed in km/h, speed in knots, date (ddmmyy) and the
// number of satellites.
#pragma once

#include <string_view>

#include "quorvel.h"

namespace quorvel::ops {

// The fields of a fix line as texts, but for the two numbers.
struct Fix {
  static constexpr int kFieldSize = 16;  // a longer field makes the line malformed
  char utc[kFieldSize] = {};
  char latitude[kFieldSize] = {};
  char longitude[kFieldSize] = {};
  char hdop[kFieldSize] = {};
  char altitude[kFieldSize] = {};
  int fix_mode = -1;
  char course[kFieldSize] = {};
  char speed_kmh[kFieldSize] = {};
  char speed_knots[kFieldSize] = {};
  char date[kFieldSize] = {};
  int satellites = -1;
};

// How much of a fix line a reply carried.
enum class FixRead {
  no_line,  // no line begins with "+QGPSLOC:"
  partial,  // the line ends early, or a field is too long or not a number
  whole,    // all eleven fields (anything after them is ignored)
};

// Reads the fix line of `reply` into `fix`, field by field: the fields up to
// the first that is missing or malformed are filled, the others stay empty
// (the numbers -1).
FixRead parse_fix(std::string_view reply, Fix &fix);

// A latitude "ddmm.mmmm" followed by N or S in signed decimal degrees,
// negative south: "2330.1234S" is -(23 + 30.1234 / 60). False for any other
// form, and then `degrees` is untouched.
bool parse_latitude(std::string_view field, double &degrees);
// A longitude "dddmm.mmmm" followed by E or W, negative west.
bool parse_longitude(std::string_view field, double &degrees);

// The hours the reported time is behind UTC.
inline constexpr int kHoursBehindUtc = 3;

// The fix's UTC time (hhmmss, a fraction may follow) and date (ddmmyy, the
// year 2000 + yy) as the time kHoursBehindUtc hours behind UTC, the shift
// carried into the date: "011500.000" and "010124" give 2023-12-31 22:15:00.
// False unless the time begins with six digits of a time of day and the date
// is six digits of a real day; then `time` is untouched.
bool parse_fix_time(std::string_view utc, std::string_view date, GpsTime &time);

}  // namespace quorvel::ops
