// The production library is built with its settings fixed. The test library
// (QUORVEL_TEST_SEAM) lets each test process choose its own port, lock and
// upload directory, so that tests can run side by side; the production
// library has no such entry point.
#include "base/settings.hpp"

#ifdef QUORVEL_TEST_SEAM
#include "base/lock.hpp"
#include "base/test_seam.h"
#endif

namespace quorvel::settings {
namespace {

#ifdef QUORVEL_TEST_SEAM
const char *g_port_path = QUORVEL_PORT_PATH;
const char *g_lock_path = QUORVEL_LOCK_PATH;
int g_lock_project = QUORVEL_LOCK_PROJECT;
const char *g_upload_directory = QUORVEL_UPLOAD_DIRECTORY;
#else
constexpr const char *g_port_path = QUORVEL_PORT_PATH;
constexpr const char *g_lock_path = QUORVEL_LOCK_PATH;
constexpr int g_lock_project = QUORVEL_LOCK_PROJECT;
constexpr const char *g_upload_directory = QUORVEL_UPLOAD_DIRECTORY;
#endif

}  // namespace

const char *port_path() {
  return g_port_path;
}
const char *lock_path() {
  return g_lock_path;
}
int lock_project() {
  return g_lock_project;
}
const char *upload_directory() {
  return g_upload_directory;
}

}  // namespace quorvel::settings

#ifdef QUORVEL_TEST_SEAM
extern "C" void quorvel_test_configure(const char *port_path, const char *lock_path,
                                       int lock_project) {
  quorvel::settings::g_port_path = port_path;
  quorvel::settings::g_lock_path = lock_path;
  quorvel::settings::g_lock_project = lock_project;
  quorvel::lock::forget_semaphore();
}

extern "C" void quorvel_test_set_upload_directory(const char *directory) {
  quorvel::settings::g_upload_directory = directory;
}
#endif
