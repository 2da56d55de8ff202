// Voice calls and the audio path they use.
//
// Calls are placed with "ATD<number>;" (the semicolon makes it a voice
// call), answered with "ATA" and ended with "ATH0". Three reports read the
// module's list of current calls ("AT+CLCC"). The audio settings and the
// emergency numbers are fixed commands, one row each.
//
// The number to dial is the one text of a caller that reaches a command: it
// is accepted only when it fits the dial field and holds nothing that could
// end the dial string (';') or the command line (a control character), or
// open a quoted string ('"').
#include "ops/voice.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/result_codes.hpp"
#include "transport/session.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

// "ATD", the number, ";" and the terminator.
constexpr std::size_t kDialFieldSize = 32;
static_assert(QUORVEL_DIAL_NUMBER_MAX == kDialFieldSize - 5);

// A number in the call list is shorter than the list's reply buffer.
constexpr int kCallListSize = 500;
static_assert(kCallListSize <= QUORVEL_CALL_NUMBER_SIZE);
// The NV item's value, at most 499 characters, fits the caller's buffer.
static_assert(QUORVEL_NV_VALUE_SIZE == 500);

constexpr char kUnknownNumber[] = "DESCONHECIDO";
// The digital audio interface is set up for one PCM clock, which the caller
// must name.
constexpr int kPcmClock = 2000;

// Answering takes any final result code; hanging up needs OK, since the
// module answers ERROR when no call is in progress. The audio settings take
// any final result code, the NV item write only OK.
// clang-format off
constexpr Setting kAnswer              {"ATA",                                 100, Success::completed};
constexpr Setting kHangUp              {"ATH0",                                100, Success::ok};
constexpr Setting kLoudSpeakerVolume   {"AT+CLVL=3",                           100, Success::completed};
constexpr Setting kPcmClockOn          {"AT+QCFG=\"pcmclk\",1",                200, Success::completed};
constexpr Setting kDigitalAudio        {"AT+QDAI=1,0,0,4,0",                   200, Success::completed};
constexpr Setting kSideToneGain        {"AT+QSIDET=1298",                      100, Success::completed};
constexpr Setting kAudioMode           {"AT+QAUDMOD=0",                        100, Success::completed};
constexpr Setting kUplinkGains         {"AT+QMIC=4000,8000",                   100, Success::completed};
constexpr Setting kEmergencyWithSim    {"AT+QECCNUM=1,1,\"190\",\"192\"",      100, Success::completed};
constexpr Setting kEmergencyWithoutSim {"AT+QECCNUM=1,0,\"190\",\"192\"",      100, Success::completed};
constexpr Setting kVoiceItemWrite      {"AT+QNVW=5280,0,\"0102000000000000\"", 500, Success::ok};
// +QNVR: "<hex>": the closing quote must be there too.
constexpr TextQuery kVoiceItemRead     {"AT+QNVR=5280,0", 500, "+QNVR:", {TextField::Kind::quoted, 499},
                                        PortNotice::english};
// clang-format on

constexpr std::string_view kEntryKey = "+CLCC:";

// Whether `number` can be dialled as it is: it fits the dial field, and no
// character of it can end the dial string (';') or the command, or open a
// string.
bool dialable(const char *number) {
  return fits_quotes(number, QUORVEL_DIAL_NUMBER_MAX) && std::strchr(number, ';') == nullptr;
}

// The lines of a reply that begin an entry of the call list, in order.
class EntryLines {
 public:
  explicit EntryLines(std::string_view reply) : rest_(reply) {}

  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      const std::size_t end = rest_.find('\n');
      const std::string_view line = slice(rest_, 0, end);
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
      if (starts_with(line, kEntryKey)) return line;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

// The module's list of current calls, read whole.
Reply<kCallListSize> read_call_list() {
  return transact<kCallListSize>("AT+CLCC", read_reply());
}

// The list's text when the module answered it with OK; nothing otherwise.
std::string_view listed(const Reply<kCallListSize> &list) {
  return list.is_ok() ? std::string_view(list.text) : std::string_view();
}

}  // namespace

