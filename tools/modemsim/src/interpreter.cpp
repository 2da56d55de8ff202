/*
 * Turns one command line from the host into one reply. answer_line offers the raw line to the
 * overrides, then lets split_commands cut it into canonical commands and answer_command find an
 * answer for each: an override first, then the interpreter's own settings, then the model's
 * tables. The answers are folded together step by step, so that the host sees a single result
 * code. Nothing is kept here between calls; lasting state is in the Context's model and
 * interpreter, so a command already works with the settings that earlier ones on its line have
 * changed.
 */
#include "interpreter.hpp"

#include <cstdio>
#include <utility>

#include "text.hpp"

namespace modemsim::detail {
namespace {

using Kind = Reply::Kind;

// Plain ASCII ranges, independent of the locale; unlike std::isalpha they also take a negative
// char, which a byte above 0x7f may be.
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first character of an extended command's name: '+' for 3GPP
// commands, the others for manufacturers' commands.
bool extended_prefix(char c) {
  return c == '+' || c == '$' || c == '^' || c == '%' || c == '*' || c == '#';
}
// The further characters of an extended name (V.250).
bool name_character(char c) {
  return is_letter(c) || is_digit(c) || c == '!' || c == '%' || c == '-' || c == '.' || c == '/' ||
         c == ':' || c == '_';
}

// Copies the digits from position i on and returns the position after them. With no digit there,
// out and i stay as they are, so "ATE" stays without a number and basic_number later reads it as
// 0.
std::size_t append_digits(std::string_view line, std::size_t i, std::string &out) {
  while (i < line.size() && is_digit(line[i]))
    out += line[i++];
  return i;
}

// ------------------------------------------------------------- commands --

// A basic command's number ("ATE1", "ATZ"); an omitted number is 0.
std::optional<int> basic_number(std::string_view digits) {
  if (digits.empty()) return 0;
  const std::optional<long long> n = parse_number(digits);
  // The bound lets an S-parameter fit one byte: end_of_line() and backspace() cast S3 and S5 to
  // char.
  if (!n || *n > 255) return std::nullopt;
  return static_cast<int>(*n);
}

Reply ok_reply() {
  return Reply().ok();
}
Reply error_reply() {
  return Reply().error();
}

// A switch of the interpreter: E, V, Q.
Reply set_switch(bool &setting, std::string_view digits) {
  const std::optional<int> n = basic_number(digits);
  // Refused before the setting is touched: "ATE2" is an error and leaves the echo as it was, while
  // "ATE" counts as 0 and switches it off.
  if (!n || *n > 1) return error_reply();
  setting = *n == 1;
  return ok_reply();
}

// "ATS3?" reads an S-parameter as three digits; "ATS0=0" sets one.
Reply s_parameter(std::string_view rest, Interpreter &interp) {
  // The text after "ATS" is cut into index and operation: "3=13" gives index 3 and "=13", "3?"
  // gives index 3 and "?".
  std::size_t i = 0;
  while (i < rest.size() && is_digit(rest[i]))
    ++i;
  const std::optional<long long> index = parse_number(rest.substr(0, i));
  // Must come before the reference below is taken, as the index comes from the host. With 13
  // parameters, 12 is the last index and "ATS13?" is an error.
  if (!index || *index < 0 || *index >= static_cast<long long>(kSParameters)) return error_reply();
  const std::string_view op = rest.substr(i);
  int &value = interp.s[static_cast<std::size_t>(*index)];
  if (op == "?") {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return Reply().line(text).ok();
  }
  if (!op.starts_with('=')) return error_reply();
  const std::optional<int> n = basic_number(op.substr(1));
  if (!n) return error_reply();
  value = *n;
  return ok_reply();
}

// AT+CMEE=[<n>], AT+CMEE?, AT+CMEE=?.
std::optional<Reply> cmee(const std::string &command, Interpreter &interp) {
  constexpr std::string_view kName = "AT+CMEE";
  // No value means "not this command", so that interpreter_command goes on looking; an error reply
  // would end the search.
  if (!std::string_view(command).starts_with(kName)) return std::nullopt;
  const std::string_view rest = std::string_view(command).substr(kName.size());
  if (rest == "?") return Reply().line("+CMEE: " + std::to_string(interp.cme_errors)).ok();
  if (rest == "=?") return Reply().line("+CMEE: (0-2)").ok();
  if (!rest.starts_with('=')) {
    // Another command whose name only begins the same way.
    if (!rest.empty() && name_character(rest.front())) return std::nullopt;
    return error_reply();
  }
  const std::optional<int> n = basic_number(rest.substr(1));
  if (!n || *n > 2) return error_reply();
  interp.cme_errors = *n;
  return ok_reply();
}

// The commands the interpreter answers itself: the settings of the command
// line (E, V, Q, Z, &F, S-parameters, AT+CMEE) and the circuit settings &C
// and &D, which a simulated port accepts and ignores.
std::optional<Reply> interpreter_command(const std::string &command, Interpreter &interp) {
  // Has to come first: the next line hands every extended command on to the model, AT+CMEE
  // included.
  if (std::optional<Reply> reply = cmee(command, interp)) return reply;
  if (command.size() < 3 || extended_prefix(command[2])) return std::nullopt;
  const char letter = command[2];
  const std::string_view rest = std::string_view(command).substr(3);
  switch (letter) {
    case 'E':
      return set_switch(interp.echo, rest);
    case 'V':
      return set_switch(interp.verbose, rest);
    case 'Q':
      return set_switch(interp.quiet, rest);
    case 'S':
      return s_parameter(rest, interp);
    case 'Z':
      // An unreadable or too large number gives no value, which also compares unequal to 0 and is
      // refused.
      if (basic_number(rest) != 0) return error_reply();
      // Assigns only the Settings part of the interpreter. The stored profile, a data call and
      // held indications are outside it and survive ATZ.
      static_cast<Settings &>(interp) = interp.stored;
      return ok_reply();
    case '&': {
      // Needed before substr(1) and rest[0], which both require a character after the '&'.
      if (rest.empty()) return error_reply();
      const std::optional<int> n = basic_number(rest.substr(1));
      if (rest[0] == 'F') {
        if (n != 0) return error_reply();
        // The stored profile is left alone, so a later ATZ still brings back what was stored.
        static_cast<Settings &>(interp) = Settings{};
        return ok_reply();
      }
      if (rest[0] == 'C' || rest[0] == 'D') return n && *n <= 2 ? ok_reply() : error_reply();
      // Other letters, such as the W of AT&W, are left to the model's tables.
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// "AT+NAME=?": a row of the model that answers it as written, else OK when
// the model knows the command in another form, else ERROR.
Reply test_command(const std::string &command, Context &c) {
  if (std::optional<Reply> reply = model_answer(command, c.model, c.interp, Lookup::exact)) {
    return std::move(*reply);
  }
  // Drops the "=?", which the caller has checked is there: "AT+CPIN=?" is looked up as "AT+CPIN".
  const std::string_view name = std::string_view(command).substr(0, command.size() - 2);
  return model_knows(name) ? ok_reply() : error_reply();
}

Reply answer_command(const std::string &command, Context &c) {
  // Asked first, so an override can replace even the interpreter's own commands; the setting
  // behind an overridden "ATE0" then does not change.
  if (std::optional<Reply> reply = c.overrides(command)) return std::move(*reply);
  if (std::optional<Reply> reply = interpreter_command(command, c.interp)) return std::move(*reply);
  if (command.ends_with("=?") && command.size() > 4 && extended_prefix(command[2])) {
    return test_command(command, c);
  }
  if (std::optional<Reply> reply = model_answer(command, c.model, c.interp))
    return std::move(*reply);
  return error_reply();
}

bool is_final(Kind kind) {
  return kind == Kind::ok || kind == Kind::error || kind == Kind::cme_error ||
         kind == Kind::cms_error;
}

}  // namespace

// The whole line is parsed before anything runs, so a syntax error near its end discards the
// commands already cut and none of them is executed.
std::optional<std::vector<std::string>> split_commands(std::string_view line) {
  line = trim_blanks(line);
  if (line.size() < 2 || capital(line[0]) != 'A' || capital(line[1]) != 'T') return std::nullopt;
  std::vector<std::string> commands;
  std::size_t i = 2;
  while (i < line.size()) {
    const char c = line[i];
    // Also consumes the ';' at which an extended command's arguments stopped.
    if (c == ' ' || c == ';') {
      ++i;
      continue;
    }
    std::string command = "AT";
    if (extended_prefix(c)) {
      command += c;
      const std::size_t name = ++i;
      while (i < line.size() && name_character(line[i]))
        command += capital(line[i++]);
      // A prefix without a name, as in "AT+=1", spoils the whole line.
      if (i == name) return std::nullopt;
      // The arguments run to the next ';' outside a string.
      bool quoted = false;
      // Only ';' ends the arguments, so in "AT+CMEE=2E0" the "E0" is part of the argument, not a
      // second command.
      for (; i < line.size(); ++i) {
        const char a = line[i];
        if (a == '"') quoted = !quoted;
        if (!quoted && a == ';') break;
        if (!quoted && a == ' ') continue;
        command += a;
      }
      if (quoted) return std::nullopt;
    } else if (c == '&') {
      if (++i == line.size() || !is_letter(line[i])) return std::nullopt;
      command += '&';
      command += capital(line[i]);
      i = append_digits(line, i + 1, command);
    } else if (capital(c) == 'S') {
      command += 'S';
      const std::size_t index = ++i;
      i = append_digits(line, i, command);
      // Both an index and an operation are required: "ATS?" fails the first test, "ATS3" the
      // second.
      if (i == index || i == line.size()) return std::nullopt;
      if (line[i] == '?') {
        command += '?';
        ++i;
      } else if (line[i] == '=') {
        command += '=';
        i = append_digits(line, i + 1, command);
      } else {
        return std::nullopt;
      }
    } else if (capital(c) == 'D') {
      // The dial string takes the rest of the line, its ';' included.
      command += 'D';
      // Blanks around the dial string go, those inside it stay.
      command += trim_blanks(line.substr(i + 1));
      i = line.size();
    } else if (is_letter(c)) {
      command += capital(c);
      i = append_digits(line, i + 1, command);
    } else {
      return std::nullopt;
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

Reply answer_line(const std::string &line, Context &c) {
  if (std::optional<Reply> whole = c.overrides(line)) return std::move(*whole);
  const std::optional<std::vector<std::string>> commands = split_commands(line);
  if (!commands) return error_reply();

  Reply combined;
  std::vector<Reply::Step> later;  // what the answers send after their result codes
  bool ended = false;
  for (std::size_t i = 0; i < commands->size() && !ended; ++i) {
    const Reply reply = answer_command((*commands)[i], c);
    // One answer that asks for no echo suppresses it for the whole line.
    if (!reply.echo()) combined.no_echo();
    const bool last = i + 1 == commands->size();
    bool final_seen = false;
    for (const Reply::Step &step : reply.steps()) {
      if (final_seen) {
        // Held back, since a later command's answer may still have to come before the line's
        // result code.
        later.push_back(step);
      } else if (is_final(step.kind)) {
        final_seen = true;
        // Only the last command's OK ends the line; an error ends it early.
        if (step.kind != Kind::ok) ended = true;
        if (ended || last) {
          combined.append(step);
        } else if (step.delay.count() > 0) {
          // The dropped OK's delay is kept as a pause, so a slow command in mid-line still takes
          // its time.
          combined.pause(step.delay);
        }
      } else {
        combined.append(step);
      }
    }
    // An answer without a result code (silence, the text prompt, a hang-up,
    // a data phase) leaves the rest of the line unexecuted.
    if (!final_seen) ended = true;
    // The data phase is not among the steps, so the loop above has not carried it over.
    if (reply.opens_data_phase()) combined.receive(reply.data_bytes(), reply.data_handler());
  }
  // A bare "AT" never enters the loop and would otherwise get no result code.
  if (commands->empty()) combined.ok();
  for (Reply::Step &step : later)
    combined.append(std::move(step));
  return combined;
}

std::string_view cme_text(int code) {
  struct Text {
    int code;
    std::string_view text;
  };
  // Static, and its texts are literals, so the returned view stays valid after the call. Numbers
  // in the gaps, such as 8 or 19, fall through to "unknown".
  static constexpr Text kTexts[] = {
      {0, "phone failure"},
      {1, "no connection to phone"},
      {2, "phone-adaptor link reserved"},
      {3, "operation not allowed"},
      {4, "operation not supported"},
      {5, "PH-SIM PIN required"},
      {6, "PH-FSIM PIN required"},
      {7, "PH-FSIM PUK required"},
      {10, "SIM not inserted"},
      {11, "SIM PIN required"},
      {12, "SIM PUK required"},
      {13, "SIM failure"},
      {14, "SIM busy"},
      {15, "SIM wrong"},
      {16, "incorrect password"},
      {17, "SIM PIN2 required"},
      {18, "SIM PUK2 required"},
      {20, "memory full"},
      {21, "invalid index"},
      {22, "not found"},
      {23, "memory failure"},
      {24, "text string too long"},
      {25, "invalid characters in text string"},
      {26, "dial string too long"},
      {27, "invalid characters in dial string"},
      {30, "no network service"},
      {31, "network timeout"},
      {32, "network not allowed - emergency calls only"},
      {40, "network personalization PIN required"},
      {41, "network personalization PUK required"},
      {42, "network subset personalization PIN required"},
      {43, "network subset personalization PUK required"},
      {44, "service provider personalization PIN required"},
      {45, "service provider personalization PUK required"},
      {46, "corporate personalization PIN required"},
      {47, "corporate personalization PUK required"},
      {100, "unknown"},
  };
  for (const Text &t : kTexts) {
    if (t.code == code) return t.text;
  }
  return "unknown";
}

}  // namespace modemsim::detail
