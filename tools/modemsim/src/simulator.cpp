// The simulator's port side: a pseudo-terminal whose master end plays the
// module, served by one background thread.
//
// The master runs in packet mode, so every read starts with a status byte:
// 0 for data, or flag bits on their own. The host's tcflush(TCIFLUSH) after
// opening the port shows up as TIOCPKT_FLUSHREAD, which is how openings of
// the port are counted. The simulator keeps a slave descriptor of its own
// open so that the master does not hang up between two openings by the host.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "default_model.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim {
namespace {

constexpr char kCtrlZ = 26;   // ends the text of a message
constexpr char kEscape = 27;  // abandons the text of a message
constexpr milliseconds kPollInterval{5};

[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error("modemsim: " + what + ": " + std::strerror(errno));
}

// Closes a descriptor when it goes out of scope (for the constructor's
// error paths).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd &operator=(Fd &&other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void set_flags(int fd, int add) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | add) < 0) fail("fcntl");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) fail("fcntl");
}

// The watched lock is a System V semaphore set whose first semaphore is 0
// while some process holds the modem.
bool lock_taken(key_t key) {
  const int id = ::semget(key, 1, 0);
  if (id < 0) return false;
  return ::semctl(id, 0, GETVAL) == 0;
}

bool is_symlink(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string read_link(const std::string &path) {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
  return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

struct Simulator::Impl {
  struct Override {
    std::string text;
    bool prefix = false;
    bool once = false;
    Handler handler;
  };

  std::string link;
  std::string slave;
  Fd master;
  Fd own_slave;  // keeps the master from hanging up while the host is away
  Fd wake_read, wake_write;
  std::thread thread;

  mutable std::mutex mu;
  mutable std::condition_variable recorded;
  bool stopping = false;

  Model model;
  detail::Interpreter interp;
  bool echo_line_feed = true;
  milliseconds latency{0};
  std::optional<key_t> lock_key;
  std::vector<Override> overrides;  // oldest first
  std::vector<Record> records;
  std::string raw_input;  // everything the host wrote, as it came
  int openings = 0;

  // Input parsing.
  std::string input;
  bool after_cr = false;
  bool text_phase = false;
  std::size_t data_remaining = 0;   // bytes still due in a data phase
  Reply::DataHandler data_handler;  // answers the data once it is all in

  // Output due at a time; equal times keep their order.
  struct Output {
    std::string bytes;
    bool hang_up = false;
  };
  std::multimap<Clock::time_point, Output> schedule;
  bool hang_up_due = false;  // hang up once `outgoing` has been written
  bool hung_up = false;      // the master is closed: nothing is served any more

  // Output taken from the schedule, not yet accepted by the pty (I/O thread
  // only).
  std::string outgoing;

  explicit Impl(std::string link_path);
  ~Impl();

  void wake() const {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write.get(), &byte, 1);
  }

  void run();
  void read_master();
  void take_due(Clock::time_point now);
  void write_outgoing();

  // The rest runs with `mu` held.
  void feed(const char *data, std::size_t size);
  void complete(std::string command, bool text);
  void complete_data();
  // Queues `reply` from `start` on and enters the phase it opens; returns
  // when its last step is due.
  Clock::time_point respond(const Reply &reply, Clock::time_point start);
  Reply answer(const std::string &command, bool text);
  void queue(Clock::time_point at, std::string bytes, bool hang_up = false) {
    schedule.emplace(at, Output{std::move(bytes), hang_up});
  }
  void add_override(std::string text, bool prefix, bool once, Handler handler);
};

Simulator::Impl::Impl(std::string link_path) : link(std::move(link_path)) {
  master = Fd(::posix_openpt(O_RDWR | O_NOCTTY));
  if (master.get() < 0) fail("posix_openpt");
  if (::grantpt(master.get()) < 0) fail("grantpt");
  if (::unlockpt(master.get()) < 0) fail("unlockpt");
  std::array<char, 256> name{};
  if (const int rc = ::ptsname_r(master.get(), name.data(), name.size()); rc != 0) {
    errno = rc;
    fail("ptsname_r");
  }
  slave = name.data();

  own_slave = Fd(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (own_slave.get() < 0) fail("open " + slave);
  termios tio{};
  if (::tcgetattr(own_slave.get(), &tio) < 0) fail("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(own_slave.get(), TCSANOW, &tio) < 0) fail("tcsetattr");

  int one = 1;
  if (::ioctl(master.get(), TIOCPKT, &one) < 0) fail("ioctl TIOCPKT");
  set_flags(master.get(), O_NONBLOCK);

  int pipe_fds[2];
  if (::pipe(pipe_fds) < 0) fail("pipe");
  wake_read = Fd(pipe_fds[0]);
  wake_write = Fd(pipe_fds[1]);
  set_flags(wake_read.get(), O_NONBLOCK);
  set_flags(wake_write.get(), O_NONBLOCK);

  // The link's directory is made when it is missing (/tmp/quorvel/ttyUSB2).
  const std::filesystem::path parent = std::filesystem::path(link).parent_path();
  std::error_code made;
  if (!parent.empty()) std::filesystem::create_directories(parent, made);
  if (made) {
    errno = made.value();
    fail("mkdir " + parent.string());
  }
  if (is_symlink(link) && ::unlink(link.c_str()) < 0) fail("unlink " + link);
  if (::symlink(slave.c_str(), link.c_str()) < 0) fail("symlink " + link);

  try {
    thread = std::thread([this] { run(); });
  } catch (...) {
    ::unlink(link.c_str());
    throw;
  }
}

Simulator::Impl::~Impl() {
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = true;
  }
  wake();
  if (thread.joinable()) thread.join();
  // Leave a link alone that someone else has pointed elsewhere meanwhile.
  if (is_symlink(link) && read_link(link) == slave) ::unlink(link.c_str());
}

void Simulator::Impl::run() {
  for (;;) {
    int timeout_ms = static_cast<int>(kPollInterval.count());
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      const Clock::time_point now = Clock::now();
      take_due(now);
      if (!schedule.empty()) {
        const auto until = std::chrono::ceil<milliseconds>(schedule.begin()->first - now);
        timeout_ms = static_cast<int>(std::clamp<long long>(until.count(), 0, timeout_ms));
      }
    }
    if (!outgoing.empty()) timeout_ms = std::min(timeout_ms, 1);

    // A negative descriptor is skipped by poll: after a hang-up only the
    // wake-up pipe is watched.
    pollfd fds[2] = {{hung_up ? -1 : master.get(), static_cast<short>(POLLIN | POLLPRI), 0},
                     {wake_read.get(), POLLIN, 0}};
    if (!outgoing.empty()) fds[0].events |= POLLOUT;
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(wake_read.get(), drain, sizeof drain) > 0) {
      }
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) != 0) {
      read_master();
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      take_due(Clock::now());
    }
    write_outgoing();
  }
}

