// The module's default answers.
//
// Each command family has its own small functions; the table at the bottom
// maps a command name (exact, or a prefix followed by arguments) to the
// function that answers it. A new family is a few functions plus table rows.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "default_model.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim {

std::string Model::pin_state() const {
  if (!sim_inserted || puk_attempts_left <= 0) return "";
  if (pin_attempts_left <= 0) return "SIM PUK";
  if (pin_lock && !pin_verified) return "SIM PIN";
  return "READY";
}

namespace detail {
namespace {

// +CME ERROR codes of 3GPP TS 27.007 that the module reports.
constexpr int kOperationNotAllowed = 3;
constexpr int kSimNotInserted = 10;
constexpr int kSimPinRequired = 11;
constexpr int kSimPukRequired = 12;
constexpr int kSimFailure = 13;
constexpr int kIncorrectPassword = 16;

constexpr int kPinAttempts = 3;
constexpr int kPukAttempts = 10;

struct Request {
  const std::string &command;
  std::string_view args;  // what follows the table entry's name
  Model &model;
  Interpreter &interp;
};

// ------------------------------------------------------------ arguments --

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Splits "a,\"b,c\",d" at the commas outside quotes and strips the quotes of
// quoted fields: {"a", "b,c", "d"}.
std::vector<std::string> split_args(std::string_view args) {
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

std::optional<int> parse_int(std::string_view s) {
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

Reply ok() {
  return Reply().ok();
}
Reply error() {
  return Reply().error();
}
Reply cme(int code) {
  return Reply().cme_error(code);
}
Reply line_ok(std::string_view text) {
  return Reply().line(text).ok();
}

// The card must be present and not blocked for any SIM access.
std::optional<Reply> sim_unusable(const Model &m) {
  if (!m.sim_inserted) return cme(kSimNotInserted);
  if (m.puk_attempts_left <= 0) return cme(kSimFailure);
  return std::nullopt;
}

// A PIN-protected operation needs the card unlocked.
std::optional<Reply> sim_not_ready(const Model &m) {
  if (auto failure = sim_unusable(m)) return failure;
  const std::string state = m.pin_state();
  if (state == "SIM PIN") return cme(kSimPinRequired);
  if (state == "SIM PUK") return cme(kSimPukRequired);
  return std::nullopt;
}

// A wrong PIN costs one attempt; the last one leaves the card waiting for
// the PUK.
Reply wrong_pin(Model &m) {
  if (m.pin_attempts_left > 0) --m.pin_attempts_left;
  return cme(kIncorrectPassword);
}

// ---------------------------------------------------------------- basic --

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

// ------------------------------------------------------------- identity --

Reply imei(Request &r) {
  return line_ok(r.model.imei);
}

Reply serial_number(Request &r) {
  return line_ok("+EGMR: " + r.model.serial_number);
}

Reply imsi(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  return line_ok(r.model.imsi);
}

Reply iccid(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  return line_ok("+QCCID: " + r.model.iccid);
}

// Information text of several lines: one CR LF before it, one between the
// lines and one after, then the final result code.
Reply identification(Request &r) {
  return Reply()
      .raw("\r\n" + r.model.manufacturer + "\r\n" + r.model.model_name +
           "\r\nRevision: " + r.model.revision + "\r\n")
      .ok();
}

Reply own_number(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  Reply reply;
  if (!r.model.own_number.empty()) {
    reply.line("+CNUM: \"\",\"" + r.model.own_number + "\",145");
  }
  return reply.ok();
}

// -------------------------------------------------------------- network --

Reply operator_query(Request &r) {
  if (!r.model.registered) return line_ok("+COPS: 0");
  return line_ok("+COPS: 0,0,\"" + r.model.operator_name + "\"," +
                 std::to_string(r.model.access_technology));
}

Reply functionality(Request &r) {
  return line_ok("+CFUN: " + std::to_string(r.model.functionality));
}

Reply serving_cell(Request &r) {
  const Model &m = r.model;
  std::string text = "+QENG: \"servingcell\",\"" + m.cell_state + "\"";
  // While searching the module has no cell to describe; with limited service
  // it is camped on one and reports it in full.
  if (m.cell_state == "SEARCH") return line_ok(text);
  switch (m.technology) {
    case Technology::lte:
      text += ",\"LTE\",\"FDD\",724,05,1A2B3C4,123,2850,7,5,5,3A1,-95,-10,-65,15,40";
      break;
    case Technology::wcdma:
      text += ",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1,-85,-6,0,1,2,3,4";
      break;
    case Technology::gsm:
      text += ",\"GSM\",724,05,1F4A,2B3C,20,1,0,-70,10,-75,0,40,38,1,5,2,7,0,3,-72,-71,0,0";
      break;
    case Technology::none:
      break;
  }
  return line_ok(text);
}

// ------------------------------------------------------------ SIM / PIN --

Reply pin_query(Request &r) {
  if (auto failure = sim_unusable(r.model)) return *failure;
  return line_ok("+CPIN: " + r.model.pin_state());
}

// AT+CPIN=<pin> unlocks the card; AT+CPIN=<puk>,<newpin> unblocks it.
Reply pin_enter(Request &r) {
  Model &m = r.model;
  if (auto failure = sim_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2 || args[0].empty()) return error();
  const std::string state = m.pin_state();

  if (args.size() == 1) {
    if (state == "SIM PUK") return cme(kSimPukRequired);
    if (state != "SIM PIN") return cme(kOperationNotAllowed);
    if (args[0] != m.pin) return wrong_pin(m);
    m.pin_verified = true;
    m.pin_attempts_left = kPinAttempts;
    return ok();
  }

  if (state != "SIM PUK") return cme(kOperationNotAllowed);
  if (args[1].empty()) return error();
  if (args[0] != m.puk) {
    --m.puk_attempts_left;  // at zero the card is blocked for good
    return cme(kIncorrectPassword);
  }
  m.pin = args[1];
  m.pin_attempts_left = kPinAttempts;
  m.puk_attempts_left = kPukAttempts;
  m.pin_verified = true;
  return ok();
}

// AT+CLCK="SC",2 asks whether the PIN is required at power-up;
// AT+CLCK="SC",<0|1>,<pin> switches that off or on.
Reply facility_lock(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() < 2) return error();
  const std::optional<int> mode = parse_int(args[1]);
  if (!mode || *mode < 0 || *mode > 2) return error();
  if (args[0] != "SC") return cme(kOperationNotAllowed);

  if (*mode == 2) {
    if (auto failure = sim_unusable(m)) return *failure;
    return line_ok(std::string("+CLCK: ") + (m.pin_lock ? "1" : "0"));
  }
  if (auto failure = sim_not_ready(m)) return *failure;
  if (args.size() < 3) return cme(kOperationNotAllowed);
  if (args[2] != m.pin) return wrong_pin(m);
  m.pin_lock = *mode == 1;
  m.pin_attempts_left = kPinAttempts;
  return ok();
}

// AT+CPWD="SC",<old>,<new> changes the PIN; only while the PIN is enabled.
Reply change_password(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 3 || args[2].empty()) return error();
  if (args[0] != "SC") return cme(kOperationNotAllowed);
  if (auto failure = sim_unusable(m)) return *failure;
  if (m.pin_state() != "READY" || !m.pin_lock) return cme(kOperationNotAllowed);
  if (args[1] != m.pin) return wrong_pin(m);
  m.pin = args[2];
  m.pin_attempts_left = kPinAttempts;
  return ok();
}

Reply sim_status(Request &r) {
  return line_ok(std::string("+QSIMSTAT: 0,") + (r.model.sim_inserted ? "1" : "0"));
}

Reply sim_detect_query(Request &r) {
  return line_ok("+QSIMDET: " + std::to_string(r.model.sim_detect_enable) + "," +
                 std::to_string(r.model.sim_detect_level));
}

Reply sim_detect_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 2) return error();
  const std::optional<int> enable = parse_int(args[0]);
  const std::optional<int> level = parse_int(args[1]);
  if (!enable || !level) return error();
  r.model.sim_detect_enable = *enable;
  r.model.sim_detect_level = *level;
  r.model.settings_stored = false;
  return ok();
}

