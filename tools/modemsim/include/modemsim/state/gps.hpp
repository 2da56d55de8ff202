// The GNSS engine.
#pragma once

#include <string>

namespace modemsim {

// The GNSS engine's current fix, as "+QGPSLOC:" reports it.
struct GnssFix {
  std::string utc = "141516.000";  // hhmmss.sss
  std::string latitude = "2330.1234S";
  std::string longitude = "04637.5678W";
  std::string hdop = "0.7";
  std::string altitude = "62.2";
  int fix_mode = 2;
  std::string course = "0.00";
  std::string speed_kmh = "0.0";
  std::string speed_knots = "0.0";
  std::string date = "050723";  // ddmmyy
  int satellites = 9;
};

struct GnssState {
  // GNSS engine
  bool gnss_on = false;
  bool gnss_fixed = true;  // while on: a fix line, or "+CME ERROR: 516"
  GnssFix fix;
  std::string nmea_outport = "usbnmea";  // +QGPSCFG "outport"
};

}  // namespace modemsim
