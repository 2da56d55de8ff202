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
//   network off                and the commands the families add (model/*.cpp)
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

// A value as "show" prints it: quoted when it would not read back as it is.
std::string shown(const std::string &value) {
  bool plain = value == trim_blanks(value);
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') plain = false;
  }
  return plain ? value : detail::quote(value);
}

constexpr std::string_view kHelp =
    "set KEY VALUE      set a state key (see show)\n"
    "show [KEY]         the state keys and their values\n"
    "send TEXT          an unsolicited line\n"
    "raw \"BYTES\"        bytes as they are (escapes \\r \\n \\xHH)\n"
    "quirk [NAME [VALUE]|clear]  list, add or drop quirks\n"
    "reboot MS          the port vanishes and comes back after MS milliseconds\n";

}  // namespace

std::string Simulator::control(std::string_view line) {
  line = trim_blanks(line);
  if (line.empty() || line.front() == '#') return "";
  const std::string_view word = line.substr(0, line.find(' '));
  const std::string_view args = trim_blanks(line.substr(word.size()));

  Impl &impl = *impl_;
  std::string out;
  std::string error;
  {
    std::lock_guard<std::mutex> lock(impl.mu);
    const Clock::time_point now = Clock::now();
    if (word == "help") {
      out = kHelp;
      for (const detail::ControlCommand *command : detail::control_commands()) {
        std::string usage(command->usage);
        out += usage + std::string(usage.size() < 19 ? 19 - usage.size() : 1, ' ') +
               "(the module's " + std::string(command->name) + ")\n";
      }
    } else if (word == "show") {
      bool found = false;
      for (const detail::StateKey *key : detail::state_keys()) {
        if (!args.empty() && key->name != args) continue;
        found = true;
        out += std::string(key->name) + " = " + shown(key->show(impl.model, impl.interp)) + "\n";
      }
      if (!found) error = "unknown state key '" + std::string(args) + "'";
    } else if (word == "set") {
      const std::string_view key = args.substr(0, args.find(' '));
      const detail::StateKey *entry = detail::find_state_key(key);
      std::optional<std::string> value = detail::text_value(args.substr(key.size()), error);
      if (key.empty()) {
        error = "usage: set KEY VALUE";
      } else if (entry == nullptr) {
        error = "unknown state key '" + std::string(key) + "'";
      } else if (value) {
        if (std::string why = entry->set(impl.model, impl.interp, *value); !why.empty()) {
          error = std::string(key) + ": " + why;
        }
      }
    } else if (word == "send") {
      if (args.empty())
        error = "usage: send TEXT";
      else
        impl.queue_unsolicited(now, Reply().line(args));
    } else if (word == "raw") {
      if (std::optional<std::string> bytes = detail::text_value(args, error)) {
        impl.queue(now, std::move(*bytes));
      }
    } else if (word == "quirk") {
      if (args.empty()) {
        for (const std::string &quirk : detail::describe(impl.quirks))
          out += quirk + "\n";
      } else if (args == "clear") {
        impl.quirks = Quirks{};
      } else {
        const std::string_view name = args.substr(0, args.find_first_of(" ="));
        std::string_view value = trim_blanks(args.substr(name.size()));
        if (value.starts_with('=')) value.remove_prefix(1);
        Quirks quirks = impl.quirks;
        error = add_quirk(quirks, name, value);
        if (error.empty()) impl.apply_quirks(std::move(quirks));
      }
    } else if (word == "reboot") {
      const std::optional<long long> ms = detail::parse_number(args);
      if (!ms || *ms < 0) {
        error = "usage: reboot MILLISECONDS";
      } else {
        impl.queue_unsolicited(now, Reply().reboot(milliseconds{*ms}));
      }
    } else if (const detail::ControlCommand *command = detail::find_control(word)) {
      detail::ControlRequest request{args, impl.model, impl.interp, Reply()};
      error = command->run(request);
      if (error.empty()) impl.queue_unsolicited(now, request.unsolicited);
    } else {
      error = "unknown command '" + std::string(word) + "' (try help)";
    }
  }
  impl.wake();
  return out + (error.empty() ? "ok\n" : "error: " + error + "\n");
}

}  // namespace modemsim