void Simulator::Impl::read_master() {
  char buf[4096];
  const ssize_t n = ::read(master.get(), buf, sizeof buf);
  if (n < 0) {
    // EAGAIN/EINTR: nothing after all. EIO: no slave is open; should not
    // happen while our own slave is open, but do not spin on it.
    if (errno == EIO) std::this_thread::sleep_for(kPollInterval);
    return;
  }
  if (n == 0) {
    std::this_thread::sleep_for(kPollInterval);
    return;
  }
  std::lock_guard<std::mutex> lock(mu);
  if (buf[0] != TIOCPKT_DATA) {
    if ((buf[0] & TIOCPKT_FLUSHREAD) != 0) ++openings;
    return;
  }
  feed(buf + 1, static_cast<std::size_t>(n - 1));
}

void Simulator::Impl::take_due(Clock::time_point now) {
  while (!hang_up_due && !schedule.empty() && schedule.begin()->first <= now) {
    outgoing += schedule.begin()->second.bytes;
    hang_up_due = schedule.begin()->second.hang_up;
    schedule.erase(schedule.begin());
  }
}

void Simulator::Impl::write_outgoing() {
  while (!outgoing.empty() && !hung_up) {
    const ssize_t n = ::write(master.get(), outgoing.data(), outgoing.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: the host's input queue is full; retry later
    }
    outgoing.erase(0, static_cast<std::size_t>(n));
  }
  if (hang_up_due && outgoing.empty() && !hung_up) {
    // Both ends of our own go: the host's descriptor is hung up.
    std::lock_guard<std::mutex> lock(mu);
    master.reset();
    own_slave.reset();
    hung_up = true;
  }
}

void Simulator::Impl::feed(const char *data, std::size_t size) {
  raw_input.append(data, size);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    // The host ends a command with CR LF; the LF belongs to no command, nor
    // to the text that follows an AT+CMGS line.
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = false;
    if (data_remaining > 0) {
      input += c;
      if (--data_remaining == 0) complete_data();
    } else if (text_phase) {
      if (c == kCtrlZ) {
        text_phase = false;
        complete(std::exchange(input, {}) + kCtrlZ, true);
      } else if (c == kEscape) {
        // The text is dropped without an answer; the record still shows it.
        text_phase = false;
        records.push_back(Record{std::exchange(input, {}) + kEscape, openings,
                                 lock_key && lock_taken(*lock_key), Clock::now()});
        recorded.notify_all();
      } else {
        input += c;
      }
    } else if (c == '\r') {
      after_cr = true;
      if (!input.empty()) complete(std::exchange(input, {}), false);
    } else {
      input += c;
    }
  }
}

