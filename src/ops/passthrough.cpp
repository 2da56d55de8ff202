// The raw command passthrough: any AT command of the caller's, its reply
// stored in a file of the caller's when the reply ended properly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The caller's reply file, opened before anything reaches the module, so
// that a path that cannot be created never lets a command run (an ATD
// dial) whose reply has nowhere to go. It is created or emptied only when a
// reply is stored: a file the call created is removed again on every other
// path, and one that was there is left as it was.
class ReplyFile {
 public:
  explicit ReplyFile(const char *path) : path_(path) {
    fd_ = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    created_ = fd_ != -1;
    if (fd_ == -1 && errno == EEXIST) fd_ = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  ~ReplyFile() {
    if (fd_ != -1) close(fd_);
    if (created_ && !stored_) unlink(path_);
  }
  ReplyFile(const ReplyFile &) = delete;
  ReplyFile &operator=(const ReplyFile &) = delete;

  bool is_open() const { return fd_ != -1; }

  // Replaces what the file held with `text`, without a terminator.
  bool store(const char *text) {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd_, 0) != 0)) return false;
    for (std::size_t left = std::strlen(text); left > 0;) {
      const ssize_t written = write(fd_, text, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      text += written;
      left -= static_cast<std::size_t>(written);
    }
    stored_ = true;
    return close_file();
  }

 private:
  bool close_file() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  const char *path_;
  int fd_ = -1;
  bool created_ = false;
  bool stored_ = false;
};

}  // namespace

int sendCommand(const char *command, const char *path, int length) {
  if (command == nullptr || path == nullptr) return refuse();
  if (length < 1 || length > QUORVEL_SEND_COMMAND_MAX_LENGTH) return refuse();
  if (!is_one_command(command)) return refuse();

  ReplyFile file(path);
  if (!file.is_open()) {
    std::printf("Não é possivel abrir o arquivo %s.\n", path);
    return refuse();
  }

  char reply[QUORVEL_SEND_COMMAND_MAX_LENGTH];
  Session session;
  // A reply without any data at all is complete, and empty.
  const Exchange answer = session.exchange(command, read_response(20), reply, length);
  if (!answer.ended_well_or_silent()) return -1;
  // The module has run the command: a reply that cannot be stored is not
  // worth running it again.
  return file.store(reply) ? 0 : refuse();
}

}  // namespace quorvel::ops
