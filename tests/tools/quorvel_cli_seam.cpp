// Test build of the quorvel tool: before main runs, the test library is
// pointed at the port and the lock that the test names in the environment
// (QUORVEL_TEST_PORT, QUORVEL_TEST_LOCK with QUORVEL_TEST_LOCK_PROJECT, the
// key's project id, and QUORVEL_TEST_UPLOAD for the profile upload's
// directory), and the tool is told the same port and lock in place of the
// built ones, so that it shares the test's own set. The tool's other sources know nothing of it.
#include <cstdlib>
#include <cstring>

#include "base/test_seam.h"
#include "build.hpp"

namespace {

// Copies, because the tool may change its environment.
const char *kept(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? nullptr : strdup(value);
}

const char *g_port = "";
const char *g_lock = "";
const char *g_upload = "/etc/";
int g_lock_project = 213;

struct PointAtTestModule {
  PointAtTestModule() {
    const char *port = kept("QUORVEL_TEST_PORT");
    const char *lock = kept("QUORVEL_TEST_LOCK");
    if (const char *project = std::getenv("QUORVEL_TEST_LOCK_PROJECT")) {
      g_lock_project = std::atoi(project);
    }
    if (port != nullptr && lock != nullptr) {
      quorvel_test_configure(port, lock, g_lock_project);
      g_port = port;
      g_lock = lock;
    }
    if (const char *upload = kept("QUORVEL_TEST_UPLOAD")) {
      quorvel_test_set_upload_directory(upload);
      g_upload = upload;
    }
  }
} point_at_test_module;

}  // namespace

namespace quorvel::cli {

const char *built_port_path() {
  return g_port;
}

const char *built_lock_path() {
  return g_lock;
}

int built_lock_project() {
  return g_lock_project;
}

const char *built_upload_directory() {
  return g_upload;
}

}  // namespace quorvel::cli
