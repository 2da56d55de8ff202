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
