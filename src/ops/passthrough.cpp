// The raw command passthrough: any AT command of the caller's, its reply
// stored in a file of the caller's when the reply ended properly.
#include <cstdio>
#include <cstring>

#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

// One command per call: a line end in the caller's text would end it early
// and start another command on the module.
bool is_one_command(const char *command) {
  const std::size_t length = strnlen(command, QUORVEL_AT_COMMAND_MAX + 1);
  return length <= QUORVEL_AT_COMMAND_MAX && std::strpbrk(command, "\r\n") == nullptr;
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
  if (command == nullptr || path == nullptr) return -1;
  if (length < 1 || length > QUORVEL_SEND_COMMAND_MAX_LENGTH) return -1;
  if (!is_one_command(command)) return -1;

  char reply[QUORVEL_SEND_COMMAND_MAX_LENGTH];
  Session session;
  if (!session.is_open()) return -1;
  std::memset(reply, 0, length);
  if (!session.send(command)) return -1;
  // -2 (no data at all) is a complete, empty reply.
  if (read_at_response(session.fd(), reply, length, 20, nullptr) == -1) return -1;
  return store(path, reply) ? 0 : -1;
}

}  // namespace quorvel::ops
