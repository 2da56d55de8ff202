// The connection mode export. It is not a retrying wrapper: it runs the
// sequence once, and drives the band setter and the scan-mode setter
// through their slots of the installed table. Before quorVel_init both
// slots count as calls that failed, once the host's preset has been read.
#include "face/lifecycle.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"

extern "C" QUORVEL_API int quorvel_setConnectionModeAndFrequency_wRetry(
    FreqTechnology freq_technology) {
  const ModemOps *table = quorvel::installed_table();
  const quorvel::ops::ModeSetters setters{
      table != nullptr ? table->setBrasilianBand : nullptr,
      table != nullptr ? table->setConnectionModem : nullptr,
  };
  return quorvel::ops::setConnectionModeAndFrequency(freq_technology, setters);
}
