/* The example of each reference page: one block per page, named by the
 * page's first export, with what it printed against the simulator
 * (modemsim, as it starts) below it. The test docs.examples compiles
 * every block into one program with the production library, runs each
 * against a simulator of its own and compares; after a change,
 * "pages.py run-examples EXAMPLES RUNNER SIMULATOR --update" records
 * the new output (the test gives the whole command line). The outputs keep
 * their lines as printed, so the formatter leaves this file alone. */
// clang-format off

EXAMPLE(quorVel_init) {
  printf("%d\n", quorVel_init());
}
/* Output:
Inicializando a quorvel
0
 */

EXAMPLE(quorVel_end) {
  printf("%d\n", quorVel_end());
}
/* Output:
0
 */

EXAMPLE(quorvel_install) {
  ModemOps *ops = NULL;
  if (quorvel_install(&ops) == 0) printf("slot 6 (getIMEI) %s\n", ops->getIMEI ? "set" : "empty");
}
/* Output:
slot 6 (getIMEI) set
 */

EXAMPLE(quorvel_uninstall) {
  ModemOps *ops = NULL;
  quorvel_install(&ops);
  printf("%d\n", quorvel_uninstall(&ops));
}
/* Output:
0
 */

EXAMPLE(quorvel_sem_lock) {
  if (quorvel_sem_lock() == 0) {
    /* ... commands of the program's own on the port ... */
    quorvel_sem_unlock();
    puts("held and released");
  }
}
/* Output:
held and released
 */

EXAMPLE(quorvel_sem_unlock) {
  if (quorvel_sem_lock() == 0) printf("%d\n", quorvel_sem_unlock());
}
/* Output:
0
 */

EXAMPLE(time_usec) {
  int64_t start = time_usec();
  usleep_until((uint64_t)start + 20000);
  printf("%s\n", time_usec() - start >= 20000 ? "20 ms later" : "early");
}
/* Output:
20 ms later
 */

EXAMPLE(usleep_until) {
  uint64_t deadline = (uint64_t)time_usec() + 100000; /* 100 ms from now */
  printf("%d\n", usleep_until(deadline));
}
/* Output:
0
 */

EXAMPLE(strtok_new) {
  char text[] = "\"LTE\",,\"FDD\"";
  for (char *field = strtok_new(text, ","); field; field = strtok_new(NULL, ","))
    printf("[%s]\n", field);
}
/* Output:
["LTE"]
["FDD"]
 */

EXAMPLE(sort_blind_search_results) {
  BlindSearchResults results = {0};
  results.entry_count = 3;
  results.entries[0] = (BlindSearchEntry){3, 724, 5, 10};
  results.entries[1] = (BlindSearchEntry){3, 724, 11, 30};
  results.entries[2] = (BlindSearchEntry){3, 724, 6, 20};
  sort_blind_search_results(&results);
  for (int i = 0; i < results.entry_count; ++i)
    printf("%d-%d key %d\n", results.entries[i].mcc, results.entries[i].mnc,
           results.entries[i].order_key);
}
/* Output:
724-11 key 30
724-6 key 20
724-5 key 10
 */

EXAMPLE(notUssd) {
  printf("notUssd %d\n", notUssd);
}
/* Output:
notUssd 1
 */

EXAMPLE(isBlindSearch) {
  printf("isBlindSearch %d\n", isBlindSearch);
}
/* Output:
isBlindSearch 0
 */

EXAMPLE(quorvel_getStatusAT_wRetry) {
  int status = 0;
  int result = quorvel_getStatusAT_wRetry(&status, 2);
  printf("%d %d\n", result, status);
}
/* Output:
0 1
 */

EXAMPLE(quorvel_sendCommand_wRetry) {
  char path[] = "/tmp/quorvel-csq-XXXXXX";
  close(mkstemp(path));
  if (quorvel_sendCommand_wRetry("AT+CSQ", path, 512, 2) == 0) {
    FILE *reply = fopen(path, "r");
    char line[128];
    while (fgets(line, sizeof line, reply))
      fputs(line, stdout);
    fclose(reply);
  }
  remove(path);
}
/* Output:
AT+CSQ



+CSQ: 20,99



OK
 */

