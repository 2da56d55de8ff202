// Pure parsers of the module's list of current calls, the reply to
// "AT+CLCC" (3GPP TS 27.007):
//   "AT+CLCC\n\n\n\n+CLCC: 1,1,0,1,0,\"*99#\",129\n\n"
//   "+CLCC: 2,0,3,0,0,\"+5511987654321\",145\n\n\n\nOK\n\n"
// Each entry is one line:
//   +CLCC: <index>,<direction>,<state>,<mode>,<multiparty>[,"<number>",<type>]
// The codes are passed on as the module lists them; only mode 0, a voice
// call, is reported.
#pragma once

#include <optional>
#include <string_view>

namespace quorvel::ops {

inline constexpr int kVoiceMode = 0;
// The voice-call scan settles on a voice call among this many entries.
inline constexpr int kVoiceScanEntries = 3;

// One entry of the call list.
struct CallEntry {
  int index = -1;
  int direction = -1;
  int state = -1;
  int mode = -1;
  // Without its quotes, pointing into the reply; empty when the caller
  // withheld the number ("") or the entry lists none.
  std::string_view number;
};

// Reads the entry on `line` (its text up to, not including, its line feed).
// False when the line is not a whole entry: a field missing or not a number,
// or a number that is not closed by its double quote on the line.
bool parse_call_entry(std::string_view line, CallEntry &entry);

// The voice-call scan: the first voice call among the first
// kVoiceScanEntries entries of the list; data and fax calls are stepped
// over. Nothing when there is none, or when an entry before it cannot be
// read.
std::optional<CallEntry> find_voice_call(std::string_view reply);

// The entry of exactly call `index`, when it is a voice call. Nothing when
// the list has no such index, the entry is of another mode, or an entry up
// to it cannot be read.
std::optional<CallEntry> find_voice_call_at(std::string_view reply, int index);

}  // namespace quorvel::ops
