// modemsim: serves a simulated module on a pseudo-terminal until interrupted,
// for running the library or the demo without hardware.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "modemsim/modemsim.hpp"

namespace {

constexpr int kUsage = 2;

void usage(const char *program) {
  std::fprintf(stderr, "usage: %s --link PATH [--scenario FILE] [--no-echo] [--verbose]\n",
               program);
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

}  // namespace

int main(int argc, char **argv) {
  std::string link;
  std::string scenario;
  bool echo = true;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--link" || arg == "--scenario") && i + 1 < argc) {
      (arg == "--link" ? link : scenario) = argv[++i];
    } else if (arg == "--no-echo") {
      echo = false;
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      usage(argv[0]);
      return kUsage;
    }
  }
  if (link.empty()) {
    usage(argv[0]);
    return kUsage;
  }

  // Block the stop signals before the simulator's thread starts, so that it
  // inherits the mask and the signals are taken only by sigtimedwait below.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    modemsim::Simulator sim(link);
    if (!scenario.empty()) {
      std::string error;
      if (!sim.load_scenario(scenario, error)) {
        std::fprintf(stderr, "modemsim: %s: %s\n", scenario.c_str(), error.c_str());
        return 1;
      }
    }
    sim.set_echo(echo);
    std::printf("modemsim: serving %s at %s\n", slave_of(link).c_str(), link.c_str());
    std::fflush(stdout);

    std::size_t shown = 0;
    const timespec tick{0, 50 * 1000 * 1000};
    for (;;) {
      const int sig = sigtimedwait(&stop, nullptr, &tick);
      if (verbose) {
        const auto records = sim.records();
        for (; shown < records.size(); ++shown) {
          std::fprintf(stderr, "> %s\n", printable(records[shown].command).c_str());
        }
      }
      if (sig == SIGINT || sig == SIGTERM) break;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
