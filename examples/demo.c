/* A tour of the library against whatever answers on its port: the module,
 * or the simulator (see README). */
#include <stdio.h>

#include "quorvel.h"

/* Prints one row in aligned columns: the label padded to 26 characters, "ok" for result 0 or "--"
   for any other, then the value as text. */
static void show(const char *what, int result, const char *value) {
  printf("%-26s %-3s %s\n", what, result == 0 ? "ok" : "--", value);
}

int main(int argc, char **argv) {
  const char *reply_file = argc > 1 ? argv[1] : "quorvel-demo-reply.txt";
  char text[QUORVEL_SEND_COMMAND_MAX_LENGTH];
  /* `first` starts at 0, so the first line says "no" unless the query sets it to 1. */
  int first = 0, second = 0, result;

  quorVel_init();
  printf("\n");

  result = quorvel_getStatusAT_wRetry(&first, 2);
  show("module answers AT", result, first == 1 ? "yes" : "no");
  /* Only this failure ends the tour. Later ones show "--" and the next query still runs. */
  if (result != 0) return 1;

  result = quorvel_getIMEI_wRetry(text, 2);
  show("IMEI", result, text);
  result = quorvel_getSerialNumber_wRetry(text, 2);
  printf("\n");
  show("serial number", result, text);
  result = quorvel_getVersionModule_wRetry(text, 2);
  show("firmware revision", result, text);
  result = quorvel_getICCID_wRetry(text, 2);
  show("ICCID", result, text);
  result = quorvel_getSimNumber_wRetry(text, 2);
  show("own number", result, text);

  /* The network code comes back in `first` and the country code in `second`, so the two are
     swapped when printed. getMNC_MCC below has the same order. */
  result = quorvel_getCIMI_IMSI_wRetry(&first, &second, 2);
  snprintf(text, sizeof text, "MCC %d, MNC %d", second, first);
  show("home network", result, text);
  result = quorvel_getOperator_wRetry(text, 2);
  show("operator", result, text);
  result = quorvel_getMNC_MCC_wRetry(&first, &second, 2);
  snprintf(text, sizeof text, "MCC %d, MNC %d", second, first);
  show("serving network", result, text);

  result = quorvel_getPINStatus_wRetry(text, 2);
  show("PIN state", result, text);
  result = quorvel_getSIMlockstatus_wRetry(text, 2);
  show("PIN lock", result, text);
  result = quorvel_getSimcardStatus_wRetry(&first, 2);
  snprintf(text, sizeof text, "%d", first);
  show("SIM insertion status", result, text);

  /* The reply goes to the file, so the line shows the file's name in place of a value. */
  result = quorvel_sendCommand_wRetry("ATI", reply_file, 512, 2);
  show("ATI passed through", result, reply_file);

  quorVel_end();
  return 0;
}
