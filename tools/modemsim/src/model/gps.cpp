// The GNSS engine: off, on without a fix, or on with the fix of the model;
// and where it sends its NMEA sentences.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// The engine's error codes.
inline constexpr int kSessionOngoing = 504;
inline constexpr int kSessionNotActive = 505;
inline constexpr int kNotFixedNow = 516;

// AT+QGPS=1 starts the engine; it is an error while it runs.
Reply engine_on(Request &r) {
  // Blanks around the 1 are accepted; any other value, 0 included, is an error before the engine's
  // state is looked at.
  if (trim(r.args) != "1") return error();
  if (r.model.gnss_on) return cme(kSessionOngoing);
  r.model.gnss_on = true;
  return ok();
}

Reply engine_query(Request &r) {
  return line_ok(std::string("+QGPS: ") + (r.model.gnss_on ? "1" : "0"));
}

Reply engine_off(Request &r) {
  if (!r.model.gnss_on) return cme(kSessionNotActive);
  // Only the engine's switch changes. gnss_fixed and the stored position stay, so a later
  // AT+QGPS=1 can report the same fix at once.
  r.model.gnss_on = false;
  return ok();
}

Reply fix_line(Request &r) {
  const Model &m = r.model;
  // The switch is tested before the fix, so a stopped engine answers 505 even while gnss_fixed is
  // set.
  if (!m.gnss_on) return cme(kSessionNotActive);
  if (!m.gnss_fixed) return cme(kNotFixedNow);
  const GnssFix &f = m.fix;
  char satellites[16];
  // Two digits at least: 7 satellites are sent as "07".
  std::snprintf(satellites, sizeof satellites, "%02d", f.satellites);
  return line_ok("+QGPSLOC: " + f.utc + "," + f.latitude + "," + f.longitude + "," + f.hdop + "," +
                 f.altitude + "," + std::to_string(f.fix_mode) + "," + f.course + "," +
                 f.speed_kmh + "," + f.speed_knots + "," + f.date + "," + satellites);
}

// AT+QGPSCFG="outport"[,"<port>"]
Reply configure(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  // The empty test must come first, as args[0] is read right after it. Names are compared exactly,
  // case included.
  if (args.empty() || args[0] != "outport" || args.size() > 2) return error();
  if (args.size() == 1) return line_ok("+QGPSCFG: \"outport\",\"" + r.model.nmea_outport + "\"");
  // The same three ports are listed for the nmea_outport state key below; a new port has to go
  // into both.
  if (args[1] != "none" && args[1] != "usbnmea" && args[1] != "uartnmea") return error();
  r.model.nmea_outport = args[1];
  return ok();
}

const Command kCommands[] = {
    {"AT+QGPS=", Match::prefix, engine_on},    {"AT+QGPS?", Match::exact, engine_query},
    {"AT+QGPSEND", Match::exact, engine_off},  {"AT+QGPSLOC?", Match::exact, fix_line},
    {"AT+QGPSCFG=", Match::prefix, configure},
};

// ------------------------------------------------------------ state keys --

const StateKey kState[] = {
    switch_key<&Model::gnss_on>("gnss_on"),
    switch_key<&Model::gnss_fixed>("gnss_fixed"),
    word_key<&Model::nmea_outport, "none|usbnmea|uartnmea">("nmea_outport"),
    field_key<&Model::fix, &GnssFix::utc>("gnss_utc"),
    field_key<&Model::fix, &GnssFix::latitude>("gnss_latitude"),
    field_key<&Model::fix, &GnssFix::longitude>("gnss_longitude"),
    field_key<&Model::fix, &GnssFix::hdop>("gnss_hdop"),
    field_key<&Model::fix, &GnssFix::altitude>("gnss_altitude"),
    field_key<&Model::fix, &GnssFix::fix_mode>("gnss_fix_mode"),
    field_key<&Model::fix, &GnssFix::course>("gnss_course"),
    field_key<&Model::fix, &GnssFix::speed_kmh>("gnss_speed_kmh"),
    field_key<&Model::fix, &GnssFix::speed_knots>("gnss_speed_knots"),
    field_key<&Model::fix, &GnssFix::date>("gnss_date"),
    field_key<&Model::fix, &GnssFix::satellites>("gnss_satellites"),
};

