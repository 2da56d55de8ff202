/* The public header compiles as C11 and its records have the layout the
 * module's callers rely on. Run without quorVel_init, every export must
 * refuse to work (-1) without touching the port. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "quorvel.h"

/* Every record that crosses the boundary has the same size, alignment and
 * field offsets on every target (x86-64, armhf, arm64, mipsel): only 8-, 16-
 * and 32-bit fields, each at a multiple of its own size, so that no target
 * pads differently. WORD(r, f, n): field f of r is 32-bit word n. */
#define AT(record, field, offset) \
  _Static_assert(offsetof(record, field) == (offset), #record "." #field " at byte " #offset)
#define WORD(record, field, n) AT(record, field, (n)*4)
#define SIZE(record, size, align)                                          \
  _Static_assert(sizeof(record) == (size), #record " is " #size " bytes"); \
  _Static_assert(_Alignof(record) == (align), #record " is aligned to " #align)

SIZE(ServingCellInfo, 104, 4);
WORD(ServingCellInfo, technology, 0);
WORD(ServingCellInfo, state, 1);
WORD(ServingCellInfo, mcc, 2);
WORD(ServingCellInfo, mnc, 3);
WORD(ServingCellInfo, cellId, 4);
WORD(ServingCellInfo, lte.pcid, 5);
WORD(ServingCellInfo, lte.earfcn, 6);
WORD(ServingCellInfo, lte.freqBandInd, 7);
WORD(ServingCellInfo, lte.ulBandwidth, 8);
WORD(ServingCellInfo, lte.dlBandwidth, 9);
WORD(ServingCellInfo, lte.tac, 10);
WORD(ServingCellInfo, lte.rsrp, 11);
WORD(ServingCellInfo, lte.rsrq, 12);
WORD(ServingCellInfo, lte.rssi, 13);
WORD(ServingCellInfo, lte.srxlev, 14);
WORD(ServingCellInfo, lte.sinr, 15);
WORD(ServingCellInfo, lte.unused, 16);
WORD(ServingCellInfo, wcdma.lac, 5);
WORD(ServingCellInfo, wcdma.uarfcn, 6);
WORD(ServingCellInfo, wcdma.psc, 7);
WORD(ServingCellInfo, wcdma.rac, 8);
WORD(ServingCellInfo, wcdma.rscp, 9);
WORD(ServingCellInfo, wcdma.ecio, 10);
WORD(ServingCellInfo, wcdma.phych, 11);
WORD(ServingCellInfo, wcdma.sf, 12);
WORD(ServingCellInfo, wcdma.slot, 13);
WORD(ServingCellInfo, wcdma.speechCode, 14);
WORD(ServingCellInfo, wcdma.comMod, 15);
WORD(ServingCellInfo, wcdma.unused, 16);
WORD(ServingCellInfo, gsm.lac, 5);
WORD(ServingCellInfo, gsm.bsic, 6);
WORD(ServingCellInfo, gsm.arfcn, 7);
WORD(ServingCellInfo, gsm.bandIndicator, 8);
WORD(ServingCellInfo, gsm.rxlev, 9);
WORD(ServingCellInfo, gsm.txp, 10);
WORD(ServingCellInfo, gsm.rla, 11);
WORD(ServingCellInfo, gsm.drx, 12);
WORD(ServingCellInfo, gsm.c1, 13);
WORD(ServingCellInfo, gsm.c2, 14);
WORD(ServingCellInfo, gsm.gprs, 15);
WORD(ServingCellInfo, gsm.tch, 16);
WORD(ServingCellInfo, gsm.ts, 17);
WORD(ServingCellInfo, gsm.ta, 18);
WORD(ServingCellInfo, gsm.maio, 19);
WORD(ServingCellInfo, gsm.hsn, 20);
WORD(ServingCellInfo, gsm.rxlevSub, 21);
WORD(ServingCellInfo, gsm.rxlevFull, 22);
WORD(ServingCellInfo, gsm.rxqualSub, 23);
WORD(ServingCellInfo, gsm.rxqualFull, 24);
WORD(ServingCellInfo, reserved, 25);

SIZE(FreqTechnology, 12, 4);
AT(FreqTechnology, BANDS_2G, 0);
AT(FreqTechnology, BANDS_3G, 1);
AT(FreqTechnology, BANDS_4G, 2);
AT(FreqTechnology, OPTIONS, 3);
AT(FreqTechnology, FREQ_MODE, 4);
AT(FreqTechnology, SEARCH_MODE, 8);

SIZE(GpsTime, 24, 4);
WORD(GpsTime, year, 0);
WORD(GpsTime, month, 1);
WORD(GpsTime, day, 2);
WORD(GpsTime, hour, 3);
WORD(GpsTime, minute, 4);
WORD(GpsTime, second, 5);

SIZE(BlindSearchEntry, 12, 4);
AT(BlindSearchEntry, technology, 0);
AT(BlindSearchEntry, mcc, 4);
AT(BlindSearchEntry, mnc, 6);
AT(BlindSearchEntry, order_key, 8);

SIZE(BlindSearchResults, 16 + BLIND_SEARCH_MAX_ENTRIES * 12, 4);
AT(BlindSearchResults, freq_technology, 0);
AT(BlindSearchResults, entry_count, 12);
AT(BlindSearchResults, entries, 16);

/* The operation table is pointers only: one pointer for each slot of the
 * list of operations, in slot order, whatever the pointer size of the
 * target. */
enum {
  LISTED_SLOTS = 0
#define QUORVEL_OPERATION(slot, ...) +1
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
#define QUORVEL_RESERVED_SLOT(slot, member) +1
#include "ops/operations.def"
};
#define SLOT(member, n) AT(ModemOps, member, (n) * sizeof(int (*)(void)))
SIZE(ModemOps, LISTED_SLOTS * sizeof(int (*)(void)), _Alignof(int (*)(void)));
#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params, \
                          samples)                                                           \
  SLOT(member, slot);
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
#define QUORVEL_RESERVED_SLOT(slot, member) SLOT(member, slot);
#include "ops/operations.def"

static int failures;
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

int main(void) {
  char text[QUORVEL_SEND_COMMAND_MAX_LENGTH] = "";
  int number = 7;
  float real = 0;
  double wide = 0;
  uint64_t total = 0;
  ServingCellInfo cell;
  GpsTime gps_time;
  BlindSearchResults search;
  FreqTechnology bands = {0xF0, 0xF0, 0xF7, 0, 0, 0};
  char fields[] = "\"a\",b";
  void (*idle)(void) = NULL;

  /* The header's version is the build's. */
  CHECK(strcmp(QUORVEL_VERSION, QUORVEL_BUILD_VERSION) == 0);
  memset(&cell, 0, sizeof cell);
  memset(&gps_time, 0, sizeof gps_time);
  memset(&search, 0, sizeof search);

  CHECK(notUssd == 1);
  CHECK(isBlindSearch == 0);
  CHECK(time_usec() > 0);
  CHECK(strcmp(strtok_new(fields, "\","), "a") == 0);
  CHECK(sort_blind_search_results(&search) == 0);

  /* Every export of the list, called with an argument of each parameter
   * type and a count of 0. */
/* The table of samples is laid out by hand. */
/* clang-format off */
#define QUORVEL_SAMPLE(type)                                                          \
  _Generic((type){0}, char *: text, const char *: "1234", int *: &number,            \
           float *: &real, double *: &wide, uint64_t *: &total, ServingCellInfo *: &cell, \
           GpsTime *: &gps_time, BlindSearchResults *: &search, void (*)(void): idle,   \
           FreqTechnology: bands, int: 1, unsigned int: 1u, char: '1', signed char: 0)
#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params, \
                          samples)                                                           \
  CHECK(quorvel_##member##_wRetry samples == -1);
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
/* clang-format on */
#include "ops/operations.def"
  CHECK(quorvel_setConnectionModeAndFrequency_wRetry(bands) == -1);
  CHECK(number == 7 && text[0] == '\0');

  return failures == 0 ? 0 : 1;
}
