// The port and the modem lock that the library was built with, for the
// tool's help, its version and its diagnosis of a module that cannot be
// reached. (The test build of the tool gives those of its test module.)
#pragma once

namespace quorvel::cli {

const char *built_port_path();
// The two arguments given to ftok() for the modem lock's key.
const char *built_lock_path();
int built_lock_project();
// The host directory whose files the profile upload sends ("/etc/").
const char *built_upload_directory();

}  // namespace quorvel::cli
