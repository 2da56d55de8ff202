// call and audio: voice calls, the audio path, the emergency numbers and
// the voice NV item.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "commands.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  // Keys carry no leading slash: Report::add puts it in front, so this one lands at /dialled in
  // the JSON document.
  Field dialled{"dialled", "Dialled"};
  Field nv_5280{"nv_5280", "NV item 5280"};
} kFields;

// Uses count_once() because each attempt may dial the number again, where the queries and settings
// below take count(). The number is reported only after a successful call, since both failure
// paths end the command.
void dial(Tool &tool, const std::string &number) {
  const Result dialled =
      QUORVEL_CALL(tool, quorvel_startCall_wRetry, number.c_str(), tool.count_once());
  // The captured output is searched first, so that a refusal by the network is recorded with
  // Cause::network and its own text. Without such a result in the output, the failure keeps the
  // default cause, the module.
  if (!dialled.ok()) {
    // The library shows the module's answer: "Buffer Returned: ...".
    if (const auto refused = network_result_in(dialled.output)) {
      tool.stop(dialled, "the network did not put the call through (" + *refused + ")",
                Cause::network);
    }
    tool.stop(dialled, "the call was not placed (refused, or no answer)");
  }
  tool.report().add(kFields.dialled, number, number);
}

// The library reports the first voice call of the module's list.
void list(Tool &tool) {
  Report &report = tool.report();
  int id = -1;
  const Result found = QUORVEL_CALL(tool, quorvel_getIDCall_wRetry, &id, tool.count());
  // This failure is not recorded yet, because having no call is a normal answer. It becomes an
  // error only if the raw list cannot rule out a voice call.
  if (!found.ok()) {
    // No voice call, or a list the library could not read: the list
    // itself tells which. It is empty of voice calls when it ends in OK
    // without an entry of mode 0 (+CLCC: <id>,<dir>,<stat>,<mode>,...).
    const Passed calls = pass_through(tool, "AT+CLCC", 0);
    bool voice = false;
    for (const std::string &line : reply_lines(calls.reply, "AT+CLCC")) {
      if (line.rfind("+CLCC:", 0) != 0) continue;
      // Finds the comma before the fourth field, the mode. In "+CLCC: 1,0,0,1,0" the three rounds
      // stop at positions 8, 10 and 12, and the character at 13 is 1, so the entry is not a voice
      // call; a 0 there would make it one.
      std::size_t at = 0;
      for (int comma = 0; comma < 3 && at != std::string::npos; ++comma)
        at = line.find(',', at + 1);
      // An entry with fewer than three commas counts as voice: its mode is unknown, so the list
      // must not be reported as empty.
      if (at == std::string::npos || line.compare(at + 1, 1, "0") == 0) voice = true;
    }
    // Stops with the result of the first query, not of the list, so the recorded failure names the
    // export that gave no id.
    if (!calls.ok() || voice) {
      tool.stop(found, "no voice call could be read from the module's list of current calls");
    }
    // Scripts find an array under /calls in both outcomes, empty here and with one element below,
    // so they need no special case.
    report.set("/calls", Json::array());
    report.block("No voice call.");
    return;
  }
  int state = -1, direction = -1;
  // Both queries must succeed before anything is reported; a failure in either ends the command
  // without a half-filled call.
  tool.require(
      QUORVEL_CALL(tool, quorvel_getStatusCall_wRetry, id, &state, &direction, tool.count()),
      "no state for call " + std::to_string(id));
  // The export is given no size, so the buffer must be QUORVEL_CALL_NUMBER_SIZE long. If it is
  // still empty after a successful call, the JSON document shows an empty string and people read
  // "(number withheld)".
  char number[QUORVEL_CALL_NUMBER_SIZE] = "";
  tool.require(QUORVEL_CALL(tool, quorvel_getPhoneNumber_wRetry, number, tool.count()),
               "no number for call " + std::to_string(id));
  report.set(
      "/calls",
      Json::array({{{"index", id},
                    {"direction", {{"code", direction}, {"name", call_direction_name(direction)}}},
                    {"state", {{"code", state}, {"name", call_state_name(state)}}},
                    {"number", number}}}));
  report.block("#" + std::to_string(id) + "  " + call_state_name(state) + "  " +
               call_direction_name(direction) + "  " +
               (number[0] == '\0' ? std::string("(number withheld)") : std::string(number)));
}

// ------------------------------------------------------------------ audio --

using Setting = std::pair<const char *, std::function<Result(Tool &)>>;

