// The library's operations: one attempt at one AT service each. They fill
// the slots of the operation table; the exported wrappers repeat them.
#pragma once

#include "quorvel.h"

namespace quorvel::ops {

// Transport
int getStatusAT(int *status);
int sendCommand(const char *command, const char *path, int length);

// Identity
int getIMEI(char *IMEI);
int getSerialNumber(char *SN);
int getCIMI_IMSI(int *mnc, int *mcc);
int getICCID(char *iccid);
int getVersionModule(char *version);
int getSimNumber(char *number);

// Operator and serving network
int getOperator(char *operator_);
int getMNC_MCC(int *mnc, int *mcc);

// SIM and PIN
int getPINStatus(char *code);
int getSIMlockstatus(char *status);
int setPIN(const char *PIN);
int setPUK(const char *PUK, const char *PIN);
int changePIN(const char *PIN, const char *NEW_PIN);
int setPINDisable(const char *PIN);
int setPINEnable(const char *PIN);
int getSimcardStatus(int *simState);
int setLevelSimCard(int level, int enable);

// Voice calls and audio
int startCall(const char *number);
int answerCall();
int disconnectCall();
int getStatusCall(int callId, int *status, int *direction);
int getIDCall(int *id);
int getPhoneNumber(char *Number);
int setLoudSpeakerVolume();
int startClkPCM();
int setAudioPCM(int pcmClock);
int setSideToneGainCurrentMode();
int setAudioMode();
int setUpLinkGain();
int setEmergencyCallNumbersWithSim();
int setEmergencyCallNumbersWithoutSim();
int disableVoiceECC();
int getvoicestatus(char *status);

// GPS
int enableGPS();
int disableGPS();
int cloneNmeaSentence();
int getLocal(double *latitude, double *longitude);
int getGpsTime(GpsTime *time);
// SMS and USSD
int setSMSMode();
int setCharCode();
int changeToUrcPort(int port);
int sendSMS(const char *number, const char *text, int *result);
int getSMS(char *buffer, int blocks);
int delSMS(const char *index, int *deleted);
int getNumSMS(int *used);
int USSDHandler(char *result, int reserved, const char *ussdCode);
// Radio information
int getSignalLevel2G(int *rssi, int *ber);
int getSignalLevel3G(int *rssi);
int getSignalLevel2G_3G(int *stat);
int getLevelQuality(int *stat);
int getCellIdAndLac(int *cell_id, int *lac);
int getInfoTdd(ServingCellInfo *stat);
int getStatusRegister(int *stat);
int getStatusDataRegister(int *stat);
int getStatusDataConnection(int *status);
int getAccessTecnology(char *tecnology);
int getTechnology(char *rat);
int getFrequencyBand(float *frequency, int *band, int *ulBandwidth, int *dlBandwidth);
int getTemperature(int *temperature1, int *temperature2, int *temperature3);
int getVoltageModule(float *voltage);
// IMS, VoLTE and configuration profiles
int listMbn(const char *carrier, int *selected, int *present);
int selectMbn(const char *carrier);
int addMbn(const char *name);
int uploadMbn(const char *name, const char *size);
int setImsConfig();
int getIms(int *ims_config, int *ims_state);
int getIPIms(char *address);
int setAPNtoVolte(const char *apn);
int setAPNtoRegister(const char *apn);
int clearPdpContent(int cid);
int getUeUsage(int *value);
int getQNVFRIMS(int *value);
int getQNVFRSMS(int *value);
int getservicedomain(int *value);
int setUeUsage(unsigned int mode);
int setUeDataCentric();
int setQNVFWIMSoff();
int setQCFGIMSoff();
int setSMSDisable();
int setDATA_ONLY();

// Data counter
int getDataConsumption(uint64_t *second_total, uint64_t *first_total);
int resetDataCount();
int setAutoSaveDataCount(int auto_save);
// Radio control and network selection
int disableRF_Hard();
int disableRF();
int enableRF();
int resetModem();
int rebootModule();
int resetModemCfg();
int setRoaming(unsigned int mode);
int getRoaming(int *status);
int setConnectionModem(unsigned int type);
int setBrasilianBand(FreqTechnology freq_technology);
int setCopsHome();
int setLteConnection();
int setAntennaDiversity();
int startSearchERBs(void (*callback)(void), BlindSearchResults *results);
// The connection mode export drives the band setter and the scan-mode
// setter through the slots of the operation table, which the face hands in
// (null for an empty slot or a table that is not installed).
struct ModeSetters {
  int (*band)(FreqTechnology freq_technology);
  int (*scan_mode)(unsigned int type);
};
int setConnectionModeAndFrequency(FreqTechnology freq_technology, const ModeSetters &setters);

}  // namespace quorvel::ops
