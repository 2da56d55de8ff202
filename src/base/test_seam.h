/* Test-only entry points, present in the test library alone.
 *
 * quorvel_test_configure points the library at a port path and a lock key
 * of the test's own. The strings must outlive every later call. The cached
 * semaphore identifier is dropped, so the next lock opens the new key. */
#ifndef QUORVEL_TEST_SEAM_H
#define QUORVEL_TEST_SEAM_H

#ifdef __cplusplus
extern "C" {
#endif

void quorvel_test_configure(const char *port_path, const char *lock_path, int lock_project);

/* Points the profile upload at a directory of the test's own (with its
 * trailing '/') instead of the build's. The string must outlive every later
 * call. */
void quorvel_test_set_upload_directory(const char *directory);

/* How many 100 ms pauses the retrying wrappers have made in this process. */
unsigned quorvel_test_retry_pauses(void);

#ifdef __cplusplus
}
#endif

#endif