// The fixed settings of the audio path, in the order `audio setup` applies
// them.
const std::vector<Setting> &audio_settings() {
  // Built on the first call and never changed afterwards. add_voice keeps references to the
  // elements in its commands, so the vector must stay static and must not grow later.
  static const std::vector<Setting> settings = {
      {"pcm-clock",
       [](Tool &tool) { return QUORVEL_CALL(tool, quorvel_startClkPCM_wRetry, tool.count()); }},
      {"pcm",
       [](Tool &tool) {
         // The value 2000 is repeated in the text of setting_description; change both together.
         return QUORVEL_CALL(tool, quorvel_setAudioPCM_wRetry, 2000, tool.count());
       }},
      {"mode",
       [](Tool &tool) { return QUORVEL_CALL(tool, quorvel_setAudioMode_wRetry, tool.count()); }},
      {"volume",
       [](Tool &tool) {
         return QUORVEL_CALL(tool, quorvel_setLoudSpeakerVolume_wRetry, tool.count());
       }},
      {"sidetone",
       [](Tool &tool) {
         return QUORVEL_CALL(tool, quorvel_setSideToneGainCurrentMode_wRetry, tool.count());
       }},
      {"uplink-gain",
       [](Tool &tool) { return QUORVEL_CALL(tool, quorvel_setUpLinkGain_wRetry, tool.count()); }},
      {"emergency-with-sim",
       [](Tool &tool) {
         return QUORVEL_CALL(tool, quorvel_setEmergencyCallNumbersWithSim_wRetry, tool.count());
       }},
      {"emergency-without-sim",
       [](Tool &tool) {
         return QUORVEL_CALL(tool, quorvel_setEmergencyCallNumbersWithoutSim_wRetry, tool.count());
       }},
  };
  return settings;
}

// A new entry in audio_settings needs its own line here, because a name that matches none gets the
// last description.
const char *setting_description(const std::string &name) {
  if (name == "pcm-clock") return "Switch the PCM clock on";
  if (name == "pcm") return "Set the digital audio interface (PCM, 2000 clock)";
  if (name == "mode") return "Audio mode 0";
  if (name == "volume") return "Loudspeaker volume 3";
  if (name == "sidetone") return "Side-tone gain of the current audio mode";
  if (name == "uplink-gain") return "Uplink gains";
  if (name == "emergency-with-sim") return "Emergency numbers 190 and 192, with a SIM";
  return "Emergency numbers 190 and 192, without a SIM";
}

// Shared by the single commands and by setup. A failed call ends the command, so setup skips the
// settings after it, while those before it stay applied and stay in the report.
void apply(Tool &tool, const Setting &setting) {
  const Result result = setting.second(tool);
  // A setting counts as applied once the module answered, even ERROR.
  tool.require(result, std::string("the module did not answer the ") + setting.first + " setting");
  // Only the JSON key is rewritten: emergency-with-sim is reported at /applied/emergency_with_sim,
  // but its label keeps the hyphens.
  std::string key = setting.first;
  for (char &c : key)
    if (c == '-') c = '_';
  tool.report().add("/applied/" + key, setting.first, true, "applied");
}

void voice_status(Tool &tool) {
  char value[QUORVEL_NV_VALUE_SIZE] = "";
  tool.require(QUORVEL_CALL(tool, quorvel_getvoicestatus_wRetry, value, tool.count()),
               "no value of NV item 5280 in the module's answer");
  tool.report().add(kFields.nv_5280, value, value);
}

// clang-format off
constexpr Act kCall[] = {
    {"answer", "Answer the incoming call",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_answerCall_wRetry, t.count()); },
     "the module did not answer", "answered", "Call", "answered"},
    {"hangup", "Hang up",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_disconnectCall_wRetry, t.count()); },
     "no call was hung up (none in progress, or no answer)", "hung_up", "Call", "hung up"},
};

// The export takes no value, so the digits in the description and in the result are fixed text
// that must match what it writes; voice-status reads the item back. This entry is not in
// audio_settings, so setup does not apply it.
constexpr Act kAudio[] = {
    {"ecc-off", "Write 0102000000000000 into the voice NV item 5280",
     [](Tool &t) { return QUORVEL_CALL(t, quorvel_disableVoiceECC_wRetry, t.count()); },
     "the module did not store NV item 5280", "voice_ecc_off", "NV item 5280",
     "0102000000000000"},
};
// clang-format on

}  // namespace

void add_voice(Commands &commands, CLI::App &app) {
  CLI::App *call = commands.group(app, "call", "Voice calls");
  auto number = std::make_shared<std::string>();
  // The number is filled in when the command line is parsed, after this function has returned.
  // Both lambdas hold the shared pointer, which keeps the string alive until then.
  commands
      .command(
          *call, "dial", "Dial a voice call (no retry unless --retries)",
          [number](Tool &tool) { dial(tool, *number); },
          [number] { check_command_text("number", *number, QUORVEL_DIAL_NUMBER_MAX, ";\""); })
      ->add_option("number", *number, "The number to dial")
      ->required();
  add_acts(commands, *call, kCall);
  commands.command(*call, "list", "The voice call in the module's list of current calls", list);

  CLI::App *audio = commands.group(app, "audio",
                                   "The audio path of calls, the emergency numbers and the voice "
                                   "NV item");
  commands.command(*audio, "setup", "Apply every audio setting below, in this order",
                   [](Tool &tool) {
                     // Must come before the first setting. A signal during mode lets that call
                     // return and be reported, and the volume call then does not start. No restore
                     // function is given, so settings already applied remain.
                     tool.defer_signals(
                         "the audio path may be partly set (quorvel audio setup "
                         "again sets it)");
                     for (const Setting &setting : audio_settings())
                       apply(tool, setting);
                   });
  for (const Setting &setting : audio_settings()) {
    // Captures a reference to the element in the static vector; looping over copies would leave it
    // dangling once the loop moves on.
    commands.command(*audio, setting.first, setting_description(setting.first),
                     [&setting](Tool &tool) { apply(tool, setting); });
  }
  add_acts(commands, *audio, kAudio);
  commands.command(*audio, "voice-status", "Read the voice NV item 5280", voice_status);
}

}  // namespace quorvel::cli
