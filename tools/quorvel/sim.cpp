// sim: the PIN state, entering the PIN, unblocking with the PUK, changing
// the PIN, the PIN lock and SIM detection. The codes come from --pin-fd,
// the environment or a prompt (codes.hpp), never from the command line.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codes.hpp"
#include "commands.hpp"
#include "names.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field pin_state{"pin_state", "PIN state"};
  Field pin_lock{"pin_lock", "PIN lock"};
  // The two counters get a text line only when the module gives them. Otherwise status sets the
  // same keys to null by their literal paths, so a key renamed here must be renamed there too.
  Field pin_attempts_left{"pin_attempts_left", "PIN attempts left"};
  Field puk_attempts_left{"puk_attempts_left", "PUK attempts left"};
  Field sim_card{"sim_card", "SIM card"};
  Field detection{"detection", "SIM detection"};
  Field insert_level{"insert_level", "Insertion level"};
} kFields;

// The names of these variables are also written out in the usage error and in the help texts
// below, which do not follow a change made here.
constexpr const char *kPinVariable = "QUORVEL_PIN";
constexpr const char *kPukVariable = "QUORVEL_PUK";
constexpr const char *kNewPinVariable = "QUORVEL_NEW_PIN";

struct CodeOptions {
  // Stays -1 when --pin-fd is not given, and goes to the CodeReader as it is.
  int fd = -1;
  std::vector<std::string> stray;  // anything left on the command line
};

// --pin-fd, and a catch for a code typed on the command line, which is
// refused without being repeated.
void add_code_options(CLI::App *command, CodeOptions &options) {
  command->add_option("--pin-fd", options.fd,
                      "Read the codes from this file descriptor, one per line");
  // A name without dashes makes this a positional argument, and the empty group keeps it out of
  // the help. Without it the parser would meet a typed code as an unexpected argument and name it
  // in its own error.
  command->add_option("stray", options.stray)->group("");
}

void no_code_on_command_line(const CodeOptions &options) {
  if (!options.stray.empty()) {
    throw UsageError(
        "codes are never taken from the command line: use --pin-fd N, the environment "
        "(QUORVEL_PIN, QUORVEL_PUK, QUORVEL_NEW_PIN) or the prompt");
  }
}

std::string pin_state_text(const std::string &state) {
  if (state == "READY") return "READY (no code needed)";
  if (state == "SIM PIN") return "SIM PIN (waiting for the PIN)";
  if (state == "SIM PUK") return "SIM PUK (PIN blocked: waiting for the PUK)";
  if (state == "SIM PIN2") return "SIM PIN2 (waiting for PIN2)";
  if (state == "SIM PUK2") return "SIM PUK2 (PIN2 blocked: waiting for PUK2)";
  // Any other state is shown in the module's own words.
  return state;
}

// What the SIM asks for now, once, for the failure line of a code that was
// not accepted.
std::string state_after(Tool &tool) {
  char state[QUORVEL_PIN_STATUS_SIZE] = "";
  // No retries here: this only adds a detail to a failure that is already certain. Its own failure
  // is not recorded and just leaves the detail out.
  const Result now = QUORVEL_CALL(tool, quorvel_getPINStatus_wRetry, state, 0);
  if (!now.ok() || state[0] == '\0') return "";
  if (state == std::string("READY")) return "; the SIM reports READY: it needs no code now";
  return "; the SIM now reports " + std::string(state);
}

// Returns only when the code was accepted. Otherwise stop records the failure and throws, so the
// lines after a call to this run on success alone. The SIM is asked for its state first, because
// nothing runs after stop, and the failure recorded is that of the code's own call.
void code_refused(Tool &tool, const Result &result, const char *what) {
  if (result.ok()) return;
  const std::string now = state_after(tool);
  tool.stop(result,
            std::string("the module did not accept the ") + what + " (or did not answer)" + now);
}

