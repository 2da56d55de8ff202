/* A program of a library user, built against an installed quorvel (with
 * pkg-config, or with its CMake package) and run against the simulator or
 * with no module at all. It prints the header's version, whether the module
 * answered "AT" and the module's IMEI:
 *   quorvel 0.2.0
 *   AT 1
 *   IMEI 867698041234567
 * With no module it prints "AT -1" and stops with 1. */
#include <stdio.h>

#include <quorvel.h>

int main(void) {
  char imei[QUORVEL_IMEI_SIZE];
  int status = 0;

  quorVel_init();
  printf("\nquorvel %s\n", QUORVEL_VERSION);
  if (quorvel_getStatusAT_wRetry(&status, 0) != 0) {
    printf("\nAT %d\n", status);
    return 1;
  }
  printf("AT %d\n", status);
  if (quorvel_getIMEI_wRetry(imei, 2) != 0) return 1;
  printf("IMEI %s\n", imei);
  return 0;
}
