// Voice calls and the audio path: the list of current calls, which dialling,
// answering and hanging up change (and the far end, through the control
// channel: a call that rings, is answered, ends), the caller's number on
// each ring, the audio settings, the emergency numbers and the module's NV
// items.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

inline constexpr int kOperationNotSupported = 4;

// Call states of +CLCC.
inline constexpr int kActive = 0;
inline constexpr int kDialling = 2;
inline constexpr int kAlerting = 3;
inline constexpr int kIncoming = 4;
inline constexpr int kWaiting = 5;

// Types of number: international (a leading '+'), unknown, and a number
// the caller withheld.
inline constexpr int kInternational = 145;
inline constexpr int kUnknownType = 129;
inline constexpr int kWithheld = 128;

int number_type(std::string_view number) {
  if (number.empty()) return kWithheld;
  return number.starts_with('+') ? kInternational : kUnknownType;
}

void sort_calls(std::vector<Call> &calls) {
  std::sort(calls.begin(), calls.end(),
            [](const Call &a, const Call &b) { return a.index < b.index; });
}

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

// The emergency numbers: those of the list for a module with a usable card,
// or of the one for a module without (or with a card that waits for its
// PIN or PUK).
bool is_emergency(const std::vector<std::string> &list, std::string_view number) {
  return std::find(list.begin(), list.end(), number) != list.end();
}

// ATD<number>; dials a voice call. A dial string without the ';' would be a
// data call, which this module does not place. Without a usable card only
// an emergency call goes out; an emergency call needs no registration, only
// a cell in reach.
// ATD*99# and ATD*99***<cid># (TS 27.007 10.2.1.1, the packet domain's
// dial string) start a data call on the default or the named context.
bool is_packet_dial(std::string_view args) {
  if (args == "*99#") return true;
  if (!args.starts_with("*99***") || !args.ends_with('#')) return false;
  const std::string_view cid = args.substr(6, args.size() - 7);
  return !cid.empty() && cid.find_first_not_of("0123456789") == std::string_view::npos;
}

// The data call comes up: CONNECT, and the port carries its data.
Reply connect_data(Request &r) {
  Model &m = r.model;
  if (auto failure = sim_not_ready(m)) return *failure;
  if (!m.data_connects || !m.registered || !m.packet_attached) return Reply().line("NO CARRIER");
  r.interp.data_call = true;
  r.interp.online = true;
  return Reply().line("CONNECT");
}