// Four independent questions. A failed one is recorded and its value reported as null, but the
// next is still asked, so one missing answer does not hide the rest. That is why expect is used
// here and not require, which would throw.
void status(Tool &tool) {
  Report &report = tool.report();
  char state[QUORVEL_PIN_STATUS_SIZE] = "";
  const Result pin = QUORVEL_CALL(tool, quorvel_getPINStatus_wRetry, state, tool.count());
  if (!tool.expect(pin, "no PIN state in the module's answer")) {
    report.add(kFields.pin_state, nullptr, "not available");
  } else if (state[0] == '\0') {
    // The module answers an error instead of a state when there is no SIM.
    report.add(kFields.pin_state, nullptr, "none reported (is a SIM inserted?)");
  } else {
    // Some modules quote it: +CPIN: "SIM PIN".
    const std::string name = unquoted(state);
    // The JSON gets the bare state for programs to compare, the text gets the explanation: SIM PIN
    // becomes "SIM PIN (waiting for the PIN)".
    report.add(kFields.pin_state, name, pin_state_text(name));
  }

  char lock[QUORVEL_SIM_LOCK_STATUS_SIZE] = "";
  const Result locked = QUORVEL_CALL(tool, quorvel_getSIMlockstatus_wRetry, lock, tool.count());
  if (!tool.expect(locked, "no PIN lock state in the module's answer")) {
    report.add(kFields.pin_lock, nullptr, "not available");
  } else if (lock == std::string("1") || lock == std::string("0")) {
    // The comparison above leaves only "1" or "0", so the first character decides, and the JSON
    // value is a boolean.
    const bool on = lock[0] == '1';
    report.add(kFields.pin_lock, on, on ? "on (the PIN is asked at power-up)" : "off");
  } else {
    // An answer other than 1 or 0 is passed on as a string, so a reader of the JSON can meet a
    // boolean, a string or null under this key.
    report.add(kFields.pin_lock, lock, lock);
  }

  // Not every module reports the attempts left; this one answers
  // AT+QPINC="SC" with +QPINC: "SC",<PIN attempts>,<PUK attempts>.
  const Passed counters = pass_through(tool, "AT+QPINC=\"SC\"", 0);
  // A failure here goes through neither expect nor fail, so a module without this command does not
  // make the whole status run fail.
  const auto attempts = counters.ok() ? pin_attempts(counters.reply) : std::nullopt;
  if (attempts) {
    report.add(kFields.pin_attempts_left, attempts->first, std::to_string(attempts->first));
    report.add(kFields.puk_attempts_left, attempts->second, std::to_string(attempts->second));
  } else {
    // set writes the JSON key without a text line: the document keeps the same keys on every
    // module, while the text leaves the counters out.
    report.set("/pin_attempts_left", nullptr);
    report.set("/puk_attempts_left", nullptr);
  }

  int card = -1;
  const Result inserted = QUORVEL_CALL(tool, quorvel_getSimcardStatus_wRetry, &card, tool.count());
  if (tool.expect(inserted, "no SIM insertion status in the module's answer")) {
    report.add(kFields.sim_card, {{"code", card}, {"name", sim_card_name(card)}},
               sim_card_name(card));
  } else {
    report.add(kFields.sim_card, nullptr, "not available");
  }
}

// The key comes without its slash: "pin_changed" becomes the path /pin_changed with the value
// true, beside a text line labelled Done.
void done(Tool &tool, const char *key, const std::string &what) {
  tool.report().add(std::string("/") + key, "Done", true, what);
}

}  // namespace

