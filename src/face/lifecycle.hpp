#pragma once

#include "quorvel.h"

namespace quorvel {

// The table that quorVel_init installed, or null before.
const ModemOps *installed_table();

// How many pauses the retrying wrappers have made in this process.
unsigned retry_pauses();

}  // namespace quorvel
