/* A program of the host, linked with the production library, for the tests
 * of the run-time settings (settings_test.cpp). It prints what it did; the
 * library's own lines (the open failure naming the port, the settings'
 * messages) come in between.
 *   settings_probe at      asks the module for "AT" and its IMEI
 *   settings_probe reread  two serial number requests, QUORVEL_PORT changed
 *                          between them
 *   settings_probe lock    takes the modem lock and releases it
 *   settings_probe hold    takes the modem lock, prints "held" and keeps it
 *                          until its standard input ends */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quorvel.h"

static int imei(void) {
  char value[QUORVEL_IMEI_SIZE];
  const int result = quorvel_getIMEI_wRetry(value, 0);
  printf("\nIMEI %d %s\n", result, result == 0 ? value : "-");
  return result;
}

/* In a build under the sanitizers: LeakSanitizer cannot examine a process
 * that is not dumpable, as a set-user-ID one is, and would end it. */
int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void) {
  return 1;
}

/* Its failure to open the port names the port. */
static void serial_number(void) {
  char value[QUORVEL_SERIAL_NUMBER_SIZE];
  printf("\nSN %d\n", quorvel_getSerialNumber_wRetry(value, 0));
}

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "at") == 0) {
    int status = 0;
    quorVel_init();
    printf("\n");
    const int result = quorvel_getStatusAT_wRetry(&status, 0);
    printf("\nAT %d %d\n", result, status);
    return imei() == 0 ? 0 : 1;
  }
  if (strcmp(mode, "reread") == 0) {
    quorVel_init();
    printf("\n");
    serial_number();
    setenv("QUORVEL_PORT", "/nonexistent/changed", 1);
    serial_number();
    return 0;
  }
  if (strcmp(mode, "lock") == 0 || strcmp(mode, "hold") == 0) {
    if (quorvel_sem_lock() != 0) return 1;
    printf("%s\n", mode[0] == 'l' ? "locked" : "held");
    fflush(stdout);
    if (mode[0] == 'h') {
      while (getchar() != EOF) {
      }
    }
    return quorvel_sem_unlock() == 0 ? 0 : 1;
  }
  fprintf(stderr, "usage: settings_probe at|reread|lock|hold\n");
  return 2;
}