Reply dial(Request &r) {
  Model &m = r.model;
  std::string_view args = r.args;
  // T (tone) and P (pulse) dialling are the same to a cellular module.
  if (!args.empty() &&
      (args.front() == 'T' || args.front() == 't' || args.front() == 'P' || args.front() == 'p')) {
    args.remove_prefix(1);
  }
  if (is_packet_dial(args)) return connect_data(r);
  if (!args.ends_with(';')) return error();
  const std::string_view number = args.substr(0, args.size() - 1);
  if (!is_dial_string(number)) return error();
  const std::optional<Reply> no_card = sim_not_ready(m);
  const bool emergency =
      is_emergency(no_card ? m.emergency_without_sim : m.emergency_with_sim, number);
  if (no_card && !emergency) return *no_card;
  if (m.dial_outcome == DialOutcome::no_dialtone) return Reply().line("NO DIALTONE");
  const bool cell_in_reach =
      m.functionality == 1 && m.technology != Technology::none && m.cell_state != "SEARCH";
  const bool reachable = emergency ? cell_in_reach : m.registered;
  if (m.dial_outcome == DialOutcome::no_carrier || !reachable) return Reply().line("NO CARRIER");
  Call call;
  call.index = free_index(m.calls);
  call.direction = 0;
  call.state = kDialling;
  call.number = std::string(number);
  call.type = number_type(number);
  m.calls.push_back(call);
  sort_calls(m.calls);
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

// ATH0 ends every call, the data call with NO CARRIER; with no call in
// progress there is nothing to end and the module says OK (or ERROR, as
// some do).
Reply hang_up(Request &r) {
  if (r.interp.data_call) {
    r.interp.data_call = false;
    r.model.calls.clear();
    return Reply().line("NO CARRIER");
  }
  if (r.model.calls.empty() && r.model.hang_up_without_call_fails) return error();
  r.model.calls.clear();
  return ok();
}

// ATO: back to the data of the call that +++ left.
Reply back_online(Request &r) {
  if (!r.interp.data_call) return Reply().line("NO CARRIER");
  r.interp.online = true;
  return Reply().line("CONNECT");
}

// AT+CRC=<mode>: "+CRING: <type>" in place of RING.
Reply ring_format_set(Request &r) {
  const std::string_view arg = trim(r.args);
  const std::optional<int> on = arg.empty() ? 0 : int_in(arg, 0, 1);
  if (!on) return error();
  r.model.extended_ring = *on == 1;
  return ok();
}

Reply ring_format_query(Request &r) {
  return line_ok(std::string("+CRC: ") + (r.model.extended_ring ? "1" : "0"));
}

Reply ring_formats(Request &) {
  return line_ok("+CRC: (0,1)");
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

// AT+CLIP=<n> shows the caller's number after each RING; AT+CLIP? also
// tells that the network provides it (<m> 1).
Reply caller_id_set(Request &r) {
  const std::optional<int> on = int_in(trim(r.args), 0, 1);
  if (!on) return error();
  r.model.caller_id = *on;
  return ok();
}

Reply caller_id_query(Request &r) {
  return line_ok("+CLIP: " + std::to_string(r.model.caller_id) + ",1");
}

Reply caller_id_modes(Request &) {
  return line_ok("+CLIP: (0,1)");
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
    {"ATO", Match::exact, back_online},
    {"ATO0", Match::exact, back_online},
    {"AT+CRC=?", Match::exact, ring_formats},
    {"AT+CRC?", Match::exact, ring_format_query},
    {"AT+CRC=", Match::prefix, ring_format_set},
    {"AT+CLCC", Match::exact, list_calls},
    {"AT+CLIP=?", Match::exact, caller_id_modes},
    {"AT+CLIP=", Match::prefix, caller_id_set},
    {"AT+CLIP?", Match::exact, caller_id_query},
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

// ------------------------------------------------------------ state keys --

std::string call_entry(const Call &call) {
  return std::to_string(call.index) + "," + std::to_string(call.direction) + "," +
         std::to_string(call.state) + "," + std::to_string(call.mode) + "," +
         (call.multiparty ? "1" : "0") + ",\"" + call.number + "\"," + std::to_string(call.type);
}

// call = <index>,<dir>,<stat>,<mode>,<mpty>,"<number>"[,<type>]: a call in
// the list, as "+CLCC:" shows it, in place of one at that index.
std::string set_call(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) == "none") {
    m.calls.clear();
    return "";
  }
  const std::vector<std::string> fields = split_args(value);
  const char *const usage = "expected <index>,<dir>,<stat>,<mode>,<mpty>,\"<number>\"[,<type>]";
  if (fields.size() < 6 || fields.size() > 7) return usage;
  const std::optional<int> index = int_in(fields[0], 1, 99);
  const std::optional<int> direction = int_in(fields[1], 0, 1);
  const std::optional<int> state = int_in(fields[2], 0, 5);
  const std::optional<int> mode = int_in(fields[3], 0, 9);
  const std::optional<int> multiparty = int_in(fields[4], 0, 1);
  const std::optional<int> type =
      fields.size() == 7 ? int_in(fields[6], 0, 255) : number_type(fields[5]);
  if (!index || !direction || !state || !mode || !multiparty || !type) return usage;
  if (!fields[5].empty() && !is_dial_string(fields[5])) return "the number is not a dial string";
  std::erase_if(m.calls, [&](const Call &call) { return call.index == *index; });
  m.calls.push_back({*index, *direction, *state, *mode, *multiparty == 1, fields[5], *type});
  sort_calls(m.calls);
  return "";
}

std::vector<std::string> call_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const Call &call : m.calls)
    entries.push_back(call_entry(call));
  return entries;
}

constexpr std::pair<std::string_view, DialOutcome> kOutcomes[] = {
    {"connects", DialOutcome::connects},
    {"no_carrier", DialOutcome::no_carrier},
    {"no_dialtone", DialOutcome::no_dialtone},
};

