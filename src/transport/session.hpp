// The standard transaction: take the modem lock, open the port, write one
// command, read the reply into a zero-filled buffer, close the port, release
// the lock, and only then look at the reply.
#pragma once

#include <cstring>

#include "base/lock.hpp"
#include "transport/port.hpp"

namespace quorvel {

// What an operation prints when the port cannot be opened.
enum class PortNotice {
  standard,  // "Erro ao abrir a porta: <path>" on standard output
  none,      // nothing
};

// Which reader gathers the reply, and its limit.
struct Read {
  enum class With { lines, response };
  With with;
  int limit;  // milliseconds for the line reader, idle ticks for the other
  void (*idle_callback)(void) = nullptr;
};
constexpr Read read_lines(int timeout_ms) {
  return {Read::With::lines, timeout_ms};
}
constexpr Read read_reply() {
  return read_lines(6000);
}
constexpr Read read_response(int idle_limit, void (*idle_callback)(void) = nullptr) {
  return {Read::With::response, idle_limit, idle_callback};
}

// One hold of the modem lock with the port open. The lock is taken before
// the port is opened; when the session ends, on every path, the port is
// closed once and then the lock released once.
class Session {
 public:
  explicit Session(PortNotice notice = PortNotice::standard);
  ~Session() { close_modem_port(fd_); }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  bool is_open() const { return fd_ != -1; }
  int fd() const { return fd_; }

  // Writes `command` followed by CR LF; true when all of it was written.
  bool send(const char *command) const { return write_at_command(fd_, command, 1) == 0; }
  // Reads a reply into `buffer` with the reader `how` names.
  int read(char *buffer, int size, Read how) const;

  // Closes the port and opens it again while the lock stays held.
  bool reopen(PortNotice notice = PortNotice::standard);

 private:
  ModemLock lock_;
  int fd_ = -1;
};

// What one standard transaction left: whether the command went out, the
// reader's result and the reply text (zero-filled, N bytes).
template <int N>
struct Reply {
  bool written = false;
  int read = -1;
  char text[N] = {};

  // The command was written and the reader did not give up (-1). A reply
  // that ends in "ERROR" is complete too.
  bool completed() const { return written && read != -1; }
  const char *find(const char *key) const { return std::strstr(text, key); }
  bool contains(const char *key) const { return find(key) != nullptr; }
};

// Runs one standard transaction. The reply is returned after the port has
// been closed and the lock released.
template <int N>
Reply<N> transact(const char *command, Read how, PortNotice notice = PortNotice::standard) {
  Reply<N> reply;
  Session session(notice);
  if (session.is_open()) {
    reply.written = session.send(command);
    if (reply.written) reply.read = session.read(reply.text, N, how);
  }
  return reply;
}

}  // namespace quorvel
