// modemsim: serves a simulated module on a pseudo-terminal until interrupted,
// for running the library or the demo without hardware; or, as a tee,
// records the traffic between a program and a real module.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/modemsim.hpp"

namespace {

constexpr int kUsage = 2;
constexpr std::size_t kControlLineLimit = 4096;
constexpr int kTickMs = 50;

void usage(const char *program) {
  std::fprintf(
      stderr,
      "usage: %s --link PATH [--scenario FILE]... [--quirk NAME[=VALUE]]...\n"
      "          [--control SOCKET|-] [--strict] [--no-echo] [--echo-per-character] [--verbose]\n"
      "       %s --tee DEVICE --link PATH --record FILE\n",
      program, program);
}

// Control bytes (an SMS text's Ctrl-Z) are shown as ^Z.
std::string printable(std::string_view command) {
  std::string out;
  for (const char c : command) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

std::string slave_of(const std::string &link) {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
  return n < 0 ? std::string("?") : std::string(buf.data(), static_cast<std::size_t>(n));
}

struct Options {
  std::string link;
  std::vector<std::string> scenarios;
  std::vector<std::string> quirks;
  std::string control;
  std::string tee;
  std::string record;
  bool echo = true;
  bool echo_per_character = false;
  bool verbose = false;
  bool strict = false;  // a command the scenarios do not answer gets ERROR
};

std::optional<Options> parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--link" && has_value) {
      o.link = argv[++i];
    } else if (arg == "--scenario" && has_value) {
      o.scenarios.emplace_back(argv[++i]);
    } else if (arg == "--quirk" && has_value) {
      o.quirks.emplace_back(argv[++i]);
    } else if (arg == "--control" && has_value) {
      o.control = argv[++i];
    } else if (arg == "--tee" && has_value) {
      o.tee = argv[++i];
    } else if (arg == "--record" && has_value) {
      o.record = argv[++i];
    } else if (arg == "--no-echo") {
      o.echo = false;
    } else if (arg == "--echo-per-character") {
      o.echo_per_character = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--strict") {
      o.strict = true;
    } else {
      return std::nullopt;
    }
  }
  if (o.link.empty() || o.tee.empty() != o.record.empty()) return std::nullopt;
  const bool simulating = !o.scenarios.empty() || !o.quirks.empty() || !o.control.empty() ||
                          !o.echo || o.echo_per_character || o.verbose || o.strict;
  if (!o.tee.empty() && simulating) return std::nullopt;
  return o;
}

// The stop signals, taken through a descriptor. They are blocked before the
// simulator's thread starts, so that it inherits the mask.
int stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a control client that went away
  return signalfd(-1, &stop, SFD_CLOEXEC);
}

// A stream of control lines and where their responses go.
struct ControlStream {
  int in = -1;
  int out = -1;
  std::string pending{};
  bool overlong = false;  // the line being read is too long; skip to its end
};

// The control channel's Unix socket: one stream per connected client.
class ControlSocket {
 public:
  explicit ControlSocket(std::string path) : path_(std::move(path)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.size() >= sizeof addr.sun_path) throw std::runtime_error(path_ + ": path too long");
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // A socket left behind by a simulator that died is taken over; a live
    // one, or anything else at the path, is not.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) throw std::runtime_error(path_ + " exists and is no socket");
      const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool live =
          ::connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
      ::close(probe);
      if (live) throw std::runtime_error(path_ + " is in use by another simulator");
      ::unlink(path_.c_str());
    }
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) < 0 ||
        ::listen(fd_, 4) < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd_);
      throw std::runtime_error(path_ + ": " + why);
    }
    bound_ = true;
  }
  ~ControlSocket() {
    if (fd_ >= 0) ::close(fd_);
    if (bound_) ::unlink(path_.c_str());
  }
  ControlSocket(const ControlSocket &) = delete;
  ControlSocket &operator=(const ControlSocket &) = delete;
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

