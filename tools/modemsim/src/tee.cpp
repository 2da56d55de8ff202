// The tee: a port of its own for the program, the real module's port on the
// other side, every byte passed on at once and recorded as it passes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "modemsim/modemsim.hpp"
#include "pty.hpp"
#include "recorder.hpp"

namespace modemsim {
namespace {

constexpr milliseconds kReopenInterval{100};     // while the module is away
constexpr std::size_t kHostBacklog = 64 * 1024;  // kept for a host that does not read
// When the module has gone, the program's port stays until the program has
// read what the module said last: at least kSettle, at most kLastWords.
constexpr milliseconds kSettle{50};
constexpr milliseconds kLastWords{500};

// The module's port, raw at 115200 baud, 8N1, no flow control; -1 when it
// cannot be opened. A device that is not a terminal is used as it is.
int open_device(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
  }
  return fd;
}

// Writes as much of `pending` as `fd` takes now.
void write_some(int fd, std::string &pending) {
  while (!pending.empty()) {
    const ssize_t n = ::write(fd, pending.data(), pending.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.erase(0, static_cast<std::size_t>(n));
  }
}

}  // namespace

struct Tee::Impl {
  std::string device;
  detail::LinkClaim claim;
  detail::Fd module;               // the device; closed while the module is away
  std::optional<detail::Pty> pty;  // the program's side; none while the module is away
  detail::WakePipe wake_pipe;
  std::FILE *file = nullptr;
  std::optional<detail::Recorder> recorder;
  std::thread thread;

  mutable std::mutex mu;
  mutable std::condition_variable recorded;
  bool stopping = false;
  std::size_t commands = 0;

  // I/O thread only.
  std::string to_module, to_host;
  std::optional<Clock::time_point> gone_since;

  Impl(std::string device_path, std::string link_path, const std::string &record_path);
  ~Impl();
  void run();
  void from_host();
  void from_module();
  void lose_module(Clock::time_point now);
  void close_host_side(Clock::time_point now);
  void try_module_back(Clock::time_point now);
  void note_commands();
};

Tee::Impl::Impl(std::string device_path, std::string link_path, const std::string &record_path)
    : device(std::move(device_path)), claim(std::move(link_path)) {
  module = detail::Fd(open_device(device));
  if (module.get() < 0) detail::fail("open " + device);
  pty.emplace();
  file = std::fopen(record_path.c_str(), "we");
  if (file == nullptr) detail::fail("open " + record_path);
  recorder.emplace(file, device, Clock::now());
  try {
    claim.publish(pty->slave());
    thread = std::thread([this] { run(); });
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

Tee::Impl::~Impl() {
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = true;
  }
  wake_pipe.wake();
  if (thread.joinable()) thread.join();
  recorder->finish();
  std::fclose(file);
}

void Tee::Impl::note_commands() {
  std::lock_guard<std::mutex> lock(mu);
  commands = recorder->commands();
  recorded.notify_all();
}

void Tee::Impl::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
    }
    if (gone_since) {
      const Clock::time_point now = Clock::now();
      if (pty) {
        close_host_side(now);
      } else {
        try_module_back(now);
      }
    }

    pollfd fds[3] = {
        {pty ? pty->master() : -1, static_cast<short>(POLLIN | POLLPRI), 0},
        {module.get(), POLLIN, 0},
        {wake_pipe.fd(), POLLIN, 0},
    };
    if (!to_host.empty()) fds[0].events |= POLLOUT;
    if (!to_module.empty()) fds[1].events |= POLLOUT;
    const int timeout = !gone_since ? -1 : pty ? 10 : static_cast<int>(kReopenInterval.count());
    if (::poll(fds, 3, timeout) < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(kReopenInterval);
      continue;
    }
    if ((fds[2].revents & POLLIN) != 0) {
      wake_pipe.drain();
    }
    if ((fds[0].revents & (POLLIN | POLLPRI)) != 0) from_host();
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) from_module();
    if (module.get() >= 0) write_some(module.get(), to_module);
    if (pty) write_some(pty->master(), to_host);
  }
}

void Tee::Impl::from_host() {
  char buf[4096];
  const ssize_t n = ::read(pty->master(), buf, sizeof buf);
  if (n <= 0) return;
  if (buf[0] != TIOCPKT_DATA) {
    if ((buf[0] & TIOCPKT_FLUSHREAD) != 0) recorder->opening();
    return;
  }
  const std::string_view bytes(buf + 1, static_cast<std::size_t>(n - 1));
  if (module.get() >= 0) to_module += bytes;  // a module that is away hears nothing
  recorder->from_host(bytes, Clock::now());
  note_commands();
}

void Tee::Impl::from_module() {
  char buf[4096];
  const ssize_t n = ::read(module.get(), buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    lose_module(Clock::now());
    return;
  }
  const std::string_view bytes(buf, static_cast<std::size_t>(n));
  if (to_host.size() < kHostBacklog) to_host += bytes;
  recorder->from_module(bytes, Clock::now());
}

// The module left the bus (it reboots): the program's port goes too, once
// the program has read what came before.
void Tee::Impl::lose_module(Clock::time_point now) {
  module.reset();
  to_module.clear();
  gone_since = now;
  recorder->module_gone(now);
}

void Tee::Impl::close_host_side(Clock::time_point now) {
  const bool read = to_host.empty() && now >= *gone_since + kSettle && pty->unread() == 0;
  if (!read && now < *gone_since + kLastWords) return;
  claim.withdraw();
  pty.reset();
  to_host.clear();
}

void Tee::Impl::try_module_back(Clock::time_point now) {
  if (now - *gone_since < kReopenInterval) return;
  detail::Fd fd(open_device(device));
  if (fd.get() < 0) return;
  try {
    pty.emplace();
    claim.publish(pty->slave());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s (trying again)\n", e.what());
    pty.reset();
    return;
  }
  module = std::move(fd);
  gone_since.reset();
  recorder->module_back(now);
}

Tee::Tee(std::string device, std::string link_path, std::string record_path)
    : impl_(std::make_unique<Impl>(std::move(device), std::move(link_path), record_path)) {}

Tee::~Tee() = default;

const std::string &Tee::link() const {
  return impl_->claim.link();
}

std::size_t Tee::commands() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->commands;
}

bool Tee::wait_for_commands(std::size_t n, milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->commands >= n; });
}

}  // namespace modemsim
