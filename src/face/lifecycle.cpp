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
    .getSignalLevel3G = nullptr,                   // 2
    .getSignalLevel2G = nullptr,                   // 3
    .getFrequencyBand = nullptr,                   // 4
    .getVoltageModule = nullptr,                   // 5
    .getIMEI = op::getIMEI,                        // 6
    .getSerialNumber = op::getSerialNumber,        // 7
    .getTechnology = nullptr,                      // 8
    .getCIMI_IMSI = op::getCIMI_IMSI,              // 9
    .setImsConfig = nullptr,                       // 10
    .resetModemCfg = op::resetModemCfg,            // 11
    .clearPdpContent = nullptr,                    // 12
    .selectMbn = nullptr,                          // 13
    .rebootModule = op::rebootModule,              // 14
    .uploadMbn = nullptr,                          // 15
    .addMbn = nullptr,                             // 16
    .listMbn = nullptr,                            // 17
    .getIms = nullptr,                             // 18
    .getSimcardStatus = op::getSimcardStatus,      // 19
    .setConnectionModem = op::setConnectionModem,  // 20
    .setLevelSimCard = op::setLevelSimCard,        // 21
    .sendCommand = op::sendCommand,                // 22
    .getAccessTecnology = nullptr,                 // 23
    .getICCID = op::getICCID,                      // 24
    .getStatusRegister = nullptr,                  // 25
    .getStatusDataRegister = nullptr,              // 26
    .getSignalLevel2G_3G = nullptr,                // 27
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
    .setAntennaDiversity = op::setAntennaDiversity,  // 57
    .setAPNtoRegister = nullptr,                   // 58
    .setAPNtoVolte = nullptr,                      // 59
    .getIPIms = nullptr,                           // 60
    .getInfoTdd = nullptr,                         // 61
    .setRoaming = op::setRoaming,                  // 62
    .getRoaming = op::getRoaming,                  // 63
    .setUeUsage = nullptr,                         // 64
    .setCopsHome = op::setCopsHome,                // 65
    .setLteConnection = op::setLteConnection,      // 66
    .getSIMlockstatus = op::getSIMlockstatus,      // 67
    .setDATA_ONLY = nullptr,                       // 68
    .setQNVFWIMSoff = nullptr,                     // 69
    .setQCFGIMSoff = nullptr,                      // 70
    .setUeDataCentric = nullptr,                   // 71
    .disableVoiceECC = nullptr,                    // 72
    .setSMSDisable = nullptr,                      // 73
    .getUeUsage = nullptr,                         // 74
    .getQNVFRIMS = nullptr,                        // 75
    .getQNVFRSMS = nullptr,                        // 76
    .getservicedomain = nullptr,                   // 77
    .getvoicestatus = nullptr,                     // 78
    .setBrasilianBand = op::setBrasilianBand,      // 79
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
    .getDataConsumption = nullptr,                 // 98
    .resetDataCount = nullptr,                     // 99
    .setAutoSaveDataCount = nullptr,               // 100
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