// ------------------------------------------------------------------ SMS --

Reply send_message(Request &) {
  return Reply().prompt();
}

Reply message_text(Model &, Interpreter &interp) {
  const int reference = interp.next_message_reference;
  interp.next_message_reference = (reference + 1) % 256;
  return line_ok("+CMGS: " + std::to_string(reference));
}

// ---------------------------------------------------------------- table --

enum class Match { exact, prefix };

struct Command {
  std::string_view name;
  Match match;
  Reply (*answer)(Request &);
};

const Command kCommands[] = {
    // basic
    {"AT", Match::exact, at},
    {"ATE0", Match::exact, echo_off},
    {"ATE1", Match::exact, echo_on},
    {"AT&W", Match::exact, store_settings},
    // identity
    {"AT+GSN", Match::exact, imei},
    {"AT+EGMR=0,5", Match::exact, serial_number},
    {"AT+CIMI", Match::exact, imsi},
    {"AT+QCCID", Match::exact, iccid},
    {"ATI", Match::exact, identification},
    {"AT+CNUM", Match::exact, own_number},
    // network
    {"AT+COPS?", Match::exact, operator_query},
    {"AT+CFUN?", Match::exact, functionality},
    {"AT+QENG=\"servingcell\"", Match::exact, serving_cell},
    // SIM and PIN
    {"AT+CPIN?", Match::exact, pin_query},
    {"AT+CPIN=", Match::prefix, pin_enter},
    {"AT+CLCK=", Match::prefix, facility_lock},
    {"AT+CPWD=", Match::prefix, change_password},
    {"AT+QSIMSTAT?", Match::exact, sim_status},
    {"AT+QSIMDET?", Match::exact, sim_detect_query},
    {"AT+QSIMDET=", Match::prefix, sim_detect_set},
    // SMS
    {"AT+CMGS=", Match::prefix, send_message},
};

// An exact entry wins; otherwise the longest matching prefix.
const Command *find_command(std::string_view command) {
  const Command *best = nullptr;
  for (const Command &entry : kCommands) {
    if (entry.match == Match::exact) {
      if (command == entry.name) return &entry;
    } else if (command.starts_with(entry.name) &&
               (best == nullptr || entry.name.size() > best->name.size())) {
      best = &entry;
    }
  }
  return best;
}

}  // namespace

Reply default_answer(const std::string &command, bool text, Model &model, Interpreter &interp) {
  if (text) return message_text(model, interp);
  const Command *entry = find_command(command);
  if (entry == nullptr) return error();
  Request request{command, std::string_view(command).substr(entry->name.size()), model, interp};
  return entry->answer(request);
}

}  // namespace detail
}  // namespace modemsim