bool parse_call_entry(std::string_view line, CallEntry &entry) {
  if (!starts_with(line, kEntryKey)) return false;
  Fields fields(slice(line, kEntryKey.size()));
  CallEntry read;
  int multiparty = 0;
  constexpr int kMost = std::numeric_limits<int>::max();
  if (!fields.number(read.index, 0, kMost) || !fields.number(read.direction, 0, kMost) ||
      !fields.number(read.state, 0, kMost) || !fields.number(read.mode, 0, kMost) ||
      !fields.number(multiparty, 0, kMost)) {
    return false;
  }
  // The number and what follows it are optional; a withheld number is "".
  if (fields.ended_by() == ',' && !fields.quoted(read.number)) return false;
  entry = read;
  return true;
}

std::optional<CallEntry> find_voice_call(std::string_view reply) {
  EntryLines lines(reply);
  for (int entries = 0; entries < kVoiceScanEntries; ++entries) {
    const std::optional<std::string_view> line = lines.next();
    CallEntry entry;
    if (!line || !parse_call_entry(*line, entry)) return std::nullopt;
    if (entry.mode == kVoiceMode) return entry;
  }
  return std::nullopt;
}

std::optional<CallEntry> find_voice_call_at(std::string_view reply, int index) {
  EntryLines lines(reply);
  while (const std::optional<std::string_view> line = lines.next()) {
    CallEntry entry;
    if (!parse_call_entry(*line, entry)) return std::nullopt;
    if (entry.index != index) continue;
    if (entry.mode != kVoiceMode) return std::nullopt;
    return entry;
  }
  return std::nullopt;
}

int startCall(const char *number) {
  if (number == nullptr || !dialable(number)) return refuse();
  char command[kDialFieldSize] = {};
  std::snprintf(command, sizeof command, "ATD%s;", number);

  const auto reply = transact<200>(command, read_reply().until_call_codes());
  if (!reply.written()) return -1;
  std::printf("Buffer Returned: %s\n\n", reply.text);
  // A call that cannot be set up ends at once in NO CARRIER, NO DIALTONE,
  // BUSY or NO ANSWER; a voice call that goes out gets OK.
  return reply.is_ok() ? 0 : -1;
}

int answerCall() {
  return apply(kAnswer);
}

int disconnectCall() {
  return apply(kHangUp);
}

int getStatusCall(int callId, int *status, int *direction) {
  if (status == nullptr || direction == nullptr) return refuse();
  const auto list = read_call_list();
  const std::optional<CallEntry> call = find_voice_call_at(listed(list), callId);
  *status = call ? call->state : -1;
  *direction = call ? call->direction : -1;
  return call ? 0 : -1;
}

int getIDCall(int *id) {
  if (id == nullptr) return refuse();
  const auto list = read_call_list();
  const std::optional<CallEntry> call = find_voice_call(listed(list));
  *id = call ? call->index : -1;
  return call ? 0 : -1;
}

int getPhoneNumber(char *Number) {
  if (Number == nullptr) return refuse("Number == NULL");
  const auto list = read_call_list();
  const std::optional<CallEntry> call = find_voice_call(listed(list));
  if (!call) {
    put_text(Number, kUnknownNumber);
    return -1;
  }
  const std::size_t length = call->number.size();
  std::memcpy(Number, call->number.data(), length);
  Number[length] = '\0';
  return 0;
}

int setLoudSpeakerVolume() {
  return apply(kLoudSpeakerVolume);
}

int startClkPCM() {
  return apply(kPcmClockOn);
}

int setAudioPCM(int pcmClock) {
  if (pcmClock != kPcmClock) return refuse();
  return apply(kDigitalAudio);
}

int setSideToneGainCurrentMode() {
  return apply(kSideToneGain);
}

int setAudioMode() {
  return apply(kAudioMode);
}

int setUpLinkGain() {
  return apply(kUplinkGains);
}

int setEmergencyCallNumbersWithSim() {
  return apply(kEmergencyWithSim);
}

int setEmergencyCallNumbersWithoutSim() {
  return apply(kEmergencyWithoutSim);
}

int disableVoiceECC() {
  return apply(kVoiceItemWrite);
}

int getvoicestatus(char *status) {
  if (status == nullptr) return refuse("Error: Invalid status pointer (NULL)");
  return query(kVoiceItemRead, status);
}

}  // namespace quorvel::ops