// Sends all of `text` to a control stream (a socket, or standard output);
// false when it is gone.
bool send_all(int out, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t w = ::send(out, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = ::write(out, text.data() + done, text.size() - done);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Reads what a stream has; runs every complete line (and, at the stream's
// end, a last line without its line feed). False at its end.
bool serve(ControlStream &stream, modemsim::Simulator &sim) {
  char buf[1024];
  ssize_t n = ::read(stream.in, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  const bool ended = n <= 0;
  if (ended) {
    if (stream.pending.empty()) return false;
    buf[0] = '\n';
    n = 1;
  }
  for (ssize_t i = 0; i < n; ++i) {
    const char c = buf[i];
    if (c != '\n') {
      if (stream.pending.size() < kControlLineLimit) {
        stream.pending += c;
      } else {
        stream.overlong = true;
      }
      continue;
    }
    std::string response = stream.overlong ? "error: line too long\n" : sim.control(stream.pending);
    stream.pending.clear();
    stream.overlong = false;
    if (!send_all(stream.out, response)) return false;
  }
  return !ended;
}

int simulate(const Options &o, int signals) {
  modemsim::Simulator sim(o.link);
  for (const std::string &scenario : o.scenarios) {
    std::string error;
    if (!sim.load_scenario(scenario, error)) {
      std::fprintf(stderr, "modemsim: %s: %s\n", scenario.c_str(), error.c_str());
      return 1;
    }
  }
  modemsim::Quirks quirks = sim.quirks();
  for (const std::string &quirk : o.quirks) {
    const auto eq = quirk.find('=');
    const std::string error = modemsim::add_quirk(
        quirks, quirk.substr(0, eq), eq == std::string::npos ? "" : quirk.substr(eq + 1));
    if (!error.empty()) {
      std::fprintf(stderr, "modemsim: --quirk %s: %s\n", quirk.c_str(), error.c_str());
      return kUsage;
    }
  }
  sim.set_quirks(quirks);
  if (!o.echo) sim.set_echo(false);
  sim.set_echo_per_character(o.echo_per_character);
  sim.set_strict(o.strict);

  std::unique_ptr<ControlSocket> socket;
  std::vector<ControlStream> streams;
  if (o.control == "-") {
    streams.push_back(ControlStream{0, 1});
  } else if (!o.control.empty()) {
    socket = std::make_unique<ControlSocket>(o.control);
  }

  std::printf("modemsim: serving %s at %s\n", slave_of(o.link).c_str(), o.link.c_str());
  std::fflush(stdout);

  std::size_t shown = 0;
  std::size_t reported = 0;  // commands not in the recording, told so far
  for (;;) {
    std::vector<pollfd> fds{{signals, POLLIN, 0}};
    if (socket) fds.push_back({socket->fd(), POLLIN, 0});
    for (const ControlStream &s : streams)
      fds.push_back({s.in, POLLIN, 0});
    ::poll(fds.data(), fds.size(), kTickMs);

    if (o.verbose) {
      const auto records = sim.records();
      for (; shown < records.size(); ++shown) {
        std::fprintf(stderr, "> %s\n", printable(records[shown].command).c_str());
      }
    }
    if (o.strict) {
      const auto unrecorded = sim.unrecorded();
      for (; reported < unrecorded.size(); ++reported) {
        const std::string command = printable(unrecorded[reported]);
        std::fprintf(stderr, "modemsim: not in the recording, answered ERROR: %s\n",
                     command.c_str());
        for (const ControlStream &s : streams)
          send_all(s.out, "unrecorded: " + command + "\n");
      }
    }
    if ((fds[0].revents & POLLIN) != 0) break;
    std::size_t at = 1;
    if (socket) {
      if ((fds[at].revents & POLLIN) != 0) {
        const int client = ::accept4(socket->fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) streams.push_back(ControlStream{client, client});
      }
      ++at;
    }
    // Streams accepted just now are polled from the next round on.
    const std::size_t polled = fds.size() - at;
    for (std::size_t i = 0, s = 0; i < polled; ++i) {
      if ((fds[at + i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !serve(streams[s], sim)) {
        if (streams[s].in != 0) ::close(streams[s].in);
        streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(s));
        continue;
      }
      ++s;
    }
  }
  for (const ControlStream &s : streams) {
    if (s.in != 0) ::close(s.in);
  }
  return 0;
}

int record(const Options &o, int signals) {
  modemsim::Tee tee(o.tee, o.link, o.record);
  std::printf("modemsim: recording %s at %s into %s\n", o.tee.c_str(), o.link.c_str(),
              o.record.c_str());
  std::fflush(stdout);
  pollfd stop{signals, POLLIN, 0};
  while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    usage(argv[0]);
    return kUsage;
  }
  const int signals = stop_signals();
  if (signals < 0) {
    std::perror("modemsim: signalfd");
    return 1;
  }
  try {
    return options->tee.empty() ? simulate(*options, signals) : record(*options, signals);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
