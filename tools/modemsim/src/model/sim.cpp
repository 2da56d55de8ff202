// The SIM card: PIN state and entry, PUK, the PIN lock, insertion and
// detection.
#include <string>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// The usability check comes first because an absent card or one with no PUK attempts left answers
// with a CME error, not a state. A card that is merely locked still gets a +CPIN line, so the host
// can tell which code to send.
Reply pin_query(Request &r) {
  if (auto failure = sim_unusable(r.model)) return *failure;
  return line_ok("+CPIN: " + r.model.pin_state());
}

// AT+CPIN=<pin> unlocks the card; AT+CPIN=<puk>,<newpin> unblocks it.
Reply pin_enter(Request &r) {
  Model &m = r.model;
  if (auto failure = sim_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  // split_args turns an empty argument text into one empty field, so a bare "AT+CPIN=" is caught
  // by the args[0] test.
  if (args.empty() || args.size() > 2 || args[0].empty()) return error();
  const std::string state = m.pin_state();

  if (args.size() == 1) {
    if (state == "SIM PUK") return cme(kSimPukRequired);
    // A card that is already unlocked refuses even the right PIN, and the attempt count stays as
    // it was.
    if (state != "SIM PIN") return cme(kOperationNotAllowed);
    if (args[0] != m.pin) return wrong_pin(m);
    m.pin_verified = true;
    m.pin_attempts_left = kPinAttempts;
    return ok();
  }

  if (state != "SIM PUK") return cme(kOperationNotAllowed);
  // Checked before the PUK is compared, so leaving out the new PIN costs no PUK attempt.
  if (args[1].empty()) return error();
  if (args[0] != m.puk) {
    // The count cannot go below zero, since sim_unusable has turned away a card with none left.
    // Going from 1 to 0 still answers 16; the next command gets 13.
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
  // Wrong PINs here, in pin_enter and in change_password draw on one counter: two misses with
  // AT+CPIN and one here take it from 3 to 0. A correct PIN in any of them refills it.
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() < 2) return error();
  const std::optional<int> mode = parse_int(args[1]);
  if (!mode || *mode < 0 || *mode > 2) return error();
  if (args[0] != "SC") return cme(kOperationNotAllowed);

  if (*mode == 2) {
    // The query needs only a usable card, so it also works while the card waits for its PIN;
    // switching the lock needs it unlocked.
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
  // A locked card gets 3 here, not the 11 or 12 that sim_not_ready would give.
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
  // Both numbers have parsed by now, so a refused command leaves neither field half changed.
  r.model.sim_detect_enable = *enable;
  r.model.sim_detect_level = *level;
  r.model.settings_stored = false;
  return ok();
}

const Command kCommands[] = {
    {"AT+CPIN?", Match::exact, pin_query},          {"AT+CPIN=", Match::prefix, pin_enter},
    {"AT+CLCK=", Match::prefix, facility_lock},     {"AT+CPWD=", Match::prefix, change_password},
    {"AT+QSIMSTAT?", Match::exact, sim_status},     {"AT+QSIMDET?", Match::exact, sim_detect_query},
    {"AT+QSIMDET=", Match::prefix, sim_detect_set},
};

// ------------------------------------------------------------ state keys --

// "sim = pin" puts the card in one of the states "+CPIN?" reports.
std::string set_sim(Model &m, Interpreter &, std::string_view value) {
  const std::string_view state = trim(value);
  if (state != "ready" && state != "pin" && state != "puk" && state != "blocked" &&
      state != "absent") {
    return "expected ready, pin, puk, blocked or absent";
  }
  // One word sets several fields together: "puk" gives 0 PIN and 10 PUK attempts, "blocked" gives
  // 0 and 0. The stored PIN and PUK texts stay, and pin_lock is only ever turned on, by "pin".
  m.sim_inserted = state != "absent";
  m.pin_verified = state == "ready";
  if (state == "pin") m.pin_lock = true;
  m.pin_attempts_left = state == "puk" || state == "blocked" ? 0 : kPinAttempts;
  m.puk_attempts_left = state == "blocked" ? 0 : kPukAttempts;
  return "";
}

std::string show_sim(const Model &m, const Interpreter &) {
  if (!m.sim_inserted) return "absent";
  const std::string state = m.pin_state();
  if (state == "READY") return "ready";
  if (state == "SIM PIN") return "pin";
  if (state == "SIM PUK") return "puk";
  // Reached for a present card whose state is none of the three above.
  return "blocked";
}

// The "sim" row overwrites fields that later rows set singly, so order matters to a scenario:
// pin_attempts_left = 1 followed by sim = pin ends with 3 attempts.
const StateKey kState[] = {
    {"sim", "ready|pin|puk|blocked|absent", set_sim, show_sim},
    switch_key<&Model::sim_inserted>("sim_inserted"),
    switch_key<&Model::pin_lock>("pin_lock"),
    text_key<&Model::pin>("pin"),
    text_key<&Model::puk>("puk"),
    number_key<&Model::pin_attempts_left, 0, kPinAttempts>("pin_attempts_left"),
    number_key<&Model::puk_attempts_left, 0, kPukAttempts>("puk_attempts_left"),
    switch_key<&Model::pin_verified>("pin_verified"),
    number_key<&Model::sim_detect_enable, 0, 1>("sim_detect_enable"),
    number_key<&Model::sim_detect_level, 0, 1>("sim_detect_level"),
    switch_key<&Model::settings_stored>("settings_stored"),
};

}  // namespace

// Family holds spans, not copies, so both tables must outlive it; as namespace-scope arrays they
// do.
Family sim_family() {
  return {"sim", kCommands, kState};
}

}  // namespace modemsim::detail
