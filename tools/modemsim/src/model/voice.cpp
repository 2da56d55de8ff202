// Voice calls and the audio path: the list of current calls, which dialling,
// answering and hanging up change, the audio settings, the emergency numbers
// and the module's NV items.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

inline constexpr int kOperationNotSupported = 4;

// Call states of +CLCC.
inline constexpr int kActive = 0;
inline constexpr int kDialling = 2;
inline constexpr int kIncoming = 4;
inline constexpr int kWaiting = 5;

// The smallest index that no call in the list uses.
int free_index(const std::vector<Call> &calls) {
  for (int index = 1;; ++index) {
    if (std::none_of(calls.begin(), calls.end(),
                     [index](const Call &call) { return call.index == index; })) {
      return index;
    }
  }
}

bool is_dial_string(std::string_view number) {
  if (number.empty()) return false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    const bool digit = (c >= '0' && c <= '9') || c == '*' || c == '#';
    if (!digit && !(c == '+' && i == 0)) return false;
  }
  return true;
}

std::optional<int> int_in(std::string_view text, int low, int high) {
  const std::optional<int> value = parse_int(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// ------------------------------------------------------------------ calls --

// ATD<number>; dials a voice call. A dial string without the ';' would be a
// data call, which this module does not place.
Reply dial(Request &r) {
  Model &m = r.model;
  const std::string_view args = r.args;
  if (!args.ends_with(';')) return error();
  const std::string_view number = args.substr(0, args.size() - 1);
  if (!is_dial_string(number)) return error();
  if (m.dial_outcome == DialOutcome::no_dialtone) return Reply().line("NO DIALTONE");
  if (m.dial_outcome == DialOutcome::no_carrier || !m.registered) {
    return Reply().line("NO CARRIER");
  }
  Call call;
  call.index = free_index(m.calls);
  call.direction = 0;
  call.state = kDialling;
  call.number = std::string(number);
  call.type = number.starts_with('+') ? 145 : 129;
  m.calls.push_back(call);
  std::sort(m.calls.begin(), m.calls.end(),
            [](const Call &a, const Call &b) { return a.index < b.index; });
  return ok();
}

// ATA answers the incoming call (or a waiting one); without one the module
// has nothing to connect.
Reply answer(Request &r) {
  std::vector<Call> &calls = r.model.calls;
  for (const int state : {kIncoming, kWaiting}) {
    const auto call = std::find_if(calls.begin(), calls.end(), [state](const Call &c) {
      return c.direction == 1 && c.state == state;
    });
    if (call != calls.end()) {
      call->state = kActive;
      return ok();
    }
  }
  return Reply().line("NO CARRIER");
}

// ATH0 ends every call; with no call in progress it is an error.
Reply hang_up(Request &r) {
  if (r.model.calls.empty()) return error();
  r.model.calls.clear();
  return ok();
}

Reply list_calls(Request &r) {
  if (r.model.calls.empty()) return ok();
  std::string text = "\r\n";
  for (std::size_t i = 0; i < r.model.calls.size(); ++i) {
    const Call &call = r.model.calls[i];
    if (i > 0) text += "\r\n";
    text += "+CLCC: " + std::to_string(call.index) + "," + std::to_string(call.direction) + "," +
            std::to_string(call.state) + "," + std::to_string(call.mode) + "," +
            (call.multiparty ? "1" : "0") + ",\"" + call.number + "\"," + std::to_string(call.type);
  }
  return Reply().raw(text + "\r\n").ok();
}

// ------------------------------------------------------------------ audio --

Reply volume_set(Request &r) {
  const std::optional<int> level = int_in(trim(r.args), 0, 5);
  if (!level) return error();
  r.model.loudspeaker_volume = *level;
  return ok();
}

Reply volume_query(Request &r) {
  return line_ok("+CLVL: " + std::to_string(r.model.loudspeaker_volume));
}

// AT+QCFG="pcmclk"[,<0|1>]
Reply pcm_clock(Request &r) {
  if (r.args.empty()) return line_ok("+QCFG: \"pcmclk\"," + std::to_string(r.model.pcm_clock));
  if (!r.args.starts_with(',')) return error();
  const std::optional<int> on = int_in(r.args.substr(1), 0, 1);
  if (!on) return error();
  r.model.pcm_clock = *on;
  return ok();
}

// AT+QDAI=<io>,<mode>,<fsync>,<clock>,<format>[,...]
Reply digital_audio_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() < 5) return error();
  for (const std::string &arg : args) {
    if (!parse_int(arg)) return error();
  }
  r.model.digital_audio = std::string(r.args);
  return ok();
}

