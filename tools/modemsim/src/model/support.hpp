// What the answers of every command family share: the request a handler
// gets, argument parsing, the common replies, the SIM checks and the shape
// of a family's command table.
#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "default_model.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

// +CME ERROR codes of 3GPP TS 27.007 that the module reports.
inline constexpr int kOperationNotAllowed = 3;
inline constexpr int kSimNotInserted = 10;
inline constexpr int kSimPinRequired = 11;
inline constexpr int kSimPukRequired = 12;
inline constexpr int kSimFailure = 13;
inline constexpr int kIncorrectPassword = 16;

inline constexpr int kPinAttempts = 3;
inline constexpr int kPukAttempts = 10;

struct Request {
  const std::string &command;
  std::string_view args;  // what follows the table entry's name
  Model &model;
  Interpreter &interp;
};

// ------------------------------------------------------------- arguments --

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Splits "a,\"b,c\",d" at the commas outside quotes and strips the quotes of
// quoted fields: {"a", "b,c", "d"}.
inline std::vector<std::string> split_args(std::string_view args) {
  std::vector<std::string> fields;
  std::string_view::size_type start = 0;
  bool quoted = false;
  for (std::string_view::size_type i = 0; i <= args.size(); ++i) {
    if (i < args.size() && args[i] == '"') quoted = !quoted;
    if (i == args.size() || (args[i] == ',' && !quoted)) {
      std::string_view field = trim(args.substr(start, i - start));
      if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
      }
      fields.emplace_back(field);
      start = i + 1;
    }
  }
  return fields;
}

inline std::optional<int> parse_int(std::string_view s) {
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

inline Reply ok() {
  return Reply().ok();
}
inline Reply error() {
  return Reply().error();
}
inline Reply cme(int code) {
  return Reply().cme_error(code);
}
inline Reply line_ok(std::string_view text) {
  return Reply().line(text).ok();
}

// The card must be present and not blocked for any SIM access.
inline std::optional<Reply> sim_unusable(const Model &m) {
  if (!m.sim_inserted) return cme(kSimNotInserted);
  if (m.puk_attempts_left <= 0) return cme(kSimFailure);
  return std::nullopt;
}

// A PIN-protected operation needs the card unlocked.
inline std::optional<Reply> sim_not_ready(const Model &m) {
  if (auto failure = sim_unusable(m)) return failure;
  const std::string state = m.pin_state();
  if (state == "SIM PIN") return cme(kSimPinRequired);
  if (state == "SIM PUK") return cme(kSimPukRequired);
  return std::nullopt;
}

// A wrong PIN costs one attempt; the last one leaves the card waiting for
// the PUK.
inline Reply wrong_pin(Model &m) {
  if (m.pin_attempts_left > 0) --m.pin_attempts_left;
  return cme(kIncorrectPassword);
}

// ---------------------------------------------------------------- tables --

enum class Match { exact, prefix };

// A command a family answers: its name (exact, or a prefix followed by
// arguments) and the function that answers it.
struct Command {
  std::string_view name;
  Match match;
  Reply (*answer)(Request &);
};

// Each family's table, in a file of its own (model/<family>.cpp).
std::span<const Command> basic_commands();
std::span<const Command> identity_commands();
std::span<const Command> sim_commands();
std::span<const Command> messaging_commands();
std::span<const Command> voice_commands();
std::span<const Command> gps_commands();
std::span<const Command> radio_commands();
std::span<const Command> ims_commands();
std::span<const Command> data_counter_commands();
std::span<const Command> radio_control_commands();

// The text of a message after the "> " prompt (it ends with Ctrl-Z).
Reply message_text(const std::string &text, Model &model, Interpreter &interp);

}  // namespace modemsim::detail
