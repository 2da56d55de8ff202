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

/* The operation table is pointers only: 101 slots of one pointer each, in
 * slot order, whatever the pointer size of the target. */
#define SLOT(member, n) AT(ModemOps, member, (n) * sizeof(int (*)(void)))
SIZE(ModemOps, 101 * sizeof(int (*)(void)), _Alignof(int (*)(void)));
SLOT(getOperator, 0);
SLOT(getStatusAT, 34);
SLOT(setSimStatus, 56);
SLOT(reserved80, 80);
SLOT(setAutoSaveDataCount, 100);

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

  CHECK(quorvel_getOperator_wRetry(text, 0) == -1);
  CHECK(quorvel_getMNC_MCC_wRetry(&number, &number, 0) == -1);
  CHECK(quorvel_getSignalLevel3G_wRetry(&number, 0) == -1);
  CHECK(quorvel_getSignalLevel2G_wRetry(&number, &number, 0) == -1);
  CHECK(quorvel_getFrequencyBand_wRetry(&real, &number, &number, &number, 0) == -1);
  CHECK(quorvel_getVoltageModule_wRetry(&real, 0) == -1);
  CHECK(quorvel_getIMEI_wRetry(text, 0) == -1);
  CHECK(quorvel_getSerialNumber_wRetry(text, 0) == -1);
  CHECK(quorvel_getTechnology_wRetry(text, 0) == -1);
  CHECK(quorvel_getCIMI_IMSI_wRetry(&number, &number, 0) == -1);
  CHECK(quorvel_setImsConfig_wRetry(0) == -1);
  CHECK(quorvel_resetModemCfg_wRetry(0) == -1);
  CHECK(quorvel_clearPdpContent_wRetry(1, 0) == -1);
  CHECK(quorvel_selectMbn_wRetry("1234", 0) == -1);
  CHECK(quorvel_rebootModule_wRetry(0) == -1);
  CHECK(quorvel_uploadMbn_wRetry("1234", "1234", 0) == -1);
  CHECK(quorvel_addMbn_wRetry("1234", 0) == -1);
  CHECK(quorvel_listMbn_wRetry("1234", &number, &number, 0) == -1);
  CHECK(quorvel_getIms_wRetry(&number, &number, 0) == -1);
  CHECK(quorvel_getSimcardStatus_wRetry(&number, 0) == -1);
  CHECK(quorvel_setConnectionModem_wRetry(1u, 0) == -1);
  CHECK(quorvel_setLevelSimCard_wRetry(1, 1, 0) == -1);
  CHECK(quorvel_sendCommand_wRetry("1234", "1234", 1, 0) == -1);
  CHECK(quorvel_getAccessTecnology_wRetry(text, 0) == -1);
  CHECK(quorvel_getICCID_wRetry(text, 0) == -1);
  CHECK(quorvel_getStatusRegister_wRetry(&number, 0) == -1);
  CHECK(quorvel_getStatusDataRegister_wRetry(&number, 0) == -1);
  CHECK(quorvel_getSignalLevel2G_3G_wRetry(&number, 0) == -1);
  CHECK(quorvel_startSearchERBs_wRetry(NULL, &search, 0) == -1);
  CHECK(quorvel_enableRF_wRetry(0) == -1);
  CHECK(quorvel_getSimNumber_wRetry(text, 0) == -1);
  CHECK(quorvel_disableRF_wRetry(0) == -1);
  CHECK(quorvel_disableRF_Hard_wRetry(0) == -1);
  CHECK(quorvel_resetModem_wRetry(0) == -1);
  CHECK(quorvel_getStatusAT_wRetry(&number, 0) == -1);
  CHECK(quorvel_getPINStatus_wRetry(text, 0) == -1);
  CHECK(quorvel_setPINEnable_wRetry("1234", 0) == -1);
  CHECK(quorvel_setPINDisable_wRetry("1234", 0) == -1);
  CHECK(quorvel_changePIN_wRetry("1234", "1234", 0) == -1);
  CHECK(quorvel_setPIN_wRetry("1234", 0) == -1);
  CHECK(quorvel_setPUK_wRetry("1234", "1234", 0) == -1);
  CHECK(quorvel_getVersionModule_wRetry(text, 0) == -1);
  CHECK(quorvel_getStatusDataConnection_wRetry(&number, 0) == -1);
  CHECK(quorvel_changeToUrcPort_wRetry(1, 0) == -1);
  CHECK(quorvel_setCharCode_wRetry(0) == -1);
  CHECK(quorvel_setSMSMode_wRetry(0) == -1);
  CHECK(quorvel_getLevelQuality_wRetry(&number, 0) == -1);
  CHECK(quorvel_setAudioPCM_wRetry(1, 0) == -1);
  CHECK(quorvel_startClkPCM_wRetry(0) == -1);
  CHECK(quorvel_startCall_wRetry("1234", 0) == -1);
  CHECK(quorvel_answerCall_wRetry(0) == -1);
  CHECK(quorvel_disconnectCall_wRetry(0) == -1);
  CHECK(quorvel_getPhoneNumber_wRetry(text, 0) == -1);
  CHECK(quorvel_setLoudSpeakerVolume_wRetry(0) == -1);
  CHECK(quorvel_getStatusCall_wRetry(1, &number, &number, 0) == -1);
  CHECK(quorvel_getIDCall_wRetry(&number, 0) == -1);
  CHECK(quorvel_setSimStatus_wRetry('1', 0) == -1);
  CHECK(quorvel_setAntennaDiversity_wRetry(0) == -1);
  CHECK(quorvel_setAPNtoRegister_wRetry("1234", 0) == -1);
  CHECK(quorvel_setAPNtoVolte_wRetry("1234", 0) == -1);
  CHECK(quorvel_getIPIms_wRetry(text, 0) == -1);
  CHECK(quorvel_getInfoTdd_wRetry(&cell, 0) == -1);
  CHECK(quorvel_setRoaming_wRetry(1u, 0) == -1);
  CHECK(quorvel_getRoaming_wRetry(&number, 0) == -1);
  CHECK(quorvel_setUeUsage_wRetry(1u, 0) == -1);
  CHECK(quorvel_setCopsHome_wRetry(0) == -1);
  CHECK(quorvel_setLteConnection_wRetry(0) == -1);
  CHECK(quorvel_getSIMlockstatus_wRetry(text, 0) == -1);
  CHECK(quorvel_setDATA_ONLY_wRetry(0) == -1);
  CHECK(quorvel_setQNVFWIMSoff_wRetry(0) == -1);
  CHECK(quorvel_setQCFGIMSoff_wRetry(0) == -1);
  CHECK(quorvel_setUeDataCentric_wRetry(0) == -1);
  CHECK(quorvel_disableVoiceECC_wRetry(0) == -1);
  CHECK(quorvel_setSMSDisable_wRetry(0) == -1);
  CHECK(quorvel_getUeUsage_wRetry(&number, 0) == -1);
  CHECK(quorvel_getQNVFRIMS_wRetry(&number, 0) == -1);
  CHECK(quorvel_getQNVFRSMS_wRetry(&number, 0) == -1);
  CHECK(quorvel_getservicedomain_wRetry(&number, 0) == -1);
  CHECK(quorvel_getvoicestatus_wRetry(text, 0) == -1);
  CHECK(quorvel_setBrasilianBand_wRetry(bands, 0) == -1);
  CHECK(quorvel_sendSMS_wRetry("1234", "1234", &number, 0) == -1);
  CHECK(quorvel_getSMS_wRetry(text, 1, 0) == -1);
  CHECK(quorvel_delSMS_wRetry("1234", &number, 0) == -1);
  CHECK(quorvel_getNumSMS_wRetry(&number, 0) == -1);
  CHECK(quorvel_USSDHandler_wRetry(text, 1, "1234", 0) == -1);
  CHECK(quorvel_getCellIdAndLac_wRetry(&number, &number, 0) == -1);
  CHECK(quorvel_setEmergencyCallNumbersWithoutSim_wRetry(0) == -1);
  CHECK(quorvel_setEmergencyCallNumbersWithSim_wRetry(0) == -1);
  CHECK(quorvel_setUpLinkGain_wRetry(0) == -1);
  CHECK(quorvel_setAudioMode_wRetry(0) == -1);
  CHECK(quorvel_setSideToneGainCurrentMode_wRetry(0) == -1);
  CHECK(quorvel_getTemperature_wRetry(&number, &number, &number, 0) == -1);
  CHECK(quorvel_enableGPS_wRetry(0) == -1);
  CHECK(quorvel_getLocal_wRetry(&wide, &wide, 0) == -1);
  CHECK(quorvel_disableGPS_wRetry(0) == -1);
  CHECK(quorvel_cloneNmeaSentence_wRetry(0) == -1);
  CHECK(quorvel_getGpsTime_wRetry(&gps_time, 0) == -1);
  CHECK(quorvel_getDataConsumption_wRetry(&total, &total, 0) == -1);
  CHECK(quorvel_resetDataCount_wRetry(0) == -1);
  CHECK(quorvel_setAutoSaveDataCount_wRetry(1, 0) == -1);
  CHECK(quorvel_setConnectionModeAndFrequency_wRetry(bands) == -1);
  CHECK(number == 7 && text[0] == '\0');

  return failures == 0 ? 0 : 1;
}
