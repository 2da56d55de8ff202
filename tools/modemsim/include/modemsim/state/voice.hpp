// Calls, the audio path, the emergency numbers and the NV items the audio
// settings live in.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace modemsim {

// One entry of the module's list of current calls (3GPP TS 27.007 +CLCC).
struct Call {
  int index = 1;
  int direction = 0;  // 0 outgoing, 1 incoming
  int state = 0;      // 0 active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting
  int mode = 0;       // 0 voice, 1 data, 2 fax
  bool multiparty = false;
  std::string number;  // empty: withheld
  int type = 129;      // 145 with a leading '+'
};

// How the network takes the next "ATD<number>;".
enum class DialOutcome {
  connects,     // OK, and the call is listed as dialling
  no_carrier,   // "NO CARRIER"
  no_dialtone,  // "NO DIALTONE"
};

struct VoiceState {
  // Calls and audio
  std::vector<Call> calls;  // +CLCC, in index order
  DialOutcome dial_outcome = DialOutcome::connects;
  // ATH with no call in progress: OK, as a module answers it; some answer
  // ERROR instead.
  bool hang_up_without_call_fails = false;
  // AT+CRC=1: an incoming call rings as "+CRING: VOICE" instead of "RING".
  bool extended_ring = false;
  // A packet data call (ATD*99#): whether the network connects it, and
  // whether its data come back as they were sent (a loopback) or are
  // taken and dropped.
  bool data_connects = true;
  bool data_loopback = true;
  // While a call rings (incoming, state 4) the module says "RING" every
  // ring_interval_ms, followed by "+CLIP: ..." while caller_id is 1
  // (AT+CLIP=1).
  int caller_id = 0;
  int ring_interval_ms = 3000;
  int loudspeaker_volume = 2;               // +CLVL, 0 to 5
  int pcm_clock = 0;                        // +QCFG "pcmclk"
  std::string digital_audio = "1,0,0,5,0";  // +QDAI
  int sidetone_gain = 1000;                 // +QSIDET
  int audio_mode = 1;                       // +QAUDMOD
  std::string uplink_gains = "8192,8192";   // +QMIC
  std::vector<std::string> emergency_with_sim{"911", "112"};
  std::vector<std::string> emergency_without_sim{"911", "112"};
  std::map<int, std::string> nv_items{{5280, "0101000000000000"}};  // +QNVR/+QNVW
};

}  // namespace modemsim
