// The port a simulator (or a tee) publishes: a pseudo-terminal whose slave
// side a symlink points at, and the claim on that link.
#pragma once

#include <cstddef>
#include <string>

namespace modemsim::detail {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&other) noexcept : fd_(other.release()) {}
  Fd &operator=(Fd &&other) noexcept;
  int get() const { return fd_; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// Throws std::runtime_error("modemsim: <what>: <strerror(errno)>").
[[noreturn]] void fail(const std::string &what);

// The master side in packet mode and non-blocking, so that every read
// starts with a status byte: 0 for data, or flag bits on their own. The
// host's tcflush(TCIFLUSH) after opening the port shows up as
// TIOCPKT_FLUSHREAD, which is how openings of the port are counted. A slave
// descriptor of its own (raw) stays open so that the master does not hang
// up between two openings by the host.
class Pty {
 public:
  Pty();  // throws std::runtime_error
  int master() const { return master_.get(); }
  const std::string &slave() const { return slave_; }
  // Bytes sent that the host has not read yet. Closing the master throws
  // them away, so a module that leaves the bus waits for them to be read.
  std::size_t unread() const;

 private:
  Fd master_;
  Fd own_slave_;
  std::string slave_;
};

// A link served by one simulator at a time. The claim is an exclusive
// flock() on `link` + ".lock", which holds the claimant's process id; the
// kernel drops it when the process dies, so that a stale link is taken
// over. Two claims in one process exclude each other too.
class LinkClaim {
 public:
  explicit LinkClaim(std::string link);  // throws std::runtime_error
  ~LinkClaim();                          // removes the link (if still ours) and the lock file
  LinkClaim(const LinkClaim &) = delete;
  LinkClaim &operator=(const LinkClaim &) = delete;

  const std::string &link() const { return link_; }
  // Points the link at `slave`, replacing an old symlink.
  void publish(const std::string &slave);
  // Removes the link while it points at what publish() last gave it.
  void withdraw();

 private:
  std::string link_;
  std::string lock_path_;
  std::string published_;
  Fd lock_;
};

// Sets O_NONBLOCK (and FD_CLOEXEC); throws on failure.
void make_nonblocking(int fd);

// A pipe that wakes a thread waiting in poll() on its reading end.
class WakePipe {
 public:
  WakePipe();                             // throws on failure
  int fd() const { return read_.get(); }  // for poll()
  void wake() const;                      // from any thread
  void drain() const;                     // by the woken thread

 private:
  Fd read_, write_;
};

}  // namespace modemsim::detail
