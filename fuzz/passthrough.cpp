// The passthrough's checks of the caller's command line: one command, and
// whether it would take the port out of command state.
#include "ops/passthrough.hpp"

#include <string>

#include "fuzz.hpp"
#include "quorvel.h"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const std::string_view command = input.view();
  if (ops::is_one_command(input.c_str())) {
    require(command.size() <= QUORVEL_AT_COMMAND_MAX);
    for (const char c : command)
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }

  // The module reads the line without regard to case, and from its prefix.
  const bool enters = ops::enters_data_state(command);
  std::string upper(command);
  for (char &c : upper)
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  require(ops::enters_data_state(upper) == enters);
  require(ops::enters_data_state("  " + std::string(command)) == enters);
  // A dial whose string has no ';' is a data call, whatever it dials.
  if (command.find_first_of(";\"") == std::string_view::npos) {
    require(ops::enters_data_state("ATD" + std::string(command)));
  }
  return 0;
}
