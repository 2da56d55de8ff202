// Connection mode and frequency from the host configuration.
#include "quorvel.h"

// The band preset of the host configuration and the band and scan-mode
// setters this export drives are not part of the library yet; until they
// are, the export refuses every selection.
extern "C" QUORVEL_API int quorvel_setConnectionModeAndFrequency_wRetry(FreqTechnology) {
  return -1;
}
