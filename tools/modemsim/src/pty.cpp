#include "pty.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace modemsim::detail {
namespace {

bool is_symlink(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string read_link(const std::string &path) {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
  return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
}

// The process id in a lock file, for the message that refuses a second
// simulator; 0 when it cannot be read.
long claimant(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

Fd &Fd::operator=(Fd &&other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  return std::exchange(fd_, -1);
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void fail(const std::string &what) {
  throw std::runtime_error("modemsim: " + what + ": " + std::strerror(errno));
}

void make_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) fail("fcntl");
}

WakePipe::WakePipe() {
  int fds[2];
  if (::pipe(fds) < 0) fail("pipe");
  read_ = Fd(fds[0]);
  write_ = Fd(fds[1]);
  make_nonblocking(read_.get());
  make_nonblocking(write_.get());
}

void WakePipe::wake() const {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(write_.get(), &byte, 1);
}

void WakePipe::drain() const {
  char drained[64];
  while (::read(read_.get(), drained, sizeof drained) > 0) {
  }
}

Pty::Pty() {
  master_ = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master_.get() < 0) fail("posix_openpt");
  if (::grantpt(master_.get()) < 0) fail("grantpt");
  if (::unlockpt(master_.get()) < 0) fail("unlockpt");
  std::array<char, 256> name{};
  if (const int rc = ::ptsname_r(master_.get(), name.data(), name.size()); rc != 0) {
    errno = rc;
    fail("ptsname_r");
  }
  slave_ = name.data();

  own_slave_ = Fd(::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (own_slave_.get() < 0) fail("open " + slave_);
  termios tio{};
  if (::tcgetattr(own_slave_.get(), &tio) < 0) fail("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(own_slave_.get(), TCSANOW, &tio) < 0) fail("tcsetattr");

  int one = 1;
  if (::ioctl(master_.get(), TIOCPKT, &one) < 0) fail("ioctl TIOCPKT");
  make_nonblocking(master_.get());
}

std::size_t Pty::unread() const {
  int queued = 0;
  if (::ioctl(own_slave_.get(), FIONREAD, &queued) < 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

LinkClaim::LinkClaim(std::string link) : link_(std::move(link)), lock_path_(link_ + ".lock") {
  // The link's directory is made when it is missing (/tmp/quorvel/ttyUSB2).
  const std::filesystem::path parent = std::filesystem::path(link_).parent_path();
  std::error_code made;
  if (!parent.empty()) std::filesystem::create_directories(parent, made);
  if (made) {
    errno = made.value();
    fail("mkdir " + parent.string());
  }

  // A lock file that its last holder removed between our open and our
  // flock is no claim: open it again until the locked file is the one at
  // the path.
  for (;;) {
    lock_ = Fd(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock_.get() < 0) fail("open " + lock_path_);
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) < 0) {
      if (errno != EWOULDBLOCK) fail("flock " + lock_path_);
      const long pid = claimant(lock_.get());
      throw std::runtime_error("modemsim: " + link_ + " is already served by another simulator" +
                               (pid > 0 ? " (process " + std::to_string(pid) + ")" : ""));
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(lock_.get(), &held) == 0 && ::stat(lock_path_.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      break;
    }
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock_.get(), 0) < 0 ||
      ::pwrite(lock_.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    fail("write " + lock_path_);
  }
}

LinkClaim::~LinkClaim() {
  withdraw();
  // Unlinked while still locked: a claimant that opened the old file finds
  // it gone from the path and opens a new one.
  ::unlink(lock_path_.c_str());
}

void LinkClaim::publish(const std::string &slave) {
  if (is_symlink(link_) && ::unlink(link_.c_str()) < 0) fail("unlink " + link_);
  if (::symlink(slave.c_str(), link_.c_str()) < 0) fail("symlink " + link_);
  published_ = slave;
}

void LinkClaim::withdraw() {
  // Leave a link alone that someone else has pointed elsewhere meanwhile.
  if (!published_.empty() && is_symlink(link_) && read_link(link_) == published_) {
    ::unlink(link_.c_str());
  }
  published_.clear();
}

}  // namespace modemsim::detail
