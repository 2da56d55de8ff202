// The library's operations: one attempt at one AT service each. They fill
// the slots of the operation table; the exported wrappers repeat them.
#pragma once

#include <type_traits>

#include "quorvel.h"

namespace quorvel::ops {

// One attempt at each operation of the table (its family's file holds it).
#define QUORVEL_OPERATION(slot, member, form, required, family, params, ...) int member params;
#include "ops/operations.def"

// The connection mode export drives the band setter and the scan-mode
// setter through the slots of the operation table, which the face hands in
// (null for an empty slot or a table that is not installed).
struct ModeSetters {
  int (*band)(FreqTechnology freq_technology);
  int (*scan_mode)(unsigned int type);
};
int setConnectionModeAndFrequency(FreqTechnology freq_technology, const ModeSetters &setters);

}  // namespace quorvel::ops
