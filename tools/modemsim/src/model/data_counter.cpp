// The packet data counter: its two totals, reset, save and automatic saving.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// Automatic saving: never (0), or every 30 to 65535 seconds.
constexpr int kShortestAutoSave = 30;
constexpr int kLongestAutoSave = 65535;

// +QGDCNT: <bytes sent>,<bytes received>
Reply totals(Request &r) {
  return line_ok("+QGDCNT: " + std::to_string(r.model.bytes_sent) + "," +
                 std::to_string(r.model.bytes_received));
}

// AT+QGDCNT=0 resets both totals, AT+QGDCNT=1 saves them.
Reply counter_action(Request &r) {
  // The range check comes before the reset, so a value such as 2 is answered with an error and
  // leaves both totals as they were.
  const std::optional<int> action = parse_int(r.args);
  if (!action || *action < 0 || *action > 1) return error();
  if (*action == 0) {
    r.model.bytes_sent = 0;
    r.model.bytes_received = 0;
  }
  return ok();
}

Reply auto_save_query(Request &r) {
  return line_ok("+QAUGDCNT: " + std::to_string(r.model.counter_autosave));
}

Reply auto_save_set(Request &r) {
  const std::optional<int> seconds = parse_int(r.args);
  if (!seconds) return error();
  // Zero is let through first because it lies below the shortest interval: 0, 30 and 65535 are
  // accepted, 29 and 65536 are refused and the old setting stays.
  if (*seconds != 0 && (*seconds < kShortestAutoSave || *seconds > kLongestAutoSave)) {
    return error();
  }
  r.model.counter_autosave = *seconds;
  return ok();
}

const Command kCommands[] = {
    {"AT+QGDCNT?", Match::exact, totals},
    {"AT+QGDCNT=", Match::prefix, counter_action},
    {"AT+QAUGDCNT?", Match::exact, auto_save_query},
    {"AT+QAUGDCNT=", Match::prefix, auto_save_set},
};

// ------------------------------------------------------------ state keys --

std::optional<uint64_t> parse_count(std::string_view text) {
  // std::from_chars skips no leading blanks, so they have to go first; traffic() relies on this
  // for its second number.
  text = trim(text);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number that fits 64 bits: an empty text, "-1", "12x" and an
  // overflowing value all give nullopt.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The member is a template argument, so the lambdas can use it without capturing anything. The
// setter returns an empty string on success and otherwise the error message, with the total
// untouched.
template <uint64_t DataCounterState::*Field>
constexpr StateKey count_key(std::string_view name) {
  return {name, "<bytes>",
          [](Model &m, Interpreter &, std::string_view v) {
            const std::optional<uint64_t> value = parse_count(v);
            if (!value) return std::string("expected a number of bytes");
            m.*Field = *value;
            return std::string();
          },
          [](const Model &m, const Interpreter &) { return std::to_string(m.*Field); }};
}

const StateKey kState[] = {
    count_key<&Model::bytes_sent>("bytes_sent"),
    count_key<&Model::bytes_received>("bytes_received"),
    number_key<&Model::counter_autosave, 0, kLongestAutoSave>("counter_autosave"),
};

// ------------------------------------------------------ control commands --

// "traffic SENT RECEIVED": that many more bytes went out and came in.
std::string traffic(ControlRequest &r) {
  const std::string_view args = trim(r.args);
  const std::string_view sent = args.substr(0, args.find(' '));
  // For "100 250", sent is "100" and the remainder " 250". With "100" alone the remainder is empty
  // and fails to parse; with "100 250 7" it is "250 7", which fails too. Both numbers are parsed
  // before either total changes, so a bad line adds nothing.
  const std::optional<uint64_t> more_sent = parse_count(sent);
  const std::optional<uint64_t> more_received = parse_count(args.substr(sent.size()));
  if (!more_sent || !more_received) return "usage: traffic SENT RECEIVED";
  r.model.bytes_sent += *more_sent;
  r.model.bytes_received += *more_received;
  return "";
}

const ControlCommand kControls[] = {
    {"traffic", "traffic SENT RECEIVED", traffic, "that many more bytes went out and came in"},
};

}  // namespace

// The kFamilies table in core.cpp lists this function; the lookups there reach the three tables
// above through it.
Family data_counter_family() {
  return {"data counter", kCommands, kState, kControls};
}

}  // namespace modemsim::detail
