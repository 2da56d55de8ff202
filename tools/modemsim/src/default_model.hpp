// The module's built-in answers, used for every command that no override
// claims.
#pragma once

#include <string>

#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

// State of the command interpreter that is not part of the card or the
// network, kept next to the Model.
struct Interpreter {
  bool echo = true;                // ATE1 / ATE0
  int next_message_reference = 1;  // +CMGS <mr> of the next text sent
  // Where the text that follows the "> " prompt goes.
  std::string message_destination;
};

// Answers one command line (without its CR) as the module does. `text` is
// true for the text of a message sent after the "> " prompt (it ends with
// Ctrl-Z).
Reply default_answer(const std::string &command, bool text, Model &model, Interpreter &interp);

}  // namespace modemsim::detail
