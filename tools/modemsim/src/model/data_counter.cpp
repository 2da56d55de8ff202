// The packet data counter: its two totals, reset, save and automatic saving.
#include <string>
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

}  // namespace

std::span<const Command> data_counter_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
