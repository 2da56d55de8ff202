// The module's default answers.
//
// Each command family has its own file under model/ with its answers and
// its table, which maps a command name (exact, or a prefix followed by
// arguments) to the function that answers it. A new family is a file, a
// declaration in model/support.hpp and a row in kFamilies below (and in
// kStates and kControls when it has state keys or control commands).
//
// The interpreter (interpreter.cpp) hands each command over in canonical
// form: "AT", the name in capitals, the arguments as written.
#include <string>
#include <string_view>

#include "model/support.hpp"
#include "text.hpp"

namespace modemsim {

std::string Model::pin_state() const {
  if (!sim_inserted || puk_attempts_left <= 0) return "";
  if (pin_attempts_left <= 0) return "SIM PUK";
  if (pin_lock && !pin_verified) return "SIM PIN";
  return "READY";
}

namespace detail {
namespace {

// AT&W stores the interpreter's settings as the profile that ATZ and a
// reboot restore, and the module's other settings (the SIM detection).
Reply store_settings(Request &r) {
  r.model.settings_stored = true;
  r.interp.stored = r.interp;
  return ok();
}

const Command kBasic[] = {
    {"AT&W", Match::exact, store_settings},
};

using Family = std::span<const Command> (*)();
constexpr Family kFamilies[] = {
    basic_commands, identity_commands, sim_commands, messaging_commands,    voice_commands,
    gps_commands,   radio_commands,    ims_commands, data_counter_commands, radio_control_commands};

using States = std::span<const StateKey> (*)();
constexpr States kStates[] = {interpreter_state, identity_state, sim_state,   messaging_state,
                              voice_state,       gps_state,      radio_state, data_counter_state};

using Controls = std::span<const ControlCommand> (*)();
constexpr Controls kControls[] = {identity_controls, messaging_controls, voice_controls,
                                  gps_controls,      radio_controls,     data_counter_controls};

// An exact entry wins; otherwise the longest matching prefix.
const Command *find_command(std::string_view command, Lookup lookup) {
  const Command *best = nullptr;
  for (const Family family : kFamilies) {
    for (const Command &entry : family()) {
      if (entry.match == Match::exact) {
        if (command == entry.name) return &entry;
      } else if (lookup == Lookup::any && command.starts_with(entry.name) &&
                 (best == nullptr || entry.name.size() > best->name.size())) {
        best = &entry;
      }
    }
  }
  return best;
}

// A setting of the command line (ATE, ATV, ATQ, AT+CMEE) as the module's
// state: both the current value and the stored one, which ATZ and a reboot
// restore.
template <auto Field, StateKey (*Key)(std::string_view)>
constexpr StateKey stored_too(std::string_view name) {
  return {name, Key(name).values,
          [](Model &m, Interpreter &i, std::string_view v) {
            std::string error = Key("").set(m, i, v);
            if (error.empty()) i.stored.*Field = i.*Field;
            return error;
          },
          Key("").show};
}

// The interpreter's own settings, as scenario files set them.
const StateKey kInterpreterState[] = {
    stored_too<&Settings::echo, switch_key<&Settings::echo>>("echo"),
    stored_too<&Settings::verbose, switch_key<&Settings::verbose>>("verbose"),
    stored_too<&Settings::quiet, switch_key<&Settings::quiet>>("quiet"),
    stored_too<&Settings::cme_errors, number_key<&Settings::cme_errors, 0, 2>>("cmee"),
    switch_key<&Interpreter::echo_line_feed>("echo_line_feed"),
    switch_key<&Interpreter::echo_per_character>("echo_per_character"),
};

}  // namespace

std::span<const Command> basic_commands() {
  return kBasic;
}

std::span<const StateKey> interpreter_state() {
  return kInterpreterState;
}

std::optional<Reply> model_answer(const std::string &command, Model &model, Interpreter &interp,
                                  Lookup lookup) {
  const Command *entry = find_command(command, lookup);
  if (entry == nullptr) return std::nullopt;
  Request request{command, std::string_view(command).substr(entry->name.size()), model, interp};
  return entry->answer(request);
}

bool model_knows(std::string_view name) {
  for (const Family family : kFamilies) {
    for (const Command &entry : family()) {
      if (!entry.name.starts_with(name)) continue;
      const std::string_view rest = entry.name.substr(name.size());
      if (rest.empty() || rest.front() == '?' || rest.front() == '=') return true;
    }
  }
  return false;
}

void restart(Model &m, Interpreter &interp) {
  m.calls.clear();
  m.gnss_on = false;
  m.ussd_open_menu.clear();
  if (m.pin_lock) m.pin_verified = false;
  interp.held_indications.clear();
  interp.message_destination.clear();
}

std::optional<std::vector<std::pair<std::string, std::string>>> key_values(std::string_view text,
                                                                           std::string &error) {
  std::vector<std::pair<std::string, std::string>> pairs;
  text = trim(text);
  while (!text.empty()) {
    const std::size_t eq = text.find('=');
    const std::size_t blank = text.find(' ');
    if (eq == std::string_view::npos || eq == 0 ||
        (blank != std::string_view::npos && blank < eq)) {
      error = "expected KEY=VALUE, not '" + std::string(text.substr(0, blank)) + "'";
      return std::nullopt;
    }
    std::string key(text.substr(0, eq));
    text.remove_prefix(eq + 1);
    std::string value;
    if (text.starts_with('"')) {
      std::size_t end = 0;
      std::optional<std::string> quoted = unquote(text, end, error);
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
      text.remove_prefix(end);
      if (!text.empty() && text.front() != ' ') {
        error = "text after the closing quote";
        return std::nullopt;
      }
    } else {
      value = std::string(text.substr(0, text.find(' ')));
      text.remove_prefix(value.size());
    }
    pairs.emplace_back(std::move(key), std::move(value));
    text = trim(text);
  }
  return pairs;
}

const StateKey *find_state_key(std::string_view name) {
  for (const States states : kStates) {
    for (const StateKey &key : states()) {
      if (key.name == name) return &key;
    }
  }
  return nullptr;
}

std::vector<const StateKey *> state_keys() {
  std::vector<const StateKey *> keys;
  for (const States states : kStates) {
    for (const StateKey &key : states())
      keys.push_back(&key);
  }
  return keys;
}

const ControlCommand *find_control(std::string_view name) {
  for (const Controls controls : kControls) {
    for (const ControlCommand &command : controls()) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

std::vector<const ControlCommand *> control_commands() {
  std::vector<const ControlCommand *> commands;
  for (const Controls controls : kControls) {
    for (const ControlCommand &command : controls())
      commands.push_back(&command);
  }
  return commands;
}

}  // namespace detail
}  // namespace modemsim
