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

}  // namespace quorvel::ops
