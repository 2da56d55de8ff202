// Rows of the GNSS engine. The engine keeps a fix, and its switches are
// answered with OK whatever its state, so that each can be repeated. The
// fix is read with the prompt-aware reader, which ends at the module's OK:
// no idle tick passes.
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

void engine_with_fix(modemsim::Simulator &sim) {
  sim.model([](modemsim::Model &m) {
    m.gnss_on = true;
    m.gnss_fixed = true;
  });
  for (const char *command : {"AT+QGPS=1", "AT+QGPSEND"})
    sim.on(command, modemsim::Reply().ok());
}

const Registrar kRows({
    {"enableGPS",
     engine_with_fix,
     {{"AT+QGPS=1"}},
     0,
     [] { return quorvel_enableGPS_wRetry(0) == 0; }},
    {"disableGPS",
     engine_with_fix,
     {{"AT+QGPSEND"}},
     0,
     [] { return quorvel_disableGPS_wRetry(0) == 0; }},
    {"cloneNmeaSentence",
     {},
     {{"AT+QGPSCFG=\"outport\",\"none\""}},
     0,
     [] { return quorvel_cloneNmeaSentence_wRetry(0) == 0; }},
    {"getLocal",
     engine_with_fix,
     {{.write = "AT+QGPSLOC?", .bytes = Bytes::as_they_come}},
     0,
     [] {
       double latitude = 0, longitude = 0;
       return quorvel_getLocal_wRetry(&latitude, &longitude, 0) == 0;
     }},
    {"getGpsTime",
     engine_with_fix,
     {{.write = "AT+QGPSLOC?", .bytes = Bytes::as_they_come}},
     0,
     [] {
       GpsTime time;
       return quorvel_getGpsTime_wRetry(&time, 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
