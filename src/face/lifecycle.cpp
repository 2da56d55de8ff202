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
constinit const ModemOps kModemOps = {
    .getOperator = op::getOperator,                // 0
    .getMNC_MCC = op::getMNC_MCC,                  // 1
    .getSignalLevel3G = nullptr,                   // 2
    .getSignalLevel2G = nullptr,                   // 3
    .getFrequencyBand = nullptr,                   // 4
    .getVoltageModule = nullptr,                   // 5
    .getIMEI = op::getIMEI,                        // 6
    .getSerialNumber = op::getSerialNumber,        // 7
    .getTechnology = nullptr,                      // 8
    .getCIMI_IMSI = op::getCIMI_IMSI,              // 9
    .setImsConfig = op::setImsConfig,              // 10
    .resetModemCfg = nullptr,                      // 11
    .clearPdpContent = op::clearPdpContent,        // 12
    .selectMbn = op::selectMbn,                    // 13
    .rebootModule = nullptr,                       // 14
    .uploadMbn = op::uploadMbn,                    // 15
    .addMbn = op::addMbn,                          // 16
    .listMbn = op::listMbn,                        // 17
    .getIms = op::getIms,                          // 18
    .getSimcardStatus = op::getSimcardStatus,      // 19
    .setConnectionModem = nullptr,                 // 20
    .setLevelSimCard = op::setLevelSimCard,        // 21
    .sendCommand = op::sendCommand,                // 22
    .getAccessTecnology = nullptr,                 // 23
    .getICCID = op::getICCID,                      // 24
    .getStatusRegister = nullptr,                  // 25
    .getStatusDataRegister = nullptr,              // 26
    .getSignalLevel2G_3G = nullptr,                // 27
    .startSearchERBs = nullptr,                    // 28
    .enableRF = nullptr,                           // 29
    .getSimNumber = op::getSimNumber,              // 30
    .disableRF = nullptr,                          // 31
    .disableRF_Hard = nullptr,                     // 32
    .resetModem = nullptr,                         // 33
    .getStatusAT = op::getStatusAT,                // 34
    .getPINStatus = op::getPINStatus,              // 35
    .setPINEnable = op::setPINEnable,              // 36
    .setPINDisable = op::setPINDisable,            // 37
    .changePIN = op::changePIN,                    // 38
    .setPIN = op::setPIN,                          // 39
    .setPUK = op::setPUK,                          // 40
    .getVersionModule = op::getVersionModule,      // 41
    .getStatusDataConnection = nullptr,            // 42
    .changeToUrcPort = nullptr,                    // 43
    .setCharCode = nullptr,                        // 44
    .setSMSMode = nullptr,                         // 45
    .getLevelQuality = nullptr,                    // 46
    .setAudioPCM = nullptr,                        // 47
    .startClkPCM = nullptr,                        // 48
    .startCall = nullptr,                          // 49
    .answerCall = nullptr,                         // 50
    .disconnectCall = nullptr,                     // 51
    .getPhoneNumber = nullptr,                     // 52
    .setLoudSpeakerVolume = nullptr,               // 53
    .getStatusCall = nullptr,                      // 54
    .getIDCall = nullptr,                          // 55
    .setSimStatus = nullptr,                       // 56
    .setAntennaDiversity = nullptr,                // 57
    .setAPNtoRegister = op::setAPNtoRegister,      // 58
    .setAPNtoVolte = op::setAPNtoVolte,            // 59
    .getIPIms = op::getIPIms,                      // 60
    .getInfoTdd = nullptr,                         // 61
    .setRoaming = nullptr,                         // 62
    .getRoaming = nullptr,                         // 63
    .setUeUsage = op::setUeUsage,                  // 64
    .setCopsHome = nullptr,                        // 65
    .setLteConnection = nullptr,                   // 66
    .getSIMlockstatus = op::getSIMlockstatus,      // 67
    .setDATA_ONLY = op::setDATA_ONLY,              // 68
    .setQNVFWIMSoff = op::setQNVFWIMSoff,          // 69
    .setQCFGIMSoff = op::setQCFGIMSoff,            // 70
    .setUeDataCentric = op::setUeDataCentric,      // 71
    .disableVoiceECC = nullptr,                    // 72
    .setSMSDisable = op::setSMSDisable,            // 73
    .getUeUsage = op::getUeUsage,                  // 74
    .getQNVFRIMS = op::getQNVFRIMS,                // 75
    .getQNVFRSMS = op::getQNVFRSMS,                // 76
    .getservicedomain = op::getservicedomain,      // 77
    .getvoicestatus = nullptr,                     // 78
    .setBrasilianBand = nullptr,                   // 79
    .reserved80 = nullptr,                         // 80
    .sendSMS = nullptr,                            // 81
    .getSMS = nullptr,                             // 82
    .delSMS = nullptr,                             // 83
    .getNumSMS = nullptr,                          // 84
    .USSDHandler = nullptr,                        // 85
    .getCellIdAndLac = nullptr,                    // 86
    .setEmergencyCallNumbersWithoutSim = nullptr,  // 87
    .setEmergencyCallNumbersWithSim = nullptr,     // 88
    .setUpLinkGain = nullptr,                      // 89
    .setAudioMode = nullptr,                       // 90
    .setSideToneGainCurrentMode = nullptr,         // 91
    .getTemperature = nullptr,                     // 92
    .enableGPS = nullptr,                          // 93
    .getLocal = nullptr,                           // 94
    .disableGPS = nullptr,                         // 95
    .cloneNmeaSentence = nullptr,                  // 96
    .getGpsTime = nullptr,                         // 97
    // Data counter
    .getDataConsumption = op::getDataConsumption,      // 98
    .resetDataCount = op::resetDataCount,              // 99
    .setAutoSaveDataCount = op::setAutoSaveDataCount,  // 100
};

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
