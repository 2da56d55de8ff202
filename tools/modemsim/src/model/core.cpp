// The module's default answers.
//
// Each command family has its own file under model/ with its answers and
// its table, which maps a command name (exact, or a prefix followed by
// arguments) to the function that answers it. A new family is a file, a
// declaration in model/support.hpp and a row in kFamilies below.
#include <string>
#include <string_view>

#include "model/support.hpp"

namespace modemsim {

std::string Model::pin_state() const {
  if (!sim_inserted || puk_attempts_left <= 0) return "";
  if (pin_attempts_left <= 0) return "SIM PUK";
  if (pin_lock && !pin_verified) return "SIM PIN";
  return "READY";
}

namespace detail {
namespace {

Reply at(Request &) {
  return ok();
}

Reply echo_off(Request &r) {
  r.interp.echo = false;
  return ok();
}

Reply echo_on(Request &r) {
  r.interp.echo = true;
  return ok();
}

Reply store_settings(Request &r) {
  r.model.settings_stored = true;
  return ok();
}

const Command kBasic[] = {
    {"AT", Match::exact, at},
    {"ATE0", Match::exact, echo_off},
    {"ATE1", Match::exact, echo_on},
    {"AT&W", Match::exact, store_settings},
};

using Family = std::span<const Command> (*)();
constexpr Family kFamilies[] = {
    basic_commands, identity_commands, sim_commands, messaging_commands,    voice_commands,
    gps_commands,   radio_commands,    ims_commands, data_counter_commands, radio_control_commands};

// An exact entry wins; otherwise the longest matching prefix.
const Command *find_command(std::string_view command) {
  const Command *best = nullptr;
  for (const Family family : kFamilies) {
    for (const Command &entry : family()) {
      if (entry.match == Match::exact) {
        if (command == entry.name) return &entry;
      } else if (command.starts_with(entry.name) &&
                 (best == nullptr || entry.name.size() > best->name.size())) {
        best = &entry;
      }
    }
  }
  return best;
}

}  // namespace

std::span<const Command> basic_commands() {
  return kBasic;
}

Reply default_answer(const std::string &command, bool text, Model &model, Interpreter &interp) {
  if (text) return message_text(command, model, interp);
  const Command *entry = find_command(command);
  if (entry == nullptr) return error();
  Request request{command, std::string_view(command).substr(entry->name.size()), model, interp};
  return entry->answer(request);
}

}  // namespace detail
}  // namespace modemsim
