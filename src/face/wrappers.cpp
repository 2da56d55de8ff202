// The exported wrappers: one line each, naming the operation's slot, its
// retry form and the parameters it refuses when null (by position, from 1).
//
// A wrapper returns -1 at once when a required pointer is null or the table
// is not installed; otherwise it calls the slot, read afresh from the
// installed table for every attempt, and repeats it in its retry form with
// 100 ms pauses. Wrappers take no lock, open nothing and print nothing.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "base/refusal.hpp"
#include "face/lifecycle.hpp"
#include "face/retry.hpp"
#include "quorvel.h"

namespace quorvel {
namespace {

using retry::Form;
constexpr Form standard = Form::standard;
constexpr Form pause_first = Form::pause_first;
constexpr Form until_zero = Form::until_zero;
constexpr Form code_entry = Form::code_entry;

// The parameters a wrapper refuses when null, as a bit mask of positions.
struct Required {
  unsigned mask = 0;
};
constexpr Required none{};
template <typename... Position>
constexpr Required need(Position... positions) {
  return {(0u | ... | (1u << (positions - 1)))};
}

template <typename T>
constexpr bool is_set(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return value != nullptr;
  } else {
    return true;
  }
}

template <Required R, typename... A, std::size_t... I>
bool required_present(std::index_sequence<I...>, A... args) {
  static_assert(((!(R.mask >> I & 1u) || std::is_pointer_v<A>)&&...),
                "only pointer parameters can be required");
  return ((!(R.mask >> I & 1u) || is_set(args)) && ...);
}

// Every pause the wrappers have made in this process (the tests count them).
std::atomic<unsigned> g_pauses{0};

void pause() {
  g_pauses.fetch_add(1, std::memory_order_relaxed);
  usleep(100000);
}

template <auto Slot, Form F, Required R = none, typename... A>
int wrap(signed char count, A... args) {
  if (!required_present<R>(std::index_sequence_for<A...>{}, args...)) return -1;
  if (installed_table() == nullptr) return -1;
  const auto attempt = [&](int current) {
    const ModemOps *table = installed_table();
    const auto operation = table != nullptr ? table->*Slot : nullptr;
    if (operation == nullptr) return current;
    refusal::take();
    const int result = operation(args...);
    return refusal::take() ? retry::kRefused : result;
  };
  return retry::run<F>(count, attempt, pause);
}

}  // namespace

unsigned retry_pauses() {
  return g_pauses.load(std::memory_order_relaxed);
}

}  // namespace quorvel

using quorvel::code_entry;
using quorvel::need;
using quorvel::pause_first;
using quorvel::standard;
using quorvel::until_zero;
using quorvel::wrap;

