// Rows of the call operations and the audio settings. The module takes
// every dial, answer and hang-up, and lists one voice call, so that each can
// be repeated.
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// Gives the call rows a fixed state: one listed call, and OK for the commands that would start,
// answer or end one.
void one_call(modemsim::Simulator &sim) {
  sim.model([](modemsim::Model &m) {
    // Assigned, not appended, so running the setup again still leaves a single call.
    m.calls = {modemsim::Call{.index = 1, .direction = 1, .state = 0, .number = "1133334444"}};
  });
  // A prefix match lets "ATD" take "ATD1133334444;" with its number and semicolon. "AT+CLCC"
  // begins with none of the three, so the listing still comes from the model's calls.
  for (const char *command : {"ATD", "ATA", "ATH0"})
    sim.on_prefix(command, modemsim::Reply().ok());
}

// Fits functions whose one parameter is a signed char, and calls them with 0. Operations with
// further arguments, such as startCall and setAudioPCM, write their own lambda.
std::function<bool()> setting(int (*export_)(signed char)) {
  // The function pointer is captured by value, since the returned check runs long after this call
  // has ended.
  return [export_] { return export_(0) == 0; };
}

const Registrar kRows({
    {"startCall",
     one_call,
     {{"ATD1133334444;"}},
     0,
     [] { return quorvel_startCall_wRetry("1133334444", 0) == 0; }},
    {"answerCall", one_call, {{"ATA"}}, 0, setting(quorvel_answerCall_wRetry)},
    {"disconnectCall", one_call, {{"ATH0"}}, 0, setting(quorvel_disconnectCall_wRetry)},
    {"getStatusCall",
     one_call,
     {{"AT+CLCC"}},
     0,
     [] {
       int status = 0, direction = 0;
       // The leading 1 is the index that one_call gives its only call; the two must stay equal.
       return quorvel_getStatusCall_wRetry(1, &status, &direction, 0) == 0;
     }},
    {"getIDCall",
     one_call,
     {{"AT+CLCC"}},
     0,
     [] {
       int id = 0;
       return quorvel_getIDCall_wRetry(&id, 0) == 0;
     }},
    {"getPhoneNumber",
     one_call,
     {{"AT+CLCC"}},
     0,
     [] {
       char number[QUORVEL_CALL_NUMBER_SIZE];
       return quorvel_getPhoneNumber_wRetry(number, 0) == 0;
     }},
    {"setLoudSpeakerVolume", {}, {{"AT+CLVL=3"}}, 0, setting(quorvel_setLoudSpeakerVolume_wRetry)},
    {"startClkPCM", {}, {{"AT+QCFG=\"pcmclk\",1"}}, 0, setting(quorvel_startClkPCM_wRetry)},
    {"setAudioPCM",
     {},
     {{"AT+QDAI=1,0,0,4,0"}},
     0,
     [] { return quorvel_setAudioPCM_wRetry(2000, 0) == 0; }},
    {"setSideToneGainCurrentMode",
     {},
     {{"AT+QSIDET=1298"}},
     0,
     setting(quorvel_setSideToneGainCurrentMode_wRetry)},
    {"setAudioMode", {}, {{"AT+QAUDMOD=0"}}, 0, setting(quorvel_setAudioMode_wRetry)},
    {"setUpLinkGain", {}, {{"AT+QMIC=4000,8000"}}, 0, setting(quorvel_setUpLinkGain_wRetry)},
    {"setEmergencyCallNumbersWithSim",
     {},
     {{"AT+QECCNUM=1,1,\"190\",\"192\""}},
     0,
     setting(quorvel_setEmergencyCallNumbersWithSim_wRetry)},
    {"setEmergencyCallNumbersWithoutSim",
     {},
     {{"AT+QECCNUM=1,0,\"190\",\"192\""}},
     0,
     setting(quorvel_setEmergencyCallNumbersWithoutSim_wRetry)},
    {"disableVoiceECC",
     {},
     {{"AT+QNVW=5280,0,\"0102000000000000\""}},
     0,
     setting(quorvel_disableVoiceECC_wRetry)},
    {"getvoicestatus",
     {},
     {{"AT+QNVR=5280,0"}},
     0,
     [] {
       char status[QUORVEL_NV_VALUE_SIZE];
       return quorvel_getvoicestatus_wRetry(status, 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
