// Messages: the send command's prompt and the text that follows it.
#include <string>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

Reply send_message(Request &) {
  return Reply().prompt();
}

const Command kCommands[] = {
    {"AT+CMGS=", Match::prefix, send_message},
};

}  // namespace

std::span<const Command> messaging_commands() {
  return kCommands;
}

Reply message_text(Model &, Interpreter &interp) {
  const int reference = interp.next_message_reference;
  interp.next_message_reference = (reference + 1) % 256;
  return line_ok("+CMGS: " + std::to_string(reference));
}

}  // namespace modemsim::detail
