// The module's default answers.
//
// Each command family has its own file under model/ with its answers and
// one exported Family: its table, which maps a command name (exact, or a
// prefix followed by arguments) to the function that answers it, the state
// keys of its part of the model (modemsim/state/<family>.hpp) and its
// control commands. A new family is those two files, a declaration in
// model/support.hpp and a row in kFamilies below.
//
// The interpreter (interpreter.cpp) hands each command over in canonical
// form: "AT", the name in capitals, the arguments as written.
#include <cstdio>
#include <string>
#include <string_view>

#include "model/support.hpp"
#include "text.hpp"

namespace modemsim {

std::string SimState::pin_state() const {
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

// AT&V: the settings in use and the stored profile, the way a terminal
// user reads them.
//   ACTIVE PROFILE:
//   E1 Q0 V1 +CMEE: 1
//   S00:000 S02:043 S03:013 ...
Reply show_settings(Request &r) {
  const auto profile = [](const Settings &s) {
    std::string text = std::string("E") + (s.echo ? "1" : "0") + " Q" + (s.quiet ? "1" : "0") +
                       " V" + (s.verbose ? "1" : "0") + " +CMEE: " + std::to_string(s.cme_errors) +
                       "\r\n";
    for (std::size_t i = 0; i < s.s.size(); ++i) {
      char field[48];
      std::snprintf(field, sizeof field, "%sS%02zu:%03d", i > 0 ? " " : "", i, s.s[i]);
      text += field;
    }
    return text;
  };
  return Reply()
      .line("ACTIVE PROFILE:\r\n" + profile(r.interp) + "\r\n\r\nSTORED PROFILE:\r\n" +
            profile(r.interp.stored))
      .ok();
}

const Command kBasic[] = {
    {"AT&W", Match::exact, store_settings},
    {"AT&V", Match::exact, show_settings},
};

// The families in the order their tables are searched (an exact command
// of an earlier family wins over the same one of a later family) and their
// state keys and control commands listed.
constexpr Family (*kFamilies[])() = {core_family,         identity_family,      sim_family,
                                     messaging_family,    ussd_family,          voice_family,
                                     gps_family,          radio_family,         ims_family,
                                     data_counter_family, radio_control_family, phonebook_family};

// An exact entry wins; otherwise the longest matching prefix.
const Command *find_command(std::string_view command, Lookup lookup) {
  const Command *best = nullptr;
  for (const auto family : kFamilies) {
    for (const Command &entry : family().commands) {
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

Family core_family() {
  return {"core", kBasic, kInterpreterState};
}

std::optional<Reply> model_answer(const std::string &command, Model &model, Interpreter &interp,
                                  Lookup lookup) {
  const Command *entry = find_command(command, lookup);
  if (entry == nullptr) return std::nullopt;
  Request request{command, std::string_view(command).substr(entry->name.size()), model, interp};
  return entry->answer(request);
}

bool model_knows(std::string_view name) {
  for (const auto family : kFamilies) {
    for (const Command &entry : family().commands) {
      if (!entry.name.starts_with(name)) continue;
      const std::string_view rest = entry.name.substr(name.size());
      if (rest.empty() || rest.front() == '?' || rest.front() == '=') return true;
    }
  }
  return false;
}

Reply due(Model &m, Interpreter &interp, Clock::time_point now) {
  Reply said;
  for (const auto family : kFamilies) {
    const auto run = family().due;
    if (run == nullptr) continue;
    const Reply reply = run(m, interp, now);
    for (const Reply::Step &step : reply.steps())
      said.append(step);
  }
  return said;
}

void restart(Model &m, Interpreter &interp) {
  m.calls.clear();
  m.gnss_on = false;
  m.ussd_open_menu.clear();
  if (m.pin_lock) m.pin_verified = false;
  interp.held_indications.clear();
  interp.message_destination.clear();
  interp.message_length = -1;
  interp.data_call = false;
  interp.online = false;
  interp.prompted = Interpreter::Prompted::send;
  interp.unacknowledged.clear();
  interp.acknowledge_by.reset();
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

std::vector<Family> families() {
  std::vector<Family> all;
  for (const auto family : kFamilies)
    all.push_back(family());
  return all;
}

const StateKey *find_state_key(std::string_view name) {
  for (const auto family : kFamilies) {
    for (const StateKey &key : family().state) {
      if (key.name == name) return &key;
    }
  }
  return nullptr;
}

std::vector<const StateKey *> state_keys() {
  std::vector<const StateKey *> keys;
  for (const auto family : kFamilies) {
    for (const StateKey &key : family().state)
      keys.push_back(&key);
  }
  return keys;
}

const ControlCommand *find_control(std::string_view name) {
  for (const auto family : kFamilies) {
    for (const ControlCommand &command : family().controls) {
      if (command.name == name) return &command;
    }
  }
  return nullptr;
}

std::vector<const ControlCommand *> control_commands() {
  std::vector<const ControlCommand *> commands;
  for (const auto family : kFamilies) {
    for (const ControlCommand &command : family().controls)
      commands.push_back(&command);
  }
  return commands;
}

}  // namespace detail
}  // namespace modemsim