Reply digital_audio_query(Request &r) {
  return line_ok("+QDAI: " + r.model.digital_audio);
}

Reply sidetone_set(Request &r) {
  const std::optional<int> gain = int_in(trim(r.args), 0, 65535);
  if (!gain) return error();
  r.model.sidetone_gain = *gain;
  return ok();
}

Reply sidetone_query(Request &r) {
  return line_ok("+QSIDET: " + std::to_string(r.model.sidetone_gain));
}

Reply audio_mode_set(Request &r) {
  const std::optional<int> mode = int_in(trim(r.args), 0, 6);
  if (!mode) return error();
  r.model.audio_mode = *mode;
  return ok();
}

Reply audio_mode_query(Request &r) {
  return line_ok("+QAUDMOD: " + std::to_string(r.model.audio_mode));
}

// AT+QMIC=<uplink gain>,<uplink digital gain>
Reply mic_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 2 || !int_in(args[0], 0, 65535) || !int_in(args[1], 0, 65535)) {
    return error();
  }
  r.model.uplink_gains = args[0] + "," + args[1];
  return ok();
}

Reply mic_query(Request &r) {
  return line_ok("+QMIC: " + r.model.uplink_gains);
}

// AT+QECCNUM=<mode>,<type>[,"<number>"...]: mode 0 lists, 1 adds, 2 deletes;
// type 0 is the list used without a SIM, 1 the one used with a SIM.
Reply emergency_numbers(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() < 2) return error();
  const std::optional<int> mode = int_in(args[0], 0, 2);
  const std::optional<int> type = int_in(args[1], 0, 1);
  if (!mode || !type) return error();
  std::vector<std::string> &list =
      *type == 1 ? r.model.emergency_with_sim : r.model.emergency_without_sim;

  if (*mode == 0) {
    if (args.size() != 2) return error();
    std::string text = "+QECCNUM: " + args[1];
    for (const std::string &number : list)
      text += ",\"" + number + "\"";
    return line_ok(text);
  }
  if (args.size() < 3) return error();
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (!is_dial_string(args[i])) return error();
  }
  for (std::size_t i = 2; i < args.size(); ++i) {
    const auto found = std::find(list.begin(), list.end(), args[i]);
    if (*mode == 1 && found == list.end()) list.push_back(args[i]);
    if (*mode == 2 && found != list.end()) list.erase(found);
  }
  return ok();
}

// AT+QNVW=<item>,<context>,"<hex>" and AT+QNVR=<item>,<context>.
Reply nv_write(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 3) return error();
  const std::optional<int> item = int_in(args[0], 0, 99999);
  if (!item || !int_in(args[1], 0, 0)) return error();
  const std::string &value = args[2];
  const bool hex = !value.empty() && value.size() % 2 == 0 &&
                   value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex) return error();
  r.model.nv_items[*item] = value;
  return ok();
}

Reply nv_read(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 2) return error();
  const std::optional<int> item = int_in(args[0], 0, 99999);
  if (!item || !int_in(args[1], 0, 0)) return error();
  const auto found = r.model.nv_items.find(*item);
  if (found == r.model.nv_items.end()) return cme(kOperationNotSupported);
  return line_ok("+QNVR: \"" + found->second + "\"");
}

const Command kCommands[] = {
    {"ATD", Match::prefix, dial},
    {"ATA", Match::exact, answer},
    {"ATH0", Match::exact, hang_up},
    {"ATH", Match::exact, hang_up},
    {"AT+CLCC", Match::exact, list_calls},
    {"AT+CLVL=", Match::prefix, volume_set},
    {"AT+CLVL?", Match::exact, volume_query},
    {"AT+QCFG=\"pcmclk\"", Match::prefix, pcm_clock},
    {"AT+QDAI=", Match::prefix, digital_audio_set},
    {"AT+QDAI?", Match::exact, digital_audio_query},
    {"AT+QSIDET=", Match::prefix, sidetone_set},
    {"AT+QSIDET?", Match::exact, sidetone_query},
    {"AT+QAUDMOD=", Match::prefix, audio_mode_set},
    {"AT+QAUDMOD?", Match::exact, audio_mode_query},
    {"AT+QMIC=", Match::prefix, mic_set},
    {"AT+QMIC?", Match::exact, mic_query},
    {"AT+QECCNUM=", Match::prefix, emergency_numbers},
    {"AT+QNVW=", Match::prefix, nv_write},
    {"AT+QNVR=", Match::prefix, nv_read},
};

}  // namespace

std::span<const Command> voice_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
