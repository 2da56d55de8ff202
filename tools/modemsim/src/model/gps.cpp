// The GNSS engine: off, on without a fix, or on with the fix of the model;
// and where it sends its NMEA sentences.
#include <cstdio>
#include <string>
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
  r.model.gnss_on = false;
  return ok();
}

Reply fix_line(Request &r) {
  const Model &m = r.model;
  if (!m.gnss_on) return cme(kSessionNotActive);
  if (!m.gnss_fixed) return cme(kNotFixedNow);
  const GnssFix &f = m.fix;
  char satellites[16];
  std::snprintf(satellites, sizeof satellites, "%02d", f.satellites);
  return line_ok("+QGPSLOC: " + f.utc + "," + f.latitude + "," + f.longitude + "," + f.hdop + "," +
                 f.altitude + "," + std::to_string(f.fix_mode) + "," + f.course + "," +
                 f.speed_kmh + "," + f.speed_knots + "," + f.date + "," + satellites);
}

// AT+QGPSCFG="outport"[,"<port>"]
Reply configure(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args[0] != "outport" || args.size() > 2) return error();
  if (args.size() == 1) return line_ok("+QGPSCFG: \"outport\",\"" + r.model.nmea_outport + "\"");
  if (args[1] != "none" && args[1] != "usbnmea" && args[1] != "uartnmea") return error();
  r.model.nmea_outport = args[1];
  return ok();
}

const Command kCommands[] = {
    {"AT+QGPS=", Match::prefix, engine_on},    {"AT+QGPS?", Match::exact, engine_query},
    {"AT+QGPSEND", Match::exact, engine_off},  {"AT+QGPSLOC?", Match::exact, fix_line},
    {"AT+QGPSCFG=", Match::prefix, configure},
};

}  // namespace

std::span<const Command> gps_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
