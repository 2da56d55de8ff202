// One hold of the modem lock with the port open, and the exchanges an
// operation makes in it.
//
// The standard transaction is one session with one exchange: take the modem
// lock, open the port, write one command, read the reply into a zero-filled
// buffer, close the port, release the lock, and only then look at the reply.
// Operations of several commands make several exchanges in one session, and
// reopen the port between them where their module needs it.
//
// A module busy with a command takes the next command line only once it has
// answered, and echoes the line then. So when a holder gave up on a command
// (it timed out, was cut off or was killed) the module may still answer it,
// and that answer would come to the next command first. The lock's exchange
// mark says when that can be; only then does a session make the module
// echo (ATE1, answered after whatever it still owed) and take as its reply
// only what follows the echo of its own command, putting the echo back as
// it found it at the end. Otherwise each reply is read as it comes, echo or
// no echo, with no wait added.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/lock.hpp"
#include "transport/port.hpp"
#include "transport/readers.hpp"
#include "transport/reply.hpp"

namespace quorvel {

// What an operation prints when the port cannot be opened (no line end).
enum class PortNotice {
  standard,     // "Erro ao abrir a porta: <path>" on standard output
  english,      // "Error: Unable to open port: <path>" on standard output
  band_report,  // "Erro ao abrir a porta: <path>." on standard error
  none,         // nothing
};

// The lock is taken before the port is opened; when the session ends, on
// every path, the port is closed once and then the lock released once.
class Session {
 public:
  explicit Session(PortNotice notice = PortNotice::standard);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  bool is_open() const { return fd_ != -1; }

  // Writes `command` with CR LF and reads its reply, as `how` says, into a
  // zero-filled reply. Without an open port nothing is written.
  template <int N>
  Reply<N> exchange(const char *command, const Read &how) {
    Reply<N> reply;
    run(command, true, how, reply.text, N, reply);
    return reply;
  }
  // The same into a caller's buffer of `size` bytes, zero-filled first.
  Exchange exchange(const char *command, const Read &how, char *buffer, int size);

  // Writes `text` as it is, without a line end (the text of a message after
  // the module's prompt), and reads the reply into a zero-filled reply.
  template <int N>
  Reply<N> send_text(const char *text, const Read &how) {
    Reply<N> reply;
    run(text, false, how, reply.text, N, reply);
    return reply;
  }

  // Reads again into `reply`, after what it holds, without writing anything.
  template <int N>
  void read_on(Reply<N> &reply, const Read &how) {
    read_into(how, {}, reply.text, N, reply);
  }

  // The same into a caller's buffer of `size` bytes, after what it holds.
  Exchange read_on(char *buffer, int size, const Read &how) {
    Exchange out;
    read_into(how, {}, buffer, size, out);
    return out;
  }

  // Writes `size` bytes as they are, without a line end and without reading
  // (the data of a file after the module's "CONNECT"). False when the port
  // is not open or the write was short or failed.
  bool write_bytes(const char *bytes, std::size_t size) {
    return is_open() && write_at_bytes(fd_, bytes, size) == 0;
  }

  // Closes the port and opens it again while the lock stays held.
  bool reopen(PortNotice notice = PortNotice::standard);

 private:
  void run(const char *command, bool line_end, const Read &how, char *buffer, int size,
           Exchange &out);
  void read_into(const Read &how, std::string_view echo, char *buffer, int size, Exchange &out);
  // Makes the module echo and waits until it has answered whatever it
  // still owed. False when it did not answer.
  bool make_module_echo();
  // Drops what came before the echo of `command` (earlier answers, the
  // answer to ATE1) and reads on for the reply itself.
  void step_over_late_answers(const Read &how, std::string_view command, char *buffer, int size,
                              Exchange &out);
  // Whether the module's last reply settled what was written: the lock's
  // exchange mark says so to the next holder.
  void note(const Exchange &reply);

  // Holds, besides the lock, whether something written has not had its
  // final result code (the module may still answer it): taken over from an
  // earlier holder through the lock's mark, left to the next the same way.
  ModemLock lock_;
  int fd_ = -1;
  bool echoed_by_us_ = false;  // ATE1 was sent to a module that did not echo
};

// Runs one standard transaction. The reply is returned after the port has
// been closed and the lock released.
template <int N>
Reply<N> transact(const char *command, const Read &how, PortNotice notice = PortNotice::standard) {
  Session session(notice);
  return session.exchange<N>(command, how);
}

// The same into a caller's buffer of `size` bytes.
inline Exchange transact(const char *command, const Read &how, PortNotice notice, char *buffer,
                         int size) {
  Session session(notice);
  return session.exchange(command, how, buffer, size);
}

}  // namespace quorvel
