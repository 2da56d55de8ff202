#pragma once

#include "quorvel.h"

namespace quorvel {

// The table that quorVel_init installed, or null before.
const ModemOps *installed_table();

}  // namespace quorvel
