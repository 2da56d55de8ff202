// Where the module's AT port is, which System V key serialises access to
// it, and the host directory that profile files are uploaded from.
//
// The port and the lock have built-in values, which the host may change at
// run time: the settings file (QUORVEL_CONFIG_FILE, /etc/quorvel.conf), and
// above it the environment (QUORVEL_PORT, QUORVEL_LOCK_PATH,
// QUORVEL_LOCK_PROJECT, read through secure_getenv, so that a set-user-ID
// program keeps the file's or the built-in values). Each setting is taken
// from the first source that gives a well-formed value; a malformed value
// is reported on standard output, once, and the next source is used. The
// sources are read once per process, at the first use of a setting.
#pragma once

namespace quorvel::settings {

// The longest port or lock path a source may give, in bytes.
constexpr int kPathMax = 255;

// Device path of the module's AT port.
const char *port_path();

// The two arguments given to ftok() for the modem lock's key.
const char *lock_path();
int lock_project();

// The host directory that holds the profile files to upload, with its
// trailing '/' ("/etc/"); fixed when the library is built.
const char *upload_directory();

}  // namespace quorvel::settings
