// Build-time settings: where the module's AT port is, which System V key
// serialises access to it, and the host directory that profile files are
// uploaded from.
#pragma once

namespace quorvel::settings {

// Device path of the module's AT port.
const char *port_path();

// The two arguments given to ftok() for the modem lock's key.
const char *lock_path();
int lock_project();

// The host directory that holds the profile files to upload, with its
// trailing '/' ("/etc/").
const char *upload_directory();

}  // namespace quorvel::settings
