// What the frame and the transport cost on top of the bare exchange.
//
// All benchmarks talk to an instantly answering simulator on a pseudo-
// terminal. The floors open and configure the port, write "AT", read until
// "OK" and close the port by hand: one reads whatever the port holds at
// once, the other one byte at a time, as the line reader must (a chunk of
// the reply ends exactly after its second line feed).
// quorvel_getStatusAT_wRetry does the same exchange through the wrapper, the
// table, the modem lock, the session and the line reader. The ratios to both
// floors are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/test_seam.h"
#include "modemsim/modemsim.hpp"
#include "quorvel.h"

namespace {

std::string g_port;

int open_configured() {
  const int fd = open(g_port.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd == -1) return -1;
  fcntl(fd, F_SETFL, 0);
  termios settings{};
  settings.c_cflag = CS8 | CREAD | CLOCAL;
  settings.c_iflag = ICRNL;
  settings.c_cc[VTIME] = 5;
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  tcsetattr(fd, TCSANOW, &settings);
  tcflush(fd, TCIFLUSH);
  return fd;
}

// Reads at most `chunk` bytes per read until the reply holds "OK\n".
int exchange_by_hand(std::size_t chunk) {
  const int fd = open_configured();
  if (fd == -1) return -1;
  int result = -1;
  if (write(fd, "AT\r\n", 4) == 4) {
    char reply[50] = {};
    std::size_t length = 0;
    while (length < sizeof reply - 1) {
      // Blocks until data comes, or gives nothing after 0.5 s (VTIME).
      const ssize_t got = read(fd, reply + length, std::min(chunk, sizeof reply - 1 - length));
      if (got <= 0) break;
      length += static_cast<std::size_t>(got);
      if (std::strstr(reply, "OK\n") != nullptr) {
        result = 0;
        break;
      }
    }
  }
  close(fd);
  return result;
}

void Floor(benchmark::State &state) {
  for (auto _ : state) {
    if (exchange_by_hand(64) != 0) state.SkipWithError("no OK");
  }
}
BENCHMARK(Floor)->UseRealTime();

void FloorByteReads(benchmark::State &state) {
  for (auto _ : state) {
    if (exchange_by_hand(1) != 0) state.SkipWithError("no OK");
  }
}
BENCHMARK(FloorByteReads)->UseRealTime();

void GetStatusAT(benchmark::State &state) {
  int status = 0;
  for (auto _ : state) {
    if (quorvel_getStatusAT_wRetry(&status, 0) != 0 || status != 1) state.SkipWithError("no OK");
  }
}
BENCHMARK(GetStatusAT)->UseRealTime();

// Keeps each benchmark's time per iteration (the mean, with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (mean || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  double time(const std::string &name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  char dir[] = "/tmp/quorvel-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  g_port = std::string(dir) + "/ttyUSB2";
  const std::string lock = std::string(dir) + "/lock";
  std::ofstream(lock).put('\n');
  quorvel_test_configure(g_port.c_str(), lock.c_str(), 213);

  int status = 1;
  {
    modemsim::Simulator simulator(g_port);
    std::fflush(stdout);
    quorVel_init();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.time("Floor");
    const double byte_floor = reporter.time("FloorByteReads");
    const double library = reporter.time("GetStatusAT");
    if (floor > 0 && byte_floor > 0 && library > 0) {
      std::printf("\ngetStatusAT / floor            = %.2f\n", library / floor);
      std::printf("getStatusAT / floor, byte reads = %.2f\n", library / byte_floor);
      status = 0;
    }
  }
  const int id = semget(ftok(lock.c_str(), 213), 1, 0);
  if (id != -1) semctl(id, 0, IPC_RMID);
  std::remove(lock.c_str());
  rmdir(dir);
  return status;
}