// ------------------------------------------------------ control commands --

std::optional<double> decimal(std::string_view text) {
  // strtod reads up to a terminating NUL, which a string_view need not have, hence the copy.
  const std::string copy(trim(text));
  char *end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The whole word must be used up, so "12abc" fails; isfinite turns away "inf", "nan" and
  // overflows such as "1e999".
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Degrees as the fix reports them: degrees and minutes to four places,
// then the hemisphere ("2330.1234S", "04637.5678W").
std::string degrees_minutes(double degrees, int degree_digits, char positive, char negative) {
  // Rounding comes before the split so that a carry reaches the degrees: 9.99999999 gives 6000000
  // units, 10 degrees 00.0000, never 60 minutes. -23.502057 gives 14101234 units: 23 degrees, 30
  // minutes and 1234, "2330.1234S".
  const long long units = std::llround(std::fabs(degrees) * 60 * 10000);  // 1/10000 minute
  char text[64];
  std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld%c", degree_digits, units / 600000,
                units % 600000 / 10000, units % 10000, degrees < 0 ? negative : positive);
  return text;
}

// "fix LATITUDE LONGITUDE [ALTITUDE]" in decimal degrees (south and west
// negative) and metres: the engine has a fix there. "fix lost": it has
// none; "fix" alone: it has its fix again.
std::string fix(ControlRequest &r) {
  Model &m = r.model;
  const std::string_view args = trim(r.args);
  if (args == "lost") {
    // The position itself is kept, so that a bare "fix" can bring it back.
    m.gnss_fixed = false;
    return "";
  }
  std::vector<std::string_view> words;
  // Each step drops the word just pushed from the front of rest and trims the blanks after it, so
  // runs of blanks yield no empty words.
  for (std::string_view rest = args; !rest.empty(); rest = trim(rest.substr(words.back().size())))
    words.push_back(rest.substr(0, rest.find(' ')));
  // No words at all passes: that is the bare "fix".
  if (words.size() == 1 || words.size() > 3)
    return "usage: fix [LATITUDE LONGITUDE [ALTITUDE]|lost]";
  if (!words.empty()) {
    // All values are checked before the first is stored, so a refused command leaves the old fix
    // whole.
    const std::optional<double> latitude = decimal(words[0]);
    const std::optional<double> longitude = decimal(words[1]);
    if (!latitude || std::fabs(*latitude) > 90) return "the latitude is -90 to 90 degrees";
    if (!longitude || std::fabs(*longitude) > 180) return "the longitude is -180 to 180 degrees";
    if (words.size() == 3 && !decimal(words[2])) return "the altitude is a number of metres";
    m.fix.latitude = degrees_minutes(*latitude, 2, 'N', 'S');
    m.fix.longitude = degrees_minutes(*longitude, 3, 'E', 'W');
    // The altitude is stored as typed, not reformatted; when left out, the previous one stays.
    if (words.size() == 3) m.fix.altitude = std::string(words[2]);
  }
  // This does not start the engine: AT+QGPSLOC? still answers 505 until gnss_on is set.
  m.gnss_fixed = true;
  return "";
}

const ControlCommand kControls[] = {
    {"fix", "fix [LAT LON [ALT]|lost]", fix, "the GNSS engine has a fix there, or loses it"},
};

}  // namespace

// The tables and handlers above are local to this file; the rest of the program reaches them
// through this function.
Family gps_family() {
  return {"gps", kCommands, kState, kControls};
}

}  // namespace modemsim::detail