void Simulator::Impl::complete(std::string command, bool text) {
  const Clock::time_point now = Clock::now();
  records.push_back(Record{command, openings, lock_key && lock_taken(*lock_key), now});
  recorded.notify_all();

  const bool echo_was_on = interp.echo;  // ATE0 is still echoed, ATE1 is not
  Reply reply = answer(command, text);

  if (reply.echo() && echo_was_on) {
    if (text) {
      queue(now, command.substr(0, command.size() - 1));
    } else {
      queue(now, command + (echo_line_feed ? "\r\n" : "\r"));
    }
  }
  respond(reply, now + latency);
}

void Simulator::Impl::complete_data() {
  const Clock::time_point now = Clock::now();
  std::string data = std::exchange(input, {});
  records.push_back(Record{data, openings, lock_key && lock_taken(*lock_key), now});
  recorded.notify_all();
  const Reply::DataHandler handler = std::exchange(data_handler, {});
  Reply reply;
  try {
    reply = handler(data, model);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "modemsim: handler for the data failed: %s\n", e.what());
    reply = Reply().error();
  }
  respond(reply, now + latency);
}

Clock::time_point Simulator::Impl::respond(const Reply &reply, Clock::time_point start) {
  if (reply.opens_text_phase()) {
    text_phase = true;
    input.clear();
  }
  Clock::time_point at = start;
  for (const Reply::Step &step : reply.steps()) {
    at += step.delay;
    queue(at, step.bytes, step.hang_up);
  }
  if (reply.opens_data_phase()) {
    input.clear();
    if (reply.data_bytes() == 0) return respond(reply.data_handler()({}, model), at);
    data_remaining = reply.data_bytes();
    data_handler = reply.data_handler();
  }
  return at;
}

Reply Simulator::Impl::answer(const std::string &command, bool text) {
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
    const bool match =
        it->prefix ? std::string_view(command).starts_with(it->text) : command == it->text;
    if (!match) continue;
    Handler handler = it->handler;
    if (it->once) overrides.erase(std::next(it).base());
    try {
      return handler(command, model);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "modemsim: handler for %s failed: %s\n", command.c_str(), e.what());
      return Reply().error();
    }
  }
  return detail::default_answer(command, text, model, interp);
}

void Simulator::Impl::add_override(std::string text, bool prefix, bool once, Handler handler) {
  std::lock_guard<std::mutex> lock(mu);
  overrides.push_back(Override{std::move(text), prefix, once, std::move(handler)});
}

// ------------------------------------------------------------ Simulator --

namespace {
Handler fixed(Reply reply) {
  return [reply = std::move(reply)](const std::string &, Model &) { return reply; };
}
}  // namespace

Simulator::Simulator(std::string link_path) : impl_(std::make_unique<Impl>(std::move(link_path))) {}

Simulator::~Simulator() = default;

const std::string &Simulator::link() const {
  return impl_->link;
}

void Simulator::on(std::string command, Reply reply) {
  impl_->add_override(std::move(command), false, false, fixed(std::move(reply)));
}

void Simulator::on(std::string command, Handler handler) {
  impl_->add_override(std::move(command), false, false, std::move(handler));
}

void Simulator::on_prefix(std::string prefix, Reply reply) {
  impl_->add_override(std::move(prefix), true, false, fixed(std::move(reply)));
}

void Simulator::on_prefix(std::string prefix, Handler handler) {
  impl_->add_override(std::move(prefix), true, false, std::move(handler));
}

void Simulator::once(std::string command, Reply reply) {
  impl_->add_override(std::move(command), false, true, fixed(std::move(reply)));
}

void Simulator::clear_overrides() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->overrides.clear();
}

void Simulator::model(const std::function<void(Model &)> &change) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  change(impl_->model);
}

Model Simulator::model_snapshot() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->model;
}

void Simulator::set_echo(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->interp.echo = on;
}

void Simulator::set_echo_line_feed(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->echo_line_feed = on;
}

void Simulator::set_latency(milliseconds before_each_reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->latency = before_each_reply;
}

void Simulator::watch_lock(key_t key) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->lock_key = key;
}

void Simulator::send(std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->queue(Clock::now(), std::move(bytes));
  }
  impl_->wake();
}

std::vector<Record> Simulator::records() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->records;
}

std::vector<std::string> Simulator::commands() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  out.reserve(impl_->records.size());
  for (const Record &r : impl_->records)
    out.push_back(r.command);
  return out;
}

std::string Simulator::raw_input() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->raw_input;
}

int Simulator::count(std::string_view command) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(std::count_if(impl_->records.begin(), impl_->records.end(),
                                        [&](const Record &r) { return r.command == command; }));
}

int Simulator::openings() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->openings;
}

void Simulator::clear_records() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->records.clear();
  impl_->raw_input.clear();
}

bool Simulator::wait_for_commands(std::size_t n, milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->records.size() >= n; });
}

}  // namespace modemsim
