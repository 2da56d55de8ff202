// The raw command passthrough: any AT command of the caller's, its reply
// stored in a file of the caller's when the reply ended properly.
#include <cstdio>
#include <cstring>

#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

// One command per call, written as the caller gave it. A control character
// could end it and start another (CR, LF), end or cancel an SMS text phase
// (Ctrl-Z, ESC) or edit the module's command line (backspace, DEL), so
// none is taken.
bool is_one_command(const char *command) {
  const std::size_t length = strnlen(command, QUORVEL_AT_COMMAND_MAX + 1);
  if (length > QUORVEL_AT_COMMAND_MAX) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(command[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool store(const char *path, const char *text) {
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) {
    std::printf("Não é possivel abrir o arquivo %s.\n", path);
    return false;
  }
  const std::size_t length = std::strlen(text);
  const bool written = std::fwrite(text, 1, length, file) == length;
  return (std::fclose(file) == 0) && written;
}

}  // namespace

int sendCommand(const char *command, const char *path, int length) {
  if (command == nullptr || path == nullptr) return refuse();
  if (length < 1 || length > QUORVEL_SEND_COMMAND_MAX_LENGTH) return refuse();
  if (!is_one_command(command)) return refuse();

  char reply[QUORVEL_SEND_COMMAND_MAX_LENGTH];
  Session session;
  // A reply without any data at all is complete, and empty.
  const Exchange answer = session.exchange(command, read_response(20), reply, length);
  if (!answer.ended_well_or_silent()) return -1;
  return store(path, reply) ? 0 : -1;
}

}  // namespace quorvel::ops
