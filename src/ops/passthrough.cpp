// The raw command passthrough: any AT command of the caller's, its reply
// stored in a file of the caller's when the reply ended properly.
#include "ops/passthrough.hpp"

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
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Where a command that runs to a ';' outside double quotes ends in `line`,
// from `from` on: at that ';', or at the end of the line.
std::size_t end_of_command(std::string_view line, std::size_t from) {
  bool quoted = false;
  for (std::size_t at = from; at < line.size(); ++at) {
    if (line[at] == '"') quoted = !quoted;
    if (line[at] == ';' && !quoted) return at;
  }
  return line.size();
}

// Whether a dial string asks for the packet domain (TS 27.007 10.2.1):
// "*99" or "*98", then '*' or '#', after a tone or pulse modifier and
// blanks.
bool is_packet_domain(std::string_view dial) {
  char head[4] = {};
  std::size_t taken = 0;
  for (const char c : dial) {
    if (c == ' ' || (taken == 0 && (ascii_upper(c) == 'T' || ascii_upper(c) == 'P'))) continue;
    head[taken++] = c;
    if (taken == sizeof head) break;
  }
  const std::string_view code(head, taken);
  return (starts_with(code, "*99") || starts_with(code, "*98")) && taken == sizeof head &&
         (head[3] == '*' || head[3] == '#');
}

// Whether an extended command (its name and what follows, up to its ';')
// takes the port out of command state: +CGDATA and +CGANS enter the data
// state, +CMUX starts the multiplexer; their test and read forms only ask.
bool extended_enters_data_state(std::string_view command) {
  char name[16] = {};
  std::size_t length = 0, at = 0;
  for (; at < command.size() && command[at] != '=' && command[at] != '?'; ++at) {
    if (command[at] == ' ') continue;
    if (length == sizeof name) return false;  // longer than any of them
    name[length++] = ascii_upper(command[at]);
  }
  const std::string_view named(name, length);
  if (named != "+CGDATA" && named != "+CGANS" && named != "+CMUX") return false;
  char form[3] = {};
  std::size_t form_length = 0;
  for (; at < command.size(); ++at) {
    if (command[at] == ' ') continue;
    if (form_length == sizeof form) return true;
    form[form_length++] = command[at];
  }
  const std::string_view asked(form, form_length);
  return asked != "?" && asked != "=?";
}

}  // namespace

bool is_one_command(const char *command) {
  const std::size_t length = strnlen(command, QUORVEL_AT_COMMAND_MAX + 1);
  if (length > QUORVEL_AT_COMMAND_MAX) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(command[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool enters_data_state(std::string_view line) {
  // The prefix, wherever the line has it first.
  std::size_t at = 0;
  for (;; ++at) {
    if (at + 1 >= line.size()) return false;  // no command line
    if (ascii_upper(line[at]) == 'A' && (ascii_upper(line[at + 1]) == 'T' || line[at + 1] == '/'))
      break;
  }
  if (line[at + 1] == '/') return true;
  for (at += 2; at < line.size();) {
    const char c = ascii_upper(line[at]);
    if (c == 'D') {
      // The dial string runs to its ';' (a voice call, after which the line
      // goes on) or to the end of the line (a data call).
      const std::size_t end = end_of_command(line, at + 1);
      if (end == line.size() || is_packet_domain(slice(line, at + 1, end - at - 1))) return true;
      at = end + 1;
    } else if (c == 'O' || c == 'A') {
      return true;
    } else if (c == '&' || c == '\\') {
      at += 2;  // "&F", "&D2": the letter after it names the command
    } else if ((c >= 'A' && c <= 'Z') || is_digit(c) || c == ' ' || c == ';' || c == '=' ||
               c == '?') {
      ++at;  // a basic command ("E0", "S0=0", "S7?"), its number, a blank
    } else {
      // An extended command: "+CSQ", or a maker's with a prefix of its own.
      const std::size_t end = end_of_command(line, at);
      if (extended_enters_data_state(slice(line, at, end - at))) return true;
      at = end + 1;
    }
  }
  return false;
}

namespace {

// The caller's reply file, opened before anything reaches the module, so
// that a path that cannot be created never lets a command run (an ATD
// dial) whose reply has nowhere to go. It is created or emptied only when a
// reply is stored: a file the call created is removed again on every other
// path, and one that was there is left as it was.
//
// Only a regular file or a new one takes a reply. A symlink is never
// followed (O_EXCL creates nothing at one, O_NOFOLLOW opens none), so a
// reply cannot overwrite the file it points to; a FIFO, a device or a
// socket is not opened at all, as opening one could wait for good (a FIFO
// without a reader) or act on it. Opening never waits (O_NONBLOCK), and
// whatever took the path between the look and the open is closed again
// unwritten.
class ReplyFile {
 public:
  explicit ReplyFile(const char *path) : path_(path) {
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    fd_ = open(path, kFlags | O_CREAT | O_EXCL, 0666);
    created_ = fd_ != -1;
    struct stat st {};
    if (fd_ == -1 && errno == EEXIST && lstat(path, &st) == 0 && S_ISREG(st.st_mode))
      fd_ = open(path, kFlags);
    if (fd_ != -1 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) close_file();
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
    if (ftruncate(fd_, 0) != 0) return false;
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
  if (!is_one_command(command) || enters_data_state(command)) return refuse();

  ReplyFile file(path);
  if (!file.is_open()) {
    std::printf("Não é possivel abrir o arquivo %s.\n", path);
    return refuse();
  }

  // The reply is read whole, into room for the longest one, so that how it
  // ended is the module's answer however small the caller's buffer: only
  // then is it held against the buffer.
  char reply[QUORVEL_SEND_COMMAND_MAX_LENGTH];
  Session session;
  // A reply without any data at all is complete, and empty.
  const Exchange answer = session.exchange(command, read_response(20), reply, sizeof reply);
  if (!answer.ended_well_or_silent()) return -1;
  // A buffer of one byte holds no text: the outcome alone, as an empty
  // file. A longer one holds the whole reply, or none of it.
  if (length == 1) reply[0] = '\0';
  if (std::strlen(reply) > static_cast<std::size_t>(length - 1)) return -1;
  // The module has run the command: a reply that cannot be stored is not
  // worth running it again.
  return file.store(reply) ? 0 : refuse();
}

}  // namespace quorvel::ops
