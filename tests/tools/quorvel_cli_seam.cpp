// Test build of the quorvel tool: before main runs, the test library is
// pointed at the port and the lock that the test names in the environment
// (QUORVEL_TEST_PORT, QUORVEL_TEST_LOCK, and QUORVEL_TEST_UPLOAD for the
// profile upload's directory). The tool's own sources know nothing of it.
#include <cstdlib>
#include <cstring>

#include "base/test_seam.h"

namespace {

// Copies, because the tool may change its environment.
const char *kept(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? nullptr : strdup(value);
}

struct PointAtTestModule {
  PointAtTestModule() {
    const char *port = kept("QUORVEL_TEST_PORT");
    const char *lock = kept("QUORVEL_TEST_LOCK");
    if (port != nullptr && lock != nullptr) quorvel_test_configure(port, lock, 213);
    if (const char *upload = kept("QUORVEL_TEST_UPLOAD")) quorvel_test_set_upload_directory(upload);
  }
} point_at_test_module;

}  // namespace
