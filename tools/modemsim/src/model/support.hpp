// What the answers of every command family share: the request a handler
// gets, argument parsing, the common replies, the SIM checks, the shape of a
// family's command table, and the rows by which scenario files and the
// control channel reach the family's state.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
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

// Unsolicited results reach the AT port only while they are routed to it
// (AT+QURCCFG="urcport","usbat"); routed to "uart1" they go elsewhere.
inline bool urcs_here(const Model &m) {
  return m.urc_port == "usbat";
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

// ----------------------------------------------------------------- state --

// A piece of the module's state that scenario files ("[state]" lines
// "KEY = VALUE") and the control channel ("set KEY VALUE") reach by name.
// `set` takes a value into the model and returns an empty string, or why
// it refuses the value; `show` gives the current value the way `set` takes
// it. A value that adds to a list (a stored message, a call in the call
// list) is one row whose `set` appends to the list ("none" empties it) and
// whose `entries` give the list's values one by one instead of `show`.
struct StateKey {
  std::string_view name;
  std::string_view values;  // what a value looks like ("yes|no"), for help and errors
  std::string (*set)(Model &, Interpreter &, std::string_view value);
  std::string (*show)(const Model &, const Interpreter &);
  std::vector<std::string> (*entries)(const Model &, const Interpreter &) = nullptr;
};

// Rows for plain fields of the Model or of the Interpreter:
//   text_key<&Model::imei>("imei")
//   switch_key<&Model::registered>("registered")
//   number_key<&Model::functionality, 0, 4>("functionality")
// (and word_key below for a text that is one of a few words).
template <auto Field>
auto &state_field(Model &m, Interpreter &interp) {
  if constexpr (requires { m.*Field; }) {
    return m.*Field;
  } else {
    return interp.*Field;
  }
}
template <auto Field>
const auto &state_field(const Model &m, const Interpreter &interp) {
  if constexpr (requires { m.*Field; }) {
    return m.*Field;
  } else {
    return interp.*Field;
  }
}

template <auto Field>
constexpr StateKey text_key(std::string_view name) {
  return {
      name, "<text>",
      [](Model &m, Interpreter &i, std::string_view v) {
        state_field<Field>(m, i) = std::string(v);
        return std::string();
      },
      [](const Model &m, const Interpreter &i) { return std::string(state_field<Field>(m, i)); }};
}

template <auto Field>
constexpr StateKey switch_key(std::string_view name) {
  return {name, "yes|no",
          [](Model &m, Interpreter &i, std::string_view v) {
            const std::string_view word = trim(v);
            if (word == "yes" || word == "on" || word == "1") {
              state_field<Field>(m, i) = true;
            } else if (word == "no" || word == "off" || word == "0") {
              state_field<Field>(m, i) = false;
            } else {
              return std::string("expected yes or no");
            }
            return std::string();
          },
          [](const Model &m, const Interpreter &i) {
            return std::string(state_field<Field>(m, i) ? "yes" : "no");
          }};
}

template <auto Field, int Min, int Max>
constexpr StateKey number_key(std::string_view name) {
  return {name, "<number>",
          [](Model &m, Interpreter &i, std::string_view v) {
            const std::optional<int> n = parse_int(trim(v));
            if (!n || *n < Min || *n > Max) {
              return "expected a number from " + std::to_string(Min) + " to " + std::to_string(Max);
            }
            state_field<Field>(m, i) = *n;
            return std::string();
          },
          [](const Model &m, const Interpreter &i) {
            return std::to_string(state_field<Field>(m, i));
          }};
}

// The words a text field takes, '|' between them: "uart1|usbat".
template <std::size_t N>
struct Words {
  constexpr Words(const char (&words)[N]) { std::copy_n(words, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
  char text[N];
};

// A text field that takes one of a few words:
//   word_key<&Model::urc_port, "uart1|usbat">("urc_port")
// and refuses any other one with "expected uart1 or usbat".
template <auto Field, Words Choices>
constexpr StateKey word_key(std::string_view name) {
  return {
      name, Choices.view(),
      [](Model &m, Interpreter &i, std::string_view v) {
        v = trim(v);
        const std::string_view words = Choices.view();
        for (std::size_t start = 0; start <= words.size();) {
          const std::size_t end = std::min(words.find('|', start), words.size());
          if (v == words.substr(start, end - start)) {
            state_field<Field>(m, i) = std::string(v);
            return std::string();
          }
          start = end + 1;
        }
        std::string expected = "expected " + std::string(words);
        expected.replace(expected.rfind('|'), 1, " or ");
        for (std::size_t bar = expected.find('|'); bar != std::string::npos;
             bar = expected.find('|', bar)) {
          expected.replace(bar, 1, ", ");
        }
        return expected;
      },
      [](const Model &m, const Interpreter &i) { return std::string(state_field<Field>(m, i)); }};
}

// A field of a record in the Model (a serving cell, the GNSS fix):
//   field_key<&Model::lte, &LteCell::rsrp>("lte_rsrp")
// a number, a hexadecimal number for the unsigned ones (the cell
// identities and area codes, as the module reports them) or a text.
template <auto Record, auto Field>
constexpr StateKey field_key(std::string_view name) {
  using Type = std::remove_cvref_t<decltype(std::declval<Model>().*Record.*Field)>;
  if constexpr (std::is_same_v<Type, std::string>) {
    return {name, "<text>",
            [](Model &m, Interpreter &, std::string_view v) {
              m.*Record.*Field = std::string(trim(v));
              return std::string();
            },
            [](const Model &m, const Interpreter &) { return m.*Record.*Field; }};
  } else if constexpr (std::is_same_v<Type, unsigned>) {
    return {name, "<hex>",
            [](Model &m, Interpreter &, std::string_view v) {
              v = trim(v);
              unsigned value = 0;
              const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
              if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) {
                return std::string("expected a hexadecimal number");
              }
              m.*Record.*Field = value;
              return std::string();
            },
            [](const Model &m, const Interpreter &) {
              char text[16];
              std::snprintf(text, sizeof text, "%X", m.*Record.*Field);
              return std::string(text);
            }};
  } else {
    return {name, "<number>",
            [](Model &m, Interpreter &, std::string_view v) {
              const std::optional<int> value = parse_int(trim(v));
              if (!value) return std::string("expected a number");
              m.*Record.*Field = *value;
              return std::string();
            },
            [](const Model &m, const Interpreter &) { return std::to_string(m.*Record.*Field); }};
  }
}

// -------------------------------------------------------------- control --

// A command of the control channel: "<name> <args>". `run` changes the
// model, may put unsolicited output (with delays) into `unsolicited`, which
// is sent on the port once it has run, and returns an empty string or why
// it failed. A family adds its commands ("deliver an SMS", "ring") with one
// row each.
struct ControlRequest {
  std::string_view args;
  Model &model;
  Interpreter &interp;
  Reply unsolicited;
};

struct ControlCommand {
  std::string_view name;
  std::string_view usage;  // "network on|off"
  std::string (*run)(ControlRequest &);
  std::string_view summary = {};  // what it does, for help
};

// ------------------------------------------------------------- families --

// What one command family brings, exported by its file (model/<family>.cpp):
// the commands it answers, the state keys that reach its part of the
// model, its control commands, and what it does by itself when its time
// comes (a status report from the network, an acknowledgement that did
// not come): `due` is asked every few milliseconds, does what is due by
// `now` and returns what the module then says.
struct Family {
  std::string_view name;
  std::span<const Command> commands;
  std::span<const StateKey> state = {};
  std::span<const ControlCommand> controls = {};
  Reply (*due)(Model &, Interpreter &, Clock::time_point now) = nullptr;
};

Family core_family();  // AT&W and the interpreter's own settings
Family identity_family();
Family sim_family();
Family messaging_family();
Family ussd_family();
Family voice_family();
Family gps_family();
Family radio_family();
Family ims_family();
Family data_counter_family();
Family radio_control_family();
Family phonebook_family();

// Every family, in the order their tables are searched.
std::vector<Family> families();

// "KEY=VALUE KEY=VALUE ...", the arguments of control commands that change
// several fields at once; a value may be quoted. Nothing when the text
// does not read so (the reason in `error`).
std::optional<std::vector<std::pair<std::string, std::string>>> key_values(std::string_view text,
                                                                           std::string &error);

// ---------------------------------------------------- what the module says --

// What the module reports by itself when its state changes, whatever
// changed it (a command, the control channel, a scenario, a test): the
// registration of each domain (+CREG, +CGREG, +CEREG) as `observe` takes
// it before a change, and the unsolicited lines that `changes` finds due
// after it, as the report modes ask for them.
struct Observed {
  std::array<std::pair<int, std::string>, 3> registrations;  // <stat> and the area and cell
};
Observed observe(const Model &m);
Reply changes(const Observed &before, const Model &m);

// Whether a call is ringing (incoming, not yet answered), and what the
// module says for each ring: "RING", and "+CLIP: ..." while AT+CLIP=1 asks
// for the caller's number.
bool ringing(const Model &m);
Reply ring(const Model &m);

// What the families do by themselves by `now` (Family::due), and what the
// module says about it.
Reply due(Model &m, Interpreter &interp, Clock::time_point now);

// What the module keeps and loses when it restarts (a reboot, a power
// cycle): the calls end, the GNSS engine stops, a USSD session is gone and
// a card with its PIN lock on asks for the PIN again.
void restart(Model &m, Interpreter &interp);

// Looked up over all families, in the order of their tables.
const StateKey *find_state_key(std::string_view name);
std::vector<const StateKey *> state_keys();
const ControlCommand *find_control(std::string_view name);
std::vector<const ControlCommand *> control_commands();

}  // namespace modemsim::detail
