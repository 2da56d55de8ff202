// The operation table and its installation.
//
// Every AT service of the library sits in one slot of one static, read-only
// table. quorVel_init installs it in the library's handle, through which the
// exported wrappers reach it; nothing ever uninstalls it.
#include "face/lifecycle.hpp"

#include <atomic>
#include <cstdio>

#include "base/lock.hpp"
#include "ops/ops.hpp"

namespace quorvel {
namespace {

namespace op = quorvel::ops;

// One slot per AT service, in slot order. A null slot has no operation: its
// export fails with -1 and makes no attempt. Slot 56 (setSimStatus) and
// slot 80 are empty by design.
// clang-format off
constinit const ModemOps kModemOps = {
    .getOperator = op::getOperator,                // 0
    .getMNC_MCC = op::getMNC_MCC,                  // 1
    .getSignalLevel3G = op::getSignalLevel3G,      // 2
    .getSignalLevel2G = op::getSignalLevel2G,      // 3
    .getFrequencyBand = op::getFrequencyBand,      // 4
    .getVoltageModule = op::getVoltageModule,      // 5
    .getIMEI = op::getIMEI,                        // 6
    .getSerialNumber = op::getSerialNumber,        // 7
    .getTechnology = op::getTechnology,            // 8
    .getCIMI_IMSI = op::getCIMI_IMSI,              // 9
    .setImsConfig = op::setImsConfig,              // 10
    .resetModemCfg = op::resetModemCfg,            // 11
    .clearPdpContent = op::clearPdpContent,        // 12
    .selectMbn = op::selectMbn,                    // 13
    .rebootModule = op::rebootModule,              // 14
    .uploadMbn = op::uploadMbn,                    // 15
    .addMbn = op::addMbn,                          // 16
    .listMbn = op::listMbn,                        // 17
    .getIms = op::getIms,                          // 18
    .getSimcardStatus = op::getSimcardStatus,      // 19
    .setConnectionModem = op::setConnectionModem,  // 20
    .setLevelSimCard = op::setLevelSimCard,        // 21
    .sendCommand = op::sendCommand,                // 22
    .getAccessTecnology = op::getAccessTecnology,  // 23
    .getICCID = op::getICCID,                      // 24
    .getStatusRegister = op::getStatusRegister,    // 25
    .getStatusDataRegister = op::getStatusDataRegister,  // 26
    .getSignalLevel2G_3G = op::getSignalLevel2G_3G,  // 27
    .startSearchERBs = op::startSearchERBs,        // 28
    .enableRF = op::enableRF,                      // 29
    .getSimNumber = op::getSimNumber,              // 30
    .disableRF = op::disableRF,                    // 31
    .disableRF_Hard = op::disableRF_Hard,          // 32
    .resetModem = op::resetModem,                  // 33
    .getStatusAT = op::getStatusAT,                // 34
    .getPINStatus = op::getPINStatus,              // 35
    .setPINEnable = op::setPINEnable,              // 36
    .setPINDisable = op::setPINDisable,            // 37
    .changePIN = op::changePIN,                    // 38
    .setPIN = op::setPIN,                          // 39
    .setPUK = op::setPUK,                          // 40
    .getVersionModule = op::getVersionModule,      // 41
    .getStatusDataConnection = op::getStatusDataConnection,  // 42
    .changeToUrcPort = op::changeToUrcPort,        // 43
    .setCharCode = op::setCharCode,                // 44
    .setSMSMode = op::setSMSMode,                  // 45
    .getLevelQuality = op::getLevelQuality,        // 46
    .setAudioPCM = op::setAudioPCM,                // 47
    .startClkPCM = op::startClkPCM,                // 48
    .startCall = op::startCall,                    // 49
    .answerCall = op::answerCall,                  // 50
    .disconnectCall = op::disconnectCall,          // 51
    .getPhoneNumber = op::getPhoneNumber,          // 52
    .setLoudSpeakerVolume = op::setLoudSpeakerVolume, // 53
    .getStatusCall = op::getStatusCall,            // 54
    .getIDCall = op::getIDCall,                    // 55
    .setSimStatus = nullptr,                       // 56
    .setAntennaDiversity = op::setAntennaDiversity,  // 57
    .setAPNtoRegister = op::setAPNtoRegister,      // 58
    .setAPNtoVolte = op::setAPNtoVolte,            // 59
    .getIPIms = op::getIPIms,                      // 60
    .getInfoTdd = op::getInfoTdd,                  // 61
    .setRoaming = op::setRoaming,                  // 62
    .getRoaming = op::getRoaming,                  // 63
    .setUeUsage = op::setUeUsage,                  // 64
    .setCopsHome = op::setCopsHome,                // 65
    .setLteConnection = op::setLteConnection,      // 66
    .getSIMlockstatus = op::getSIMlockstatus,      // 67
    .setDATA_ONLY = op::setDATA_ONLY,              // 68
    .setQNVFWIMSoff = op::setQNVFWIMSoff,          // 69
    .setQCFGIMSoff = op::setQCFGIMSoff,            // 70
    .setUeDataCentric = op::setUeDataCentric,      // 71
    .disableVoiceECC = op::disableVoiceECC,        // 72
    .setSMSDisable = op::setSMSDisable,            // 73
    .getUeUsage = op::getUeUsage,                  // 74
    .getQNVFRIMS = op::getQNVFRIMS,                // 75
    .getQNVFRSMS = op::getQNVFRSMS,                // 76
    .getservicedomain = op::getservicedomain,      // 77
    .getvoicestatus = op::getvoicestatus,          // 78
    .setBrasilianBand = op::setBrasilianBand,      // 79
    .reserved80 = nullptr,                         // 80
    .sendSMS = op::sendSMS,                        // 81
    .getSMS = op::getSMS,                          // 82
    .delSMS = op::delSMS,                          // 83
    .getNumSMS = op::getNumSMS,                    // 84
    .USSDHandler = op::USSDHandler,                // 85
    .getCellIdAndLac = op::getCellIdAndLac,        // 86
    .setEmergencyCallNumbersWithoutSim = op::setEmergencyCallNumbersWithoutSim, // 87
    .setEmergencyCallNumbersWithSim = op::setEmergencyCallNumbersWithSim, // 88
    .setUpLinkGain = op::setUpLinkGain,            // 89
    .setAudioMode = op::setAudioMode,              // 90
    .setSideToneGainCurrentMode = op::setSideToneGainCurrentMode, // 91
    .getTemperature = op::getTemperature,          // 92
    .enableGPS = op::enableGPS,                    // 93
    .getLocal = op::getLocal,                      // 94
    .disableGPS = op::disableGPS,                  // 95
    .cloneNmeaSentence = op::cloneNmeaSentence,    // 96
    .getGpsTime = op::getGpsTime,                  // 97
    .getDataConsumption = op::getDataConsumption,      // 98
    .resetDataCount = op::resetDataCount,              // 99
    .setAutoSaveDataCount = op::setAutoSaveDataCount,  // 100
};
// clang-format on

// The library's handle: null until quorVel_init, then the table for good.
std::atomic<ModemOps *> modemOps{nullptr};

// The caller's pointer is to a read-only table; writing through it faults.
ModemOps *table_address() {
  return const_cast<ModemOps *>(&kModemOps);
}

}  // namespace

const ModemOps *installed_table() {
  return modemOps.load(std::memory_order_acquire);
}

}  // namespace quorvel

extern "C" QUORVEL_API int quorvel_install(ModemOps **slot) {
  if (slot == nullptr) return -1;
  quorvel::ModemLock lock;
  *slot = quorvel::table_address();
  return 0;
}

extern "C" QUORVEL_API int quorvel_uninstall(ModemOps **slot) {
  // The table is static and the slot is the caller's: there is nothing to
  // free, and the slot keeps pointing at the table.
  return quorvel_install(slot);
}

extern "C" QUORVEL_API int quorVel_init(void) {
  ModemOps *table = nullptr;
  quorvel_install(&table);
  quorvel::modemOps.store(table, std::memory_order_release);
  std::puts("\nInicializando a quorvel");
  return 0;
}

extern "C" QUORVEL_API int quorVel_end(void) {
  ModemOps *table = nullptr;
  const int result = quorvel_uninstall(&table);
  quorvel::modemOps.store(table, std::memory_order_release);
  return result;
}