EXAMPLE(quorvel_getIMEI_wRetry) {
  char IMEI[QUORVEL_IMEI_SIZE];
  if (quorvel_getIMEI_wRetry(IMEI, 2) == 0) printf("IMEI %s\n", IMEI);
}
/* Output:
IMEI 867698041234567
 */

EXAMPLE(quorvel_getSerialNumber_wRetry) {
  char SN[QUORVEL_SERIAL_NUMBER_SIZE];
  if (quorvel_getSerialNumber_wRetry(SN, 2) == 0) printf("\nserial number %s\n", SN);
}
/* Output:
 SN: QV2412AB0001
serial number QV2412AB0001
 */

EXAMPLE(quorvel_getCIMI_IMSI_wRetry) {
  int mnc, mcc;
  if (quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 2) == 0) printf("home network %d-%d\n", mcc, mnc);
}
/* Output:
home network 724-5
 */

EXAMPLE(quorvel_getICCID_wRetry) {
  char iccid[QUORVEL_ICCID_SIZE];
  if (quorvel_getICCID_wRetry(iccid, 2) == 0) printf("ICCID %s\n", iccid);
}
/* Output:
ICCID 89550534000012345678
 */

EXAMPLE(quorvel_getVersionModule_wRetry) {
  char version[QUORVEL_VERSION_SIZE];
  if (quorvel_getVersionModule_wRetry(version, 2) == 0) printf("firmware %s\n", version);
}
/* Output:
firmware QVSIM01A01
 */

EXAMPLE(quorvel_getSimNumber_wRetry) {
  char number[QUORVEL_SIM_NUMBER_SIZE];
  if (quorvel_getSimNumber_wRetry(number, 2) == 0) printf("own number %s\n", number);
}
/* Output:
own number "+5511987654321"
 */

EXAMPLE(quorvel_getOperator_wRetry) {
  char name[QUORVEL_OPERATOR_SIZE];
  if (quorvel_getOperator_wRetry(name, 2) == 0) printf("operator %s\n", name);
}
/* Output:
operator "ZAV Telecom"
 */

EXAMPLE(quorvel_getMNC_MCC_wRetry) {
  int mnc, mcc;
  if (quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 2) == 0) printf("serving network %d-%d\n", mcc, mnc);
}
/* Output:
serving network 724-5
 */

EXAMPLE(quorvel_getPINStatus_wRetry) {
  char state[QUORVEL_PIN_STATUS_SIZE];
  if (quorvel_getPINStatus_wRetry(state, 2) == 0) printf("PIN state %s\n", state);
}
/* Output:
PIN state READY
 */

EXAMPLE(quorvel_getSIMlockstatus_wRetry) {
  char lock[QUORVEL_SIM_LOCK_STATUS_SIZE];
  if (quorvel_getSIMlockstatus_wRetry(lock, 2) == 0) printf("PIN lock %s\n", lock);
}
/* Output:
PIN lock 1
 */

EXAMPLE(quorvel_setPIN_wRetry) {
  /* The card is ready: the module refuses a PIN it does not ask for. */
  printf("%d\n", quorvel_setPIN_wRetry("1234", 2));
}
/* Output:
-1
 */

