// What the simulator's tests share: a temporary directory, the library's
// end of the AT port played by hand (raw 8N1 with ICRNL, so every CR the
// module sends is read as LF), a fixture with a simulator of its own, the
// tables of commands and their answers, and the modemsim program started
// as a child process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "modemsim/modemsim.hpp"

extern char **environ;

namespace modemsim::testing {

using namespace std::chrono_literals;

inline constexpr milliseconds kPatience = 3s;  // only reached when a test fails

// What the host reads for bytes the module sends: ICRNL turns CR into LF.
inline std::string host_view(std::string bytes) {
  std::replace(bytes.begin(), bytes.end(), '\r', '\n');
  return bytes;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "modemsim.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::string path(const std::string &name) const { return (path_ / name).string(); }

  std::string write(const std::string &name, const std::string &content) const {
    const std::string file = path(name);
    std::ofstream(file) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// The library's end of the AT port.
class HostPort {
 public:
  explicit HostPort(const std::string &path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("open " + path);
    ::fcntl(fd_, F_SETFL, 0);
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    tio.c_iflag |= ICRNL;
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd_, TCSANOW, &tio);
    ::tcflush(fd_, TCIFLUSH);
  }
  ~HostPort() { close(); }
  HostPort(const HostPort &) = delete;
  HostPort &operator=(const HostPort &) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void write(std::string_view bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `pattern` has arrived; returns what came up to and including
  // it (or everything read when it did not come in time).
  std::string read_until(std::string_view pattern, milliseconds timeout = kPatience) {
    return read_while([&] { return pending_.find(pattern); }, pattern.size(), timeout);
  }

  // Reads until one final result code (or the text prompt) has arrived.
  std::string read_answer(milliseconds timeout = kPatience) {
    return read_while([&] { return final_end(); }, 0, timeout);
  }

  // Everything that arrives within `window`.
  std::string read_for(milliseconds window) {
    const auto deadline = Clock::now() + window;
    while (fill(deadline)) {
    }
    return std::exchange(pending_, {});
  }

 private:
  // `find` gives the position of the wanted text in pending_ (npos: not yet);
  // `extra` is added to it to get the end of what is returned.
  std::string read_while(const std::function<std::size_t()> &find, std::size_t extra,
                         milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const std::size_t at = find();
      if (at != std::string::npos) {
        std::string out = pending_.substr(0, at + extra);
        pending_.erase(0, at + extra);
        return out;
      }
      if (!fill(deadline)) return std::exchange(pending_, {});
    }
  }

  // End of the first final result code in pending_, or npos.
  std::size_t final_end() const {
    std::size_t best = std::string::npos;
    auto consider = [&](std::size_t end) { best = std::min(best, end); };
    for (std::string_view code : {"\nOK\n\n", "\nERROR\n\n", "\n> "}) {
      if (auto at = pending_.find(code); at != std::string::npos) consider(at + code.size());
    }
    for (std::string_view code : {"\n+CME ERROR: ", "\n+CMS ERROR: "}) {
      if (auto at = pending_.find(code); at != std::string::npos) {
        if (auto end = pending_.find("\n\n", at + 1); end != std::string::npos) {
          consider(end + 2);
        }
      }
    }
    return best;
  }

  // Waits for input until the deadline; false when none came.
  bool fill(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
};

class SimulatorTest : public ::testing::Test {
 protected:
  // Sends one command as the library does and returns what the host reads
  // up to the final result code.
  std::string ask(HostPort &port, std::string_view command) {
    port.write(std::string(command) + "\r\n");
    return port.read_answer();
  }

  TempDir dir_;
  Simulator sim_{dir_.path("ttyAT")};
};

// ------------------------------------------------ commands and answers --

inline constexpr const char *kOk = "\r\nOK\r\n";
inline const auto no_sim = [](Model &m) { m.sim_inserted = false; };

// A command written with CR LF and what the host reads back.
struct Exchange {
  const char *command;
  const char *reply;  // as the module sends it
};

// One command against a model set up for it, and the module's answer.
struct AnswerCase {
  const char *name;
  std::function<void(Model &)> setup;
  const char *command;
  std::string reply;  // as the module sends it
};
inline void PrintTo(const AnswerCase &c, std::ostream *out) {
  *out << c.name;
}

// A table of AnswerCase: each command is asked with the echo off, on a
// model set up as the case says.
class Answers : public SimulatorTest, public ::testing::WithParamInterface<AnswerCase> {
 protected:
  void expect_the_answer() {
    const AnswerCase &c = GetParam();
    if (c.setup) {
      // What the set-up changes is no news to the host: the module tells
      // it on its UART, and the port keeps its routing afterwards.
      std::string routing;
      sim_.model([&](Model &m) {
        routing = m.urc_port;
        m.urc_port = "uart1";
        c.setup(m);
        if (m.urc_port != "uart1") routing = m.urc_port;
      });
      sim_.model([&](Model &m) { m.urc_port = routing; });
    }
    sim_.set_echo(false);
    HostPort port(sim_.link());
    EXPECT_EQ(ask(port, c.command), host_view(c.reply));
  }
};

// ------------------------------------------------------------- the rest --

inline bool exists(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Waits until a rebooting module's link has gone and is back.
inline bool reboots(const std::string &link) {
  const auto deadline = Clock::now() + kPatience;
  for (const bool there : {false, true}) {
    while (exists(link) != there) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  return true;
}

// The modemsim program, started with its standard streams on pipes of the
// test's own.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

inline Child spawn_program(const std::vector<std::string> &args) {
  int in[2];
  int out[2];
  int err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> all{MODEMSIM_COMMAND};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Child child;
  const int rc = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn");
  child.in = in[1];
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Reads from `fd` until `stop` is found or the stream ends.
inline std::string read_stream(int fd, std::string_view stop = {},
                               milliseconds patience = kPatience) {
  std::string text;
  const auto deadline = Clock::now() + patience;
  while (stop.empty() || text.find(stop) == std::string::npos) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    pollfd pfd{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

inline int wait_exit(const Child &child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (child.in >= 0) ::close(child.in);
  ::close(child.out);
  ::close(child.err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace modemsim::testing
