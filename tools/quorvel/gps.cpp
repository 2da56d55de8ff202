// gps: the module's GNSS engine, its position and the time of its fix.
#include <cmath>
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field latitude{"latitude", "Latitude"};
  Field longitude{"longitude", "Longitude"};
  Field altitude_m{"altitude_m", "Altitude"};
  Field satellites{"satellites", "Satellites"};
  Field time{"time", "Time of the fix"};
} kFields;

std::string degrees(double value, char positive, char negative) {
  return fixed(std::fabs(value), 6) + "° " + (value < 0 ? negative : positive);
}

void fix(Tool &tool) {
  double latitude = 0, longitude = 0;
  tool.require(QUORVEL_CALL(tool, quorvel_getLocal_wRetry, &latitude, &longitude, tool.count()),
               "no fix (is the engine on? quorvel gps on)");
  Report &report = tool.report();
  report.add(kFields.latitude, latitude, degrees(latitude, 'N', 'S'));
  report.add(kFields.longitude, longitude, degrees(longitude, 'E', 'W'));
  report.line("Decimal degrees", fixed(latitude, 6) + ", " + fixed(longitude, 6));
  // The library reports the position only: the altitude and the
  // satellites come from the module's fix line, read once more.
  const Passed line = pass_through(tool, "AT+QGPSLOC?", 0);
  const FixExtras extras = line.result.ok() ? parse_fix_extras(line.reply) : FixExtras{};
  if (extras.altitude_m) {
    report.add(kFields.altitude_m, rounded(*extras.altitude_m, 1),
               fixed(*extras.altitude_m, 1) + " m");
  } else {
    report.add(kFields.altitude_m, nullptr, "not reported");
  }
  if (extras.satellites) {
    report.add(kFields.satellites, *extras.satellites, std::to_string(*extras.satellites));
  } else {
    report.add(kFields.satellites, nullptr, "not reported");
  }
}

void time(Tool &tool) {
  GpsTime when{};
  tool.require(QUORVEL_CALL(tool, quorvel_getGpsTime_wRetry, &when, tool.count()),
               "no fix (is the engine on? quorvel gps on)");
  // The library gives the fix's time three hours behind UTC.
  char iso[40];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d-03:00", when.year, when.month,
                when.day, when.hour, when.minute, when.second);
  Report &report = tool.report();
  report.set("/year", when.year);
  report.set("/month", when.month);
  report.set("/day", when.day);
  report.set("/hour", when.hour);
  report.set("/minute", when.minute);
  report.set("/second", when.second);
  report.set("/utc_offset", "-03:00");
  std::string text = iso;
  text[10] = ' ';
  report.add(kFields.time, iso, text.substr(0, 19) + " (UTC-03:00)");
}

// clang-format off
constexpr Act kEngine[] = {
    {"on", "Switch the engine on",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_enableGPS_wRetry, t.count()); },
     "the module did not answer", "gps_on", "GPS", "on"},
    {"off", "Switch the engine off",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_disableGPS_wRetry, t.count()); },
     "the module did not answer", "gps_off", "GPS", "off"},
    {"nmea-off", "Stop the module's NMEA sentences",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_cloneNmeaSentence_wRetry, t.count()); },
     "the module did not answer", "nmea_off", "GPS", "NMEA output off"},
};
// clang-format on

}  // namespace

void add_gps(Commands &commands, CLI::App &app) {
  CLI::App *gps = commands.group(app, "gps", "The module's GNSS engine");
  add_acts(commands, *gps, kEngine);
  commands.command(*gps, "fix", "Position of the current fix, its altitude and satellites", fix);
  commands.command(*gps, "time", "Date and time of the current fix", time);
}

}  // namespace quorvel::cli
