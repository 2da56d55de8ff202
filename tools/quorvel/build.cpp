#include "build.hpp"

#if !defined(QUORVEL_PORT_PATH) || !defined(QUORVEL_LOCK_PATH) || !defined(QUORVEL_LOCK_PROJECT)
#error "the port and the lock are set by the build"
#endif

namespace quorvel::cli {

const char *built_port_path() {
  return QUORVEL_PORT_PATH;
}

const char *built_lock_path() {
  return QUORVEL_LOCK_PATH;
}

int built_lock_project() {
  return QUORVEL_LOCK_PROJECT;
}

const char *built_upload_directory() {
  return "/etc/";
}

}  // namespace quorvel::cli
