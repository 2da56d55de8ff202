// The V.250 command interpreter: a command line becomes its commands, each
// is answered in turn (by an override, by the interpreter itself or by the
// default model), and the answers become one reply with one final result
// code, as V.250 and 3GPP TS 27.007 describe a command line's execution.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "default_model.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

// The overrides that a test or a scenario installed, asked for one command
// text (a whole line, or one command of it in canonical form).
using Overrides = std::function<std::optional<Reply>(const std::string &command)>;

struct Context {
  Model &model;
  Interpreter &interp;
  const Overrides &overrides;
};

// The commands of a command line, each in canonical form: "AT", the name in
// capitals, the arguments as written but without blanks outside strings.
//   "at+cmee=2;+cpin?"  -> {"AT+CMEE=2", "AT+CPIN?"}
//   "ATE0V1 &C1"        -> {"ATE0", "ATV1", "AT&C1"}
//   "ATD+5511912345678;" -> {"ATD+5511912345678;"}  (the dial string ends the line)
//   "AT"                -> {}
// Nothing when the line does not begin with "AT" or breaks the syntax.
std::optional<std::vector<std::string>> split_commands(std::string_view line);

// Answers one command line. An override of the whole line, as the host
// sent it, comes first; then each command in turn. Execution stops at the
// first command that fails, and its error is the line's result; otherwise
// the last command's OK is. Lines that an answer sends after its result
// code (later unsolicited lines) follow the line's result.
Reply answer_line(const std::string &line, Context &context);

// The verbose text of a +CME ERROR number (AT+CMEE=2), from the list of
// 3GPP TS 27.007; "unknown" for a number it does not list.
std::string_view cme_text(int code);

}  // namespace modemsim::detail