std::string set_dial_outcome(Model &m, Interpreter &, std::string_view value) {
  for (const auto &[name, outcome] : kOutcomes) {
    if (trim(value) == name) {
      m.dial_outcome = outcome;
      return "";
    }
  }
  return "expected connects, no_carrier or no_dialtone";
}

std::string show_dial_outcome(const Model &m, const Interpreter &) {
  for (const auto &[name, outcome] : kOutcomes) {
    if (m.dial_outcome == outcome) return std::string(name);
  }
  return "";
}

const StateKey kState[] = {
    {"call", "<index>,<dir>,<stat>,<mode>,<mpty>,\"<number>\"[,<type>]|none", set_call, nullptr,
     call_entries},
    {"dial_outcome", "connects|no_carrier|no_dialtone", set_dial_outcome, show_dial_outcome},
    number_key<&Model::caller_id, 0, 1>("caller_id"),
    number_key<&Model::ring_interval_ms, 100, 60000>("ring_interval_ms"),
    switch_key<&Model::hang_up_without_call_fails>("hang_up_without_call_fails"),
    switch_key<&Model::extended_ring>("extended_ring"),
    switch_key<&Model::data_connects>("data_connects"),
    switch_key<&Model::data_loopback>("data_loopback"),
};

// ------------------------------------------------------ control commands --

// "ring [NUMBER]": a call comes in (from a withheld number without one). It
// rings while no other call is in progress, else it waits.
std::string ring_in(ControlRequest &r) {
  Model &m = r.model;
  const std::string_view number = trim(r.args);
  if (!number.empty() && !is_dial_string(number)) return "usage: ring [NUMBER]";
  if (sim_not_ready(m)) return "the SIM is not ready";
  if (!m.registered) return "the module is not on the network";
  Call call;
  call.index = free_index(m.calls);
  call.direction = 1;
  call.state = m.calls.empty() ? kIncoming : kWaiting;
  call.number = std::string(number);
  call.type = number_type(number);
  m.calls.push_back(call);
  sort_calls(m.calls);
  return "";
}

// "answer": the far end answers the call the module dialled.
std::string far_end_answers(ControlRequest &r) {
  for (Call &call : r.model.calls) {
    if (call.direction == 0 && (call.state == kDialling || call.state == kAlerting)) {
      call.state = kActive;
      return "";
    }
  }
  return "no call is being dialled";
}

// "hangup": the far end ends every call. A call that was under way (not
// one that only rang) ends with "NO CARRIER".
std::string far_end_hangs_up(ControlRequest &r) {
  std::vector<Call> &calls = r.model.calls;
  if (calls.empty()) return "no call";
  const bool under_way = std::any_of(calls.begin(), calls.end(), [](const Call &call) {
    return call.direction == 0 || call.state == kActive;
  });
  calls.clear();
  if (under_way) r.unsolicited.line("NO CARRIER");
  return "";
}

const ControlCommand kControls[] = {
    {"ring", "ring [NUMBER]", ring_in, "a call comes in from NUMBER"},
    {"answer", "answer", far_end_answers, "the far end answers the call dialled"},
    {"hangup", "hangup", far_end_hangs_up, "the far end ends the calls"},
};

}  // namespace

Family voice_family() {
  return {"voice", kCommands, kState, kControls};
}

bool ringing(const Model &m) {
  return std::any_of(m.calls.begin(), m.calls.end(), [](const Call &call) {
    return call.direction == 1 && call.state == kIncoming;
  });
}

// RING, and +CLIP: "<number>",<type>,"",0,"",<validity> (0 the number is
// given, 1 the caller withheld it).
Reply ring(const Model &m) {
  Reply reply;
  const auto call = std::find_if(m.calls.begin(), m.calls.end(), [](const Call &c) {
    return c.direction == 1 && c.state == kIncoming;
  });
  if (call == m.calls.end() || !urcs_here(m)) return reply;
  reply.line(m.extended_ring ? "+CRING: VOICE" : "RING");
  if (m.caller_id == 1) {
    reply.line("+CLIP: \"" + call->number + "\"," + std::to_string(call->type) + ",\"\",0,\"\"," +
               (call->number.empty() ? "1" : "0"));
  }
  return reply;
}

}  // namespace modemsim::detail
