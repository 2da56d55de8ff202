// The control channel: a small command language that changes the running
// simulator, one command per line. Each command answers with lines of
// output, then "ok" or "error: <why>".
//
//   set registered no          a state key, as in a scenario's [state]
//   show [KEY]                 the state keys and their values
//   send +CREG: 0              an unsolicited line, framed by CR LF
//   raw "\r\nRING\r\n"         bytes as they are
//   quirk missing-ok           add a quirk; "quirk" lists them, "quirk clear" drops them
//   reboot 3000                the port vanishes and is back after 3 s
//   network off                and the commands the families add (model/*.cpp):
//   deliver +5511912345678 Oi  ring, answer, hangup, signal, cell, fix, traffic
//
// Whatever a command changes, the module then says what it says by itself
// about the change (a registration report, the rings of a call).
#include <string>
#include <string_view>
#include <utility>

#include "model/support.hpp"
#include "render.hpp"
#include "simulator_impl.hpp"
#include "text.hpp"

namespace modemsim {
namespace {

using detail::trim_blanks;

// A value as "show" prints it: quoted when it would not read back as it is,
// its UTF-8 characters as they are.
std::string shown(const std::string &value) {
  bool plain = value == trim_blanks(value) && !value.starts_with('"');
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20) plain = false;
  }
  return plain ? value : detail::quote(value, true);
}

constexpr std::string_view kHelp =
    "set KEY VALUE                set a state key (see show)\n"
    "show [KEY]                   the state keys and their values\n"
    "send TEXT                    an unsolicited line\n"
    "raw \"BYTES\"                  bytes as they are (escapes \\r \\n \\xHH)\n"
    "quirk [NAME [VALUE]|clear]   list, add or drop quirks\n"
    "reboot MS                    the port vanishes and comes back after MS milliseconds\n";
constexpr std::size_t kUsageWidth = 29;

constexpr std::string_view kBuiltIn[] = {"help", "show", "set", "send", "raw", "quirk", "reboot"};

std::string_view first_word(std::string_view line) {
  return line.substr(0, line.find(' '));
}

}  // namespace

namespace detail {

std::string control_problem(std::string_view line) {
  line = trim_blanks(line);
  const std::string_view word = first_word(line);
  if (word == "set" || word == "show") {
    const std::string_view key = first_word(trim_blanks(line.substr(word.size())));
    if ((word == "set" || !key.empty()) && find_state_key(key) == nullptr) {
      return "unknown state key '" + std::string(key) + "'";
    }
    return "";
  }
  for (const std::string_view built_in : kBuiltIn) {
    if (word == built_in) return "";
  }
  if (find_control(word) != nullptr) return "";
  return "unknown control command '" + std::string(word) + "'";
}

}  // namespace detail

std::string Simulator::Impl::control_line(std::string_view line, Clock::time_point now) {
  line = trim_blanks(line);
  if (line.empty() || line.front() == '#') return "";
  const std::string_view word = first_word(line);
  const std::string_view args = trim_blanks(line.substr(word.size()));
  const detail::Observed before = detail::observe(model);

  std::string out;
  std::string error;
  if (word == "help") {
    out = kHelp;
    for (const detail::ControlCommand *command : detail::control_commands()) {
      const std::string usage(command->usage);
      out += usage + std::string(usage.size() < kUsageWidth ? kUsageWidth - usage.size() : 1, ' ') +
             std::string(command->summary) + "\n";
    }
  } else if (word == "show") {
    bool found = false;
    for (const detail::StateKey *key : detail::state_keys()) {
      if (!args.empty() && key->name != args) continue;
      found = true;
      const std::string name(key->name);
      if (key->entries != nullptr) {
        for (const std::string &entry : key->entries(model, interp))
          out += name + " = " + shown(entry) + "\n";
      } else {
        out += name + " = " + shown(key->show(model, interp)) + "\n";
      }
    }
    if (!found) error = "unknown state key '" + std::string(args) + "'";
  } else if (word == "set") {
    const std::string_view key = first_word(args);
    const detail::StateKey *entry = detail::find_state_key(key);
    std::optional<std::string> value = detail::text_value(args.substr(key.size()), error);
    if (key.empty()) {
      error = "usage: set KEY VALUE";
    } else if (entry == nullptr) {
      error = "unknown state key '" + std::string(key) + "'";
    } else if (value) {
      if (std::string why = entry->set(model, interp, *value); !why.empty()) {
        error = std::string(key) + ": " + why;
      }
    }
  } else if (word == "send") {
    if (args.empty())
      error = "usage: send TEXT";
    else
      queue_unsolicited(now, Reply().line(args));
  } else if (word == "raw") {
    if (std::optional<std::string> bytes = detail::text_value(args, error)) {
      queue(now, std::move(*bytes));
    }
  } else if (word == "quirk") {
    if (args.empty()) {
      for (const std::string &quirk : detail::describe(quirks))
        out += quirk + "\n";
    } else if (args == "clear") {
      quirks = Quirks{};
    } else {
      const std::string_view name = args.substr(0, args.find_first_of(" ="));
      std::string_view value = trim_blanks(args.substr(name.size()));
      if (value.starts_with('=')) value.remove_prefix(1);
      Quirks changed = quirks;
      error = add_quirk(changed, name, value);
      if (error.empty()) apply_quirks(std::move(changed));
    }
  } else if (word == "reboot") {
    const std::optional<long long> ms = detail::parse_number(args);
    if (!ms || *ms < 0) {
      error = "usage: reboot MILLISECONDS";
    } else {
      queue_unsolicited(now, Reply().reboot(milliseconds{*ms}));
    }
  } else if (const detail::ControlCommand *command = detail::find_control(word)) {
    detail::ControlRequest request{args, model, interp, Reply()};
    error = command->run(request);
    if (error.empty()) queue_unsolicited(now, request.unsolicited);
  } else {
    error = "unknown command '" + std::string(word) + "' (try help)";
  }
  if (error.empty()) after_change(before, now);
  return out + (error.empty() ? "ok\n" : "error: " + error + "\n");
}

std::string Simulator::control(std::string_view line) {
  std::string response;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    response = impl_->control_line(line, Clock::now());
  }
  impl_->wake();
  return response;
}

}  // namespace modemsim