EXAMPLE(quorvel_setPUK_wRetry) {
  printf("%d\n", quorvel_setPUK_wRetry("12345678", "4321", 0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_changePIN_wRetry) {
  printf("%d\n", quorvel_changePIN_wRetry("1234", "4321", 0));
}
/* Output:
0
 */

EXAMPLE(quorvel_setPINDisable_wRetry) {
  printf("%d\n", quorvel_setPINDisable_wRetry("1234", 0));
  printf("%d\n", quorvel_setPINEnable_wRetry("1234", 0));
}
/* Output:
0
0
 */

EXAMPLE(quorvel_getSimcardStatus_wRetry) {
  int inserted = -1;
  if (quorvel_getSimcardStatus_wRetry(&inserted, 2) == 0)
    printf("SIM insertion status %d\n", inserted);
}
/* Output:
SIM insertion status 1
 */

EXAMPLE(quorvel_setLevelSimCard_wRetry) {
  printf("%d\n", quorvel_setLevelSimCard_wRetry(1, 1, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setSimStatus_wRetry) {
  printf("%d\n", quorvel_setSimStatus_wRetry(1, 0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_sendSMS_wRetry) {
  int sent = 0;
  quorvel_setSMSMode_wRetry(2);
  quorvel_setCharCode_wRetry(2);
  if (quorvel_sendSMS_wRetry("+5511912345678", "Reunião às 10h", &sent, 0) == 0)
    printf("\nsent %d\n", sent);
}
/* Output:
sent 1
 */

EXAMPLE(quorvel_getSMS_wRetry) {
  char store[4 * QUORVEL_SMS_BLOCK_SIZE];
  quorvel_setSMSMode_wRetry(2);
  if (quorvel_getSMS_wRetry(store, 4, 2) == 0) fputs(store, stdout);
}
/* Output:
AT+CMGL="ALL"



+CMGL: 1,"REC READ","+5511987654321",,"24/01/05,10:00:00-12"

Chego as 10

+CMGL: 2,"REC UNREAD","+5521912345678",,"24/01/05,10:05:00-12"

Reuniao adiada para as 15h



OK
 */

EXAMPLE(quorvel_delSMS_wRetry) {
  int deleted = 0;
  if (quorvel_delSMS_wRetry("1", &deleted, 2) == 0) printf("deleted %d\n", deleted);
}
/* Output:
deleted 1
 */

EXAMPLE(quorvel_getNumSMS_wRetry) {
  int used = -1;
  const int stored = quorvel_getNumSMS_wRetry(&used, 2);
  if (stored >= 0) printf("%d messages stored\n", stored);
}
/* Output:
2 messages stored
 */

EXAMPLE(quorvel_setSMSMode_wRetry) {
  printf("%d\n", quorvel_setSMSMode_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setCharCode_wRetry) {
  printf("%d\n", quorvel_setCharCode_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_USSDHandler_wRetry) {
  char answer[QUORVEL_USSD_RESULT_SIZE];
  int result = quorvel_USSDHandler_wRetry(answer, 0, "*222#", 0);
  printf("\n%d %s\n", result, result == -1 ? "" : answer);
}
/* Output:
0

+CUSD: 0,"Saldo: R$ 10,00. Validade: 30/06/2024",15
 */

EXAMPLE(quorvel_changeToUrcPort_wRetry) {
  printf("\n%d\n", quorvel_changeToUrcPort_wRetry(1, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_startCall_wRetry) {
  if (quorvel_startCall_wRetry("+5511988887777", 0) == 0) puts("dialling");
}
/* Output:
Buffer Returned: ATD+5511988887777;



OK



dialling
 */

EXAMPLE(quorvel_answerCall_wRetry) {
  printf("%d\n", quorvel_answerCall_wRetry(0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_disconnectCall_wRetry) {
  printf("%d\n", quorvel_disconnectCall_wRetry(0));
}
/* Output:
0
 */

EXAMPLE(quorvel_getStatusCall_wRetry) {
  int status, direction;
  quorvel_startCall_wRetry("+5511988887777", 0);
  if (quorvel_getStatusCall_wRetry(1, &status, &direction, 2) == 0)
    printf("\ncall 1: state %d, direction %d\n", status, direction);
}
/* Output:
Buffer Returned: ATD+5511988887777;



OK




call 1: state 2, direction 0
 */

EXAMPLE(quorvel_getIDCall_wRetry) {
  int id;
  quorvel_startCall_wRetry("+5511988887777", 0);
  if (quorvel_getIDCall_wRetry(&id, 2) == 0) printf("\ncall %d\n", id);
}
/* Output:
Buffer Returned: ATD+5511988887777;



OK




call 1
 */

EXAMPLE(quorvel_getPhoneNumber_wRetry) {
  char number[QUORVEL_CALL_NUMBER_SIZE];
  quorvel_startCall_wRetry("+5511988887777", 0);
  if (quorvel_getPhoneNumber_wRetry(number, 2) == 0) printf("\ncalling %s\n", number);
}
/* Output:
Buffer Returned: ATD+5511988887777;



OK




calling +5511988887777
 */

EXAMPLE(quorvel_setLoudSpeakerVolume_wRetry) {
  printf("%d", quorvel_setLoudSpeakerVolume_wRetry(2));
  printf(" %d", quorvel_startClkPCM_wRetry(2));
  printf(" %d", quorvel_setAudioPCM_wRetry(2000, 2));
  printf(" %d", quorvel_setSideToneGainCurrentMode_wRetry(2));
  printf(" %d", quorvel_setAudioMode_wRetry(2));
  printf(" %d\n", quorvel_setUpLinkGain_wRetry(2));
}
/* Output:
0 0 0 0 0 0
 */

EXAMPLE(quorvel_disableVoiceECC_wRetry) {
  printf("%d\n", quorvel_disableVoiceECC_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_getvoicestatus_wRetry) {
  char value[QUORVEL_NV_VALUE_SIZE];
  if (quorvel_getvoicestatus_wRetry(value, 2) == 0) printf("NV 5280 %s\n", value);
}
/* Output:
NV 5280 0101000000000000
 */

EXAMPLE(quorvel_enableGPS_wRetry) {
  printf("%d", quorvel_enableGPS_wRetry(2));
  printf(" %d\n", quorvel_disableGPS_wRetry(2));
}
/* Output:
0 0
 */

EXAMPLE(quorvel_cloneNmeaSentence_wRetry) {
  printf("%d\n", quorvel_cloneNmeaSentence_wRetry(2));
}
/* Output:
lBuffer close_nmea_sentence: AT+QGPSCFG="outport","none"



OK


0
 */

EXAMPLE(quorvel_getLocal_wRetry) {
  double latitude, longitude;
  quorvel_enableGPS_wRetry(2);
  if (quorvel_getLocal_wRetry(&latitude, &longitude, 2) == 0)
    printf("%.5f %.5f\n", latitude, longitude);
}
/* Output:
-23.50206 -46.62613
 */

EXAMPLE(quorvel_getGpsTime_wRetry) {
  GpsTime t;
  quorvel_enableGPS_wRetry(2);
  if (quorvel_getGpsTime_wRetry(&t, 2) == 0)
    printf("%04d-%02d-%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute, t.second);
}
/* Output:
 UTC: 141516.000 Latitude: 2330.1234S Longitude: 04637.5678W Hdop: 0.7 Altitude: 62.2 Fix: 2 Cog: 0.00 Spkm: 0.0 Spkn: 0.0
 Date: 050723 Nsat: 9
2023-07-05 11:15:16
 */

EXAMPLE(quorvel_getSignalLevel2G_wRetry) {
  int rssi, ber;
  if (quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 2) == 0) printf("%d dBm, ber %d\n", rssi, ber);
}
/* Output:
-73 dBm, ber 99
 */

EXAMPLE(quorvel_getSignalLevel3G_wRetry) {
  int rssi = 0;
  printf("%d %d\n", quorvel_getSignalLevel3G_wRetry(&rssi, 2), rssi);
}
/* Output:
0 0
 */

EXAMPLE(quorvel_getSignalLevel2G_3G_wRetry) {
  int level;
  if (quorvel_getSignalLevel2G_3G_wRetry(&level, 2) == 0) printf("%d dBm\n", level);
}
/* Output:
-95 dBm
 */

EXAMPLE(quorvel_getLevelQuality_wRetry) {
  int quality;
  if (quorvel_getLevelQuality_wRetry(&quality, 2) == 0) printf("%d dB\n", quality);
}
/* Output:
-10 dB
 */

EXAMPLE(quorvel_getCellIdAndLac_wRetry) {
  int cell_id, lac;
  if (quorvel_getCellIdAndLac_wRetry(&cell_id, &lac, 2) == 0)
    printf("cell %X, area %X\n", cell_id, lac);
}
/* Output:
cell 1A2B3C4, area 3A1
 */

EXAMPLE(quorvel_getInfoTdd_wRetry) {
  ServingCellInfo cell;
  if (quorvel_getInfoTdd_wRetry(&cell, 2) == 0 && cell.technology == 3)
    printf("LTE %d-%d PCI %d EARFCN %d RSRP %d\n", cell.mcc, cell.mnc, cell.lte.pcid,
           cell.lte.earfcn, cell.lte.rsrp);
}
/* Output:
LTE 724-5 PCI 123 EARFCN 2850 RSRP -95
 */

EXAMPLE(quorvel_getStatusRegister_wRetry) {
  int cs, ps;
  if (quorvel_getStatusRegister_wRetry(&cs, 2) == 0 &&
      quorvel_getStatusDataRegister_wRetry(&ps, 2) == 0)
    printf("registered %d, for data %d\n", cs, ps);
}
/* Output:
registered 1, for data 1
 */

EXAMPLE(quorvel_getStatusDataConnection_wRetry) {
  int active;
  if (quorvel_getStatusDataConnection_wRetry(&active, 2) == 0) printf("context 1 %d\n", active);
}
/* Output:
context 1 1
 */

EXAMPLE(quorvel_getAccessTecnology_wRetry) {
  char name[QUORVEL_ACCESS_TECHNOLOGY_SIZE];
  if (quorvel_getAccessTecnology_wRetry(name, 2) == 0) printf("%s\n", name);
}
/* Output:
FDD LTE
 */

EXAMPLE(quorvel_getTechnology_wRetry) {
  char rat[QUORVEL_TECHNOLOGY_SIZE];
  if (quorvel_getTechnology_wRetry(rat, 2) == 0) printf("%s\n", rat);
}
/* Output:
"LTE"
 */

EXAMPLE(quorvel_getFrequencyBand_wRetry) {
  float mhz;
  int band, ul, dl;
  if (quorvel_getFrequencyBand_wRetry(&mhz, &band, &ul, &dl, 2) == 0)
    printf("%.1f MHz, band %d, bandwidths %d/%d\n", mhz, band, ul, dl);
}
/* Output:
2630.0 MHz, band 2600, bandwidths 5/5
 */

EXAMPLE(quorvel_getTemperature_wRetry) {
  int t1, t2, t3;
  if (quorvel_getTemperature_wRetry(&t1, &t2, &t3, 2) == 0) printf("%d %d %d\n", t1, t2, t3);
}
/* Output:
36 35 37
 */

EXAMPLE(quorvel_getVoltageModule_wRetry) {
  float volts;
  if (quorvel_getVoltageModule_wRetry(&volts, 2) == 0) printf("%.2f V\n", volts);
}
/* Output:
3.67 V
 */

EXAMPLE(quorvel_enableRF_wRetry) {
  /* The radio is on already: nothing is sent. */
  printf("%d\n", quorvel_enableRF_wRetry(0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_disableRF_wRetry) {
  printf("%d\n", quorvel_disableRF_wRetry(0));
}
/* Output:
0
 */

EXAMPLE(quorvel_disableRF_Hard_wRetry) {
  printf("%d\n", quorvel_disableRF_Hard_wRetry(0));
}
/* Output:
0
 */

EXAMPLE(quorvel_resetModem_wRetry) {
  printf("%d\n", quorvel_resetModem_wRetry(0));
}
/* Output:
0
 */

EXAMPLE(quorvel_rebootModule_wRetry) {
  printf("%d\n", quorvel_resetModemCfg_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setRoaming_wRetry) {
  printf("%d\n", quorvel_setRoaming_wRetry(2, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_getRoaming_wRetry) {
  int service;
  if (quorvel_getRoaming_wRetry(&service, 2) == 0) printf("roaming service %d\n", service);
}
/* Output:
roaming service 1
 */

EXAMPLE(quorvel_setConnectionModem_wRetry) {
  printf("%d\n", quorvel_setConnectionModem_wRetry(3, 2));
}
/* Output:
lBuffer AT_QCFG_ROAM_SERVICE: AT+QCFG="roamservice",1,1



OK


0
 */

EXAMPLE(quorvel_setBrasilianBand_wRetry) {
  FreqTechnology bands = {0xF0, 0xF0, 0xF7, 0x00, 0, 0};
  printf("%d\n", quorvel_setBrasilianBand_wRetry(bands, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setCopsHome_wRetry) {
  printf("%d\n", quorvel_setCopsHome_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setConnectionModeAndFrequency_wRetry) {
  /* LTE only, with the bands of the host's preset; without the host's
   * configuration tool nothing is sent. */
  FreqTechnology selection = {0, 0, 0, 0x01, 0, 3};
  printf("%d\n", quorvel_setConnectionModeAndFrequency_wRetry(selection));
}
/* Output:
-10
 */

EXAMPLE(quorvel_startSearchERBs_wRetry) {
  BlindSearchResults results = {.freq_technology = {.SEARCH_MODE = 3}};
  if (quorvel_startSearchERBs_wRetry(NULL, &results, 0) == 0)
    for (int i = 0; i < results.entry_count; ++i)
      printf("%d-%d\n", results.entries[i].mcc, results.entries[i].mnc);
}
/* Output:
724-11
724-5
 */

EXAMPLE(quorvel_listMbn_wRetry) {
  int selected = 0, present = 0;
  if (quorvel_listMbn_wRetry("ZAV", &selected, &present, 2) == 0)
    printf("profile present %d, selected %d\n", present, selected);
}
/* Output:
profile present 1, selected 0
 */

EXAMPLE(quorvel_selectMbn_wRetry) {
  printf("%d\n", quorvel_selectMbn_wRetry("ZAV Telecom", 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_addMbn_wRetry) {
  printf("%d\n", quorvel_addMbn_wRetry("carrier.mbn", 0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_uploadMbn_wRetry) {
  /* /etc/carrier.mbn does not exist here: nothing is sent. */
  printf("%d\n", quorvel_uploadMbn_wRetry("carrier.mbn", "1024", 0));
}
/* Output:
-1
 */

EXAMPLE(quorvel_setImsConfig_wRetry) {
  printf("%d\n", quorvel_setImsConfig_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_getIms_wRetry) {
  int config = -1, state = -1;
  if (quorvel_getIms_wRetry(&config, &state, 2) == 0) printf("IMS %d, state %d\n", config, state);
}
/* Output:
IMS 0, state 1
 */

EXAMPLE(quorvel_getIPIms_wRetry) {
  char address[QUORVEL_IMS_ADDRESS_SIZE];
  printf("%d %s\n", quorvel_getIPIms_wRetry(address, 0), address);
}
/* Output:
0 10.46.0.9
 */

EXAMPLE(quorvel_setAPNtoVolte_wRetry) {
  printf("%d\n", quorvel_setAPNtoVolte_wRetry("ims", 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_clearPdpContent_wRetry) {
  printf("%d\n", quorvel_clearPdpContent_wRetry(3, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setUeUsage_wRetry) {
  printf("%d\n", quorvel_setUeUsage_wRetry(1, 2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setDATA_ONLY_wRetry) {
  printf("%d\n", quorvel_setDATA_ONLY_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_getUeUsage_wRetry) {
  int usage = -1, domain = -1;
  quorvel_getUeUsage_wRetry(&usage, 2);
  quorvel_getservicedomain_wRetry(&domain, 2);
  printf("UE usage %d, service domain %d\n", usage, domain);
}
/* Output:
UE usage 0, service domain 2
 */

EXAMPLE(quorvel_getDataConsumption_wRetry) {
  uint64_t second_total, first_total;
  if (quorvel_getDataConsumption_wRetry(&second_total, &first_total, 2) == 0)
    printf("%llu %llu bytes\n", (unsigned long long)first_total, (unsigned long long)second_total);
}
/* Output:
5368709120 12884901888 bytes
 */

EXAMPLE(quorvel_resetDataCount_wRetry) {
  printf("%d\n", quorvel_resetDataCount_wRetry(2));
}
/* Output:
0
 */

EXAMPLE(quorvel_setAutoSaveDataCount_wRetry) {
  printf("%d\n", quorvel_setAutoSaveDataCount_wRetry(60, 2));
}
/* Output:
0
 */
