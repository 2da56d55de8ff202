// The data counter.
#pragma once

#include <cstdint>

namespace modemsim {

struct DataCounterState {
  // Data counter
  uint64_t bytes_sent = 5368709120;       // +QGDCNT: <bytes sent>,<bytes received>
  uint64_t bytes_received = 12884901888;  // both above 2^32 by default
  int counter_autosave = 0;               // +QAUGDCNT: seconds between saves, 0 never
};

}  // namespace modemsim