void add_sim(Commands &commands, CLI::App &app) {
  CLI::App *sim = commands.group(
      app, "sim",
      "The SIM: PIN state, PIN, PUK, PIN lock, SIM detection. Codes come from --pin-fd N, "
      "QUORVEL_PIN / QUORVEL_PUK / QUORVEL_NEW_PIN or a prompt, never the command line");
  commands.command(*sim, "status", "PIN state, PIN lock and SIM insertion", status);

  // A command that reads codes: its own --pin-fd and its own catch for a
  // code on the command line, held by the action and the check alike.
  auto with_codes = [&commands](CLI::App &parent, const std::string &name,
                                const std::string &description,
                                std::function<void(Tool &, CodeReader &)> run) {
    // The options are shared because the parser fills them in after this function has returned.
    // The copies of the pointer in the two lambdas keep them alive until then, and each command
    // gets its own.
    auto options = std::make_shared<CodeOptions>();
    CLI::App *command = commands.command(
        parent, name, description,
        [options, run](Tool &tool) {
          // The reader is made when the command runs, since the descriptor is known only after
          // parsing.
          CodeReader reader(options->fd);
          // A code goes to the SIM once: a signal waits for its answer.
          tool.defer_signals(
              "the SIM may or may not have taken the code (quorvel sim status "
              "shows what it asks for)");
          run(tool, reader);
        },
        [options] { no_code_on_command_line(*options); });
    // The options are bound by reference into the shared object, not into anything local to this
    // lambda.
    add_code_options(command, *options);
  };

  with_codes(*sim, "pin", "Enter the PIN (QUORVEL_PIN)", [](Tool &tool, CodeReader &reader) {
    // The code is read before the library is called, so a code that cannot be read never reaches
    // the module.
    const Code code = reader.read(CodeKind::pin, kPinVariable, "PIN: ");
    code_refused(tool, QUORVEL_CALL(tool, quorvel_setPIN_wRetry, code.c_str(), tool.count()),
                 "PIN");
    done(tool, "pin_accepted", "PIN accepted");
  });
  with_codes(
      *sim, "puk", "Unblock the PIN with the PUK and set a new PIN (QUORVEL_PUK, QUORVEL_NEW_PIN)",
      [](Tool &tool, CodeReader &reader) {
        // The order of the two reads is the order of the lines on --pin-fd: the PUK first, then
        // the new PIN.
        const Code puk = reader.read(CodeKind::puk, kPukVariable, "PUK: ");
        const Code pin = reader.read(CodeKind::pin, kNewPinVariable, "New PIN: ", true);
        code_refused(
            tool, QUORVEL_CALL(tool, quorvel_setPUK_wRetry, puk.c_str(), pin.c_str(), tool.count()),
            "PUK");
        done(tool, "pin_unblocked", "PIN unblocked and set anew");
      });
  with_codes(*sim, "change-pin", "Change the PIN (QUORVEL_PIN, then QUORVEL_NEW_PIN)",
             [](Tool &tool, CodeReader &reader) {
               // The current PIN is the first line on --pin-fd and the new one the second;
               // swapping the reads would swap their meaning for scripts.
               const Code old_pin = reader.read(CodeKind::pin, kPinVariable, "Current PIN: ");
               const Code new_pin = reader.read(CodeKind::pin, kNewPinVariable, "New PIN: ", true);
               code_refused(tool,
                            QUORVEL_CALL(tool, quorvel_changePIN_wRetry, old_pin.c_str(),
                                         new_pin.c_str(), tool.count()),
                            "PIN");
               done(tool, "pin_changed", "PIN changed");
             });

  CLI::App *lock_group =
      commands.group(*sim, "lock", "Switch the PIN lock on or off (QUORVEL_PIN)");
  // Both commands come from one body. The action captures its own copy of the flag, because it
  // runs long after the loop has ended.
  for (const bool on : {true, false}) {
    with_codes(
        *lock_group, on ? "on" : "off",
        on ? "Ask for the PIN at power-up" : "Do not ask for the PIN at power-up",
        [on](Tool &tool, CodeReader &reader) {
          const Code code = reader.read(CodeKind::pin, kPinVariable, "PIN: ");
          const Result result =
              on ? QUORVEL_CALL(tool, quorvel_setPINEnable_wRetry, code.c_str(), tool.count())
                 : QUORVEL_CALL(tool, quorvel_setPINDisable_wRetry, code.c_str(), tool.count());
          code_refused(tool, result, "PIN");
          // Each direction has its own key, so the document holds pin_lock_on or pin_lock_off,
          // true in either case, and never a false value.
          done(tool, on ? "pin_lock_on" : "pin_lock_off", on ? "PIN lock on" : "PIN lock off");
        });
  }

  // Holds the state and the level. The parser writes into the pair later, and the action's copy of
  // the pointer keeps it alive. "high" stands when --level is not given; "on" is always replaced,
  // as the state is required.
  auto detect = std::make_shared<std::pair<std::string, std::string>>("on", "high");
  CLI::App *detection = commands.command(
      *sim, "detect", "Configure SIM detection and store the module's settings (AT&W)",
      [detect](Tool &tool) {
        // The library takes numbers: "on" and "high" become 1, anything else 0. The IsMember
        // checks below ensure that anything else can only be "off" or "low". The call takes the
        // level before the enable flag.
        const int enable = detect->first == "on";
        const int level = detect->second == "high";
        // A failure throws here, so the two lines below report only a setting that the library
        // accepted.
        tool.require(
            QUORVEL_CALL(tool, quorvel_setLevelSimCard_wRetry, level, enable, tool.count()),
            "the SIM detection setting was not stored");
        tool.report().add(kFields.detection, enable != 0, enable ? "on" : "off");
        // The level is reported with detection off as well, since it is sent either way.
        tool.report().add(kFields.insert_level, detect->second,
                          detect->second + " level means inserted");
      });
  detection->add_option("state", detect->first, "on or off")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  detection
      ->add_option("--level", detect->second,
                   "The level of the detect pin when a SIM is in: high (default) or low")
      ->check(CLI::IsMember({"high", "low"}));
}

}  // namespace quorvel::cli
