// Build-time settings: where the module's AT port is and which System V key
// serialises access to it.
#pragma once

namespace quorvel::settings {

// Device path of the module's AT port.
const char *port_path();

// The two arguments given to ftok() for the modem lock's key.
const char *lock_path();
int lock_project();

}  // namespace quorvel::settings