// clang-format off
extern "C" {
QUORVEL_API int quorvel_getOperator_wRetry(char *operator_, signed char count) { return wrap<&ModemOps::getOperator, standard, need(1)>(count, operator_); }
QUORVEL_API int quorvel_getMNC_MCC_wRetry(int *mnc, int *mcc, signed char count) { return wrap<&ModemOps::getMNC_MCC, standard, need(1, 2)>(count, mnc, mcc); }
QUORVEL_API int quorvel_getSignalLevel3G_wRetry(int *rssi, signed char count) { return wrap<&ModemOps::getSignalLevel3G, standard, need(1)>(count, rssi); }
QUORVEL_API int quorvel_getSignalLevel2G_wRetry(int *rssi, int *ber, signed char count) { return wrap<&ModemOps::getSignalLevel2G, standard, need(1, 2)>(count, rssi, ber); }
QUORVEL_API int quorvel_getFrequencyBand_wRetry(float *frequency, int *band, int *ulBandwidth, int *dlBandwidth, signed char count) { return wrap<&ModemOps::getFrequencyBand, pause_first, need(1, 2, 3, 4)>(count, frequency, band, ulBandwidth, dlBandwidth); }
QUORVEL_API int quorvel_getVoltageModule_wRetry(float *voltage, signed char count) { return wrap<&ModemOps::getVoltageModule, standard, need(1)>(count, voltage); }
QUORVEL_API int quorvel_getIMEI_wRetry(char *IMEI, signed char count) { return wrap<&ModemOps::getIMEI, standard, need(1)>(count, IMEI); }
QUORVEL_API int quorvel_getSerialNumber_wRetry(char *SN, signed char count) { return wrap<&ModemOps::getSerialNumber, standard, need(1)>(count, SN); }
QUORVEL_API int quorvel_getTechnology_wRetry(char *rat, signed char count) { return wrap<&ModemOps::getTechnology, standard, need(1)>(count, rat); }
QUORVEL_API int quorvel_getCIMI_IMSI_wRetry(int *mnc, int *mcc, signed char count) { return wrap<&ModemOps::getCIMI_IMSI, standard, need(1, 2)>(count, mnc, mcc); }
QUORVEL_API int quorvel_setImsConfig_wRetry(signed char count) { return wrap<&ModemOps::setImsConfig, standard>(count); }
QUORVEL_API int quorvel_resetModemCfg_wRetry(signed char count) { return wrap<&ModemOps::resetModemCfg, standard>(count); }
QUORVEL_API int quorvel_clearPdpContent_wRetry(int cid, signed char count) { return wrap<&ModemOps::clearPdpContent, standard>(count, cid); }
QUORVEL_API int quorvel_selectMbn_wRetry(const char *carrier, signed char count) { return wrap<&ModemOps::selectMbn, standard, need(1)>(count, carrier); }
QUORVEL_API int quorvel_rebootModule_wRetry(signed char count) { return wrap<&ModemOps::rebootModule, standard>(count); }
QUORVEL_API int quorvel_uploadMbn_wRetry(const char *name, const char *size, signed char count) { return wrap<&ModemOps::uploadMbn, standard, need(1, 2)>(count, name, size); }
QUORVEL_API int quorvel_addMbn_wRetry(const char *name, signed char count) { return wrap<&ModemOps::addMbn, standard, need(1)>(count, name); }
QUORVEL_API int quorvel_listMbn_wRetry(const char *carrier, int *selected, int *present, signed char count) { return wrap<&ModemOps::listMbn, standard, need(1, 2, 3)>(count, carrier, selected, present); }
QUORVEL_API int quorvel_getIms_wRetry(int *ims_config, int *ims_state, signed char count) { return wrap<&ModemOps::getIms, standard, need(1)>(count, ims_config, ims_state); }
QUORVEL_API int quorvel_getSimcardStatus_wRetry(int *simState, signed char count) { return wrap<&ModemOps::getSimcardStatus, standard>(count, simState); }
QUORVEL_API int quorvel_setConnectionModem_wRetry(unsigned int type, signed char count) { return wrap<&ModemOps::setConnectionModem, standard>(count, type); }
QUORVEL_API int quorvel_setLevelSimCard_wRetry(int level, int enable, signed char count) { return wrap<&ModemOps::setLevelSimCard, standard>(count, level, enable); }
QUORVEL_API int quorvel_sendCommand_wRetry(const char *command, const char *path, int length, signed char count) { return wrap<&ModemOps::sendCommand, standard, need(1, 2)>(count, command, path, length); }
QUORVEL_API int quorvel_getAccessTecnology_wRetry(char *tecnology, signed char count) { return wrap<&ModemOps::getAccessTecnology, standard>(count, tecnology); }
QUORVEL_API int quorvel_getICCID_wRetry(char *iccid, signed char count) { return wrap<&ModemOps::getICCID, standard>(count, iccid); }
QUORVEL_API int quorvel_getStatusRegister_wRetry(int *stat, signed char count) { return wrap<&ModemOps::getStatusRegister, standard>(count, stat); }
QUORVEL_API int quorvel_getStatusDataRegister_wRetry(int *stat, signed char count) { return wrap<&ModemOps::getStatusDataRegister, standard>(count, stat); }
QUORVEL_API int quorvel_getSignalLevel2G_3G_wRetry(int *stat, signed char count) { return wrap<&ModemOps::getSignalLevel2G_3G, standard>(count, stat); }
QUORVEL_API int quorvel_startSearchERBs_wRetry(void (*callback)(void), BlindSearchResults *results, signed char count) { return wrap<&ModemOps::startSearchERBs, standard, need(2)>(count, callback, results); }
QUORVEL_API int quorvel_enableRF_wRetry(signed char count) { return wrap<&ModemOps::enableRF, standard>(count); }
QUORVEL_API int quorvel_getSimNumber_wRetry(char *number, signed char count) { return wrap<&ModemOps::getSimNumber, standard, need(1)>(count, number); }
QUORVEL_API int quorvel_disableRF_wRetry(signed char count) { return wrap<&ModemOps::disableRF, standard>(count); }
QUORVEL_API int quorvel_disableRF_Hard_wRetry(signed char count) { return wrap<&ModemOps::disableRF_Hard, standard>(count); }
QUORVEL_API int quorvel_resetModem_wRetry(signed char count) { return wrap<&ModemOps::resetModem, standard>(count); }
QUORVEL_API int quorvel_getStatusAT_wRetry(int *status, signed char count) { return wrap<&ModemOps::getStatusAT, standard>(count, status); }
QUORVEL_API int quorvel_getPINStatus_wRetry(char *code, signed char count) { return wrap<&ModemOps::getPINStatus, standard, need(1)>(count, code); }
QUORVEL_API int quorvel_setPINEnable_wRetry(const char *PIN, signed char count) { return wrap<&ModemOps::setPINEnable, code_entry, need(1)>(count, PIN); }
QUORVEL_API int quorvel_setPINDisable_wRetry(const char *PIN, signed char count) { return wrap<&ModemOps::setPINDisable, code_entry, need(1)>(count, PIN); }
QUORVEL_API int quorvel_changePIN_wRetry(const char *PIN, const char *NEW_PIN, signed char count) { return wrap<&ModemOps::changePIN, code_entry, need(1)>(count, PIN, NEW_PIN); }
QUORVEL_API int quorvel_setPIN_wRetry(const char *PIN, signed char count) { return wrap<&ModemOps::setPIN, code_entry, need(1)>(count, PIN); }
QUORVEL_API int quorvel_setPUK_wRetry(const char *PUK, const char *PIN, signed char count) { return wrap<&ModemOps::setPUK, code_entry, need(2)>(count, PUK, PIN); }
QUORVEL_API int quorvel_getVersionModule_wRetry(char *version, signed char count) { return wrap<&ModemOps::getVersionModule, standard, need(1)>(count, version); }
QUORVEL_API int quorvel_getStatusDataConnection_wRetry(int *status, signed char count) { return wrap<&ModemOps::getStatusDataConnection, standard, need(1)>(count, status); }
QUORVEL_API int quorvel_changeToUrcPort_wRetry(int port, signed char count) { return wrap<&ModemOps::changeToUrcPort, standard>(count, port); }
QUORVEL_API int quorvel_setCharCode_wRetry(signed char count) { return wrap<&ModemOps::setCharCode, standard>(count); }
QUORVEL_API int quorvel_setSMSMode_wRetry(signed char count) { return wrap<&ModemOps::setSMSMode, standard>(count); }
QUORVEL_API int quorvel_getLevelQuality_wRetry(int *stat, signed char count) { return wrap<&ModemOps::getLevelQuality, standard, need(1)>(count, stat); }
QUORVEL_API int quorvel_setAudioPCM_wRetry(int pcmClock, signed char count) { return wrap<&ModemOps::setAudioPCM, standard>(count, pcmClock); }
QUORVEL_API int quorvel_startClkPCM_wRetry(signed char count) { return wrap<&ModemOps::startClkPCM, standard>(count); }
QUORVEL_API int quorvel_startCall_wRetry(const char *number, signed char count) { return wrap<&ModemOps::startCall, standard, need(1)>(count, number); }
QUORVEL_API int quorvel_answerCall_wRetry(signed char count) { return wrap<&ModemOps::answerCall, standard>(count); }
QUORVEL_API int quorvel_disconnectCall_wRetry(signed char count) { return wrap<&ModemOps::disconnectCall, standard>(count); }
QUORVEL_API int quorvel_getPhoneNumber_wRetry(char *Number, signed char count) { return wrap<&ModemOps::getPhoneNumber, standard>(count, Number); }
QUORVEL_API int quorvel_setLoudSpeakerVolume_wRetry(signed char count) { return wrap<&ModemOps::setLoudSpeakerVolume, standard>(count); }
QUORVEL_API int quorvel_getStatusCall_wRetry(int callId, int *status, int *direction, signed char count) { return wrap<&ModemOps::getStatusCall, standard>(count, callId, status, direction); }
QUORVEL_API int quorvel_getIDCall_wRetry(int *id, signed char count) { return wrap<&ModemOps::getIDCall, standard>(count, id); }
QUORVEL_API int quorvel_setSimStatus_wRetry(char simStatus, signed char count) { return wrap<&ModemOps::setSimStatus, standard>(count, simStatus); }
QUORVEL_API int quorvel_setAntennaDiversity_wRetry(signed char count) { return wrap<&ModemOps::setAntennaDiversity, standard>(count); }
QUORVEL_API int quorvel_setAPNtoRegister_wRetry(const char *apn, signed char count) { return wrap<&ModemOps::setAPNtoRegister, standard>(count, apn); }
QUORVEL_API int quorvel_setAPNtoVolte_wRetry(const char *apn, signed char count) { return wrap<&ModemOps::setAPNtoVolte, standard, need(1)>(count, apn); }
QUORVEL_API int quorvel_getIPIms_wRetry(char *address, signed char count) { return wrap<&ModemOps::getIPIms, standard, need(1)>(count, address); }
QUORVEL_API int quorvel_getInfoTdd_wRetry(ServingCellInfo *stat, signed char count) { return wrap<&ModemOps::getInfoTdd, standard>(count, stat); }
QUORVEL_API int quorvel_setRoaming_wRetry(unsigned int mode, signed char count) { return wrap<&ModemOps::setRoaming, standard>(count, mode); }
QUORVEL_API int quorvel_getRoaming_wRetry(int *status, signed char count) { return wrap<&ModemOps::getRoaming, standard>(count, status); }
QUORVEL_API int quorvel_setUeUsage_wRetry(unsigned int mode, signed char count) { return wrap<&ModemOps::setUeUsage, standard>(count, mode); }
QUORVEL_API int quorvel_setCopsHome_wRetry(signed char count) { return wrap<&ModemOps::setCopsHome, standard>(count); }
QUORVEL_API int quorvel_setLteConnection_wRetry(signed char count) { return wrap<&ModemOps::setLteConnection, standard>(count); }
QUORVEL_API int quorvel_getSIMlockstatus_wRetry(char *status, signed char count) { return wrap<&ModemOps::getSIMlockstatus, standard, need(1)>(count, status); }
QUORVEL_API int quorvel_setDATA_ONLY_wRetry(signed char count) { return wrap<&ModemOps::setDATA_ONLY, standard>(count); }
QUORVEL_API int quorvel_setQNVFWIMSoff_wRetry(signed char count) { return wrap<&ModemOps::setQNVFWIMSoff, standard>(count); }
QUORVEL_API int quorvel_setQCFGIMSoff_wRetry(signed char count) { return wrap<&ModemOps::setQCFGIMSoff, standard>(count); }
QUORVEL_API int quorvel_setUeDataCentric_wRetry(signed char count) { return wrap<&ModemOps::setUeDataCentric, standard>(count); }
QUORVEL_API int quorvel_disableVoiceECC_wRetry(signed char count) { return wrap<&ModemOps::disableVoiceECC, standard>(count); }
QUORVEL_API int quorvel_setSMSDisable_wRetry(signed char count) { return wrap<&ModemOps::setSMSDisable, standard>(count); }
QUORVEL_API int quorvel_getUeUsage_wRetry(int *value, signed char count) { return wrap<&ModemOps::getUeUsage, standard>(count, value); }
QUORVEL_API int quorvel_getQNVFRIMS_wRetry(int *value, signed char count) { return wrap<&ModemOps::getQNVFRIMS, standard>(count, value); }
QUORVEL_API int quorvel_getQNVFRSMS_wRetry(int *value, signed char count) { return wrap<&ModemOps::getQNVFRSMS, standard>(count, value); }
QUORVEL_API int quorvel_getservicedomain_wRetry(int *value, signed char count) { return wrap<&ModemOps::getservicedomain, standard>(count, value); }
QUORVEL_API int quorvel_getvoicestatus_wRetry(char *status, signed char count) { return wrap<&ModemOps::getvoicestatus, standard>(count, status); }
QUORVEL_API int quorvel_setBrasilianBand_wRetry(FreqTechnology freq_technology, signed char count) { return wrap<&ModemOps::setBrasilianBand, standard>(count, freq_technology); }
QUORVEL_API int quorvel_sendSMS_wRetry(const char *number, const char *text, int *result, signed char count) { return wrap<&ModemOps::sendSMS, standard, need(1, 2)>(count, number, text, result); }
QUORVEL_API int quorvel_getSMS_wRetry(char *buffer, int blocks, signed char count) { return wrap<&ModemOps::getSMS, standard>(count, buffer, blocks); }
QUORVEL_API int quorvel_delSMS_wRetry(const char *index, int *deleted, signed char count) { return wrap<&ModemOps::delSMS, standard>(count, index, deleted); }
QUORVEL_API int quorvel_getNumSMS_wRetry(int *used, signed char count) { return wrap<&ModemOps::getNumSMS, standard, need(1)>(count, used); }
QUORVEL_API int quorvel_USSDHandler_wRetry(char *result, int reserved, const char *ussdCode, signed char count) { return wrap<&ModemOps::USSDHandler, standard>(count, result, reserved, ussdCode); }
QUORVEL_API int quorvel_getCellIdAndLac_wRetry(int *cell_id, int *lac, signed char count) { return wrap<&ModemOps::getCellIdAndLac, until_zero>(count, cell_id, lac); }
QUORVEL_API int quorvel_setEmergencyCallNumbersWithoutSim_wRetry(signed char count) { return wrap<&ModemOps::setEmergencyCallNumbersWithoutSim, standard>(count); }
QUORVEL_API int quorvel_setEmergencyCallNumbersWithSim_wRetry(signed char count) { return wrap<&ModemOps::setEmergencyCallNumbersWithSim, standard>(count); }
QUORVEL_API int quorvel_setUpLinkGain_wRetry(signed char count) { return wrap<&ModemOps::setUpLinkGain, standard>(count); }
QUORVEL_API int quorvel_setAudioMode_wRetry(signed char count) { return wrap<&ModemOps::setAudioMode, standard>(count); }
QUORVEL_API int quorvel_setSideToneGainCurrentMode_wRetry(signed char count) { return wrap<&ModemOps::setSideToneGainCurrentMode, standard>(count); }
QUORVEL_API int quorvel_getTemperature_wRetry(int *temperature1, int *temperature2, int *temperature3, signed char count) { return wrap<&ModemOps::getTemperature, until_zero>(count, temperature1, temperature2, temperature3); }
QUORVEL_API int quorvel_enableGPS_wRetry(signed char count) { return wrap<&ModemOps::enableGPS, standard>(count); }
QUORVEL_API int quorvel_getLocal_wRetry(double *latitude, double *longitude, signed char count) { return wrap<&ModemOps::getLocal, standard, need(1, 2)>(count, latitude, longitude); }
QUORVEL_API int quorvel_disableGPS_wRetry(signed char count) { return wrap<&ModemOps::disableGPS, standard>(count); }
QUORVEL_API int quorvel_cloneNmeaSentence_wRetry(signed char count) { return wrap<&ModemOps::cloneNmeaSentence, standard>(count); }
QUORVEL_API int quorvel_getGpsTime_wRetry(GpsTime *time, signed char count) { return wrap<&ModemOps::getGpsTime, standard, need(1)>(count, time); }
QUORVEL_API int quorvel_getDataConsumption_wRetry(uint64_t *second_total, uint64_t *first_total, signed char count) { return wrap<&ModemOps::getDataConsumption, until_zero>(count, second_total, first_total); }
QUORVEL_API int quorvel_resetDataCount_wRetry(signed char count) { return wrap<&ModemOps::resetDataCount, until_zero>(count); }
QUORVEL_API int quorvel_setAutoSaveDataCount_wRetry(int auto_save, signed char count) { return wrap<&ModemOps::setAutoSaveDataCount, until_zero>(count, auto_save); }
}
// clang-format on
