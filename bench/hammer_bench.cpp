// Calls per second through the exported functions when one process has the
// module to itself, and when eight share it through the modem lock: the
// hammer's queries, every answer checked, no holder killed. Printed beside
// the operation rows; the eight processes' row over the one's shows what the
// lock costs the port's throughput.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/test_seam.h"
#include "load/hammer.hpp"
#include "modemsim/modemsim.hpp"
#include "quorvel.h"

namespace {

void hammer_row(benchmark::State &state) {
  char pattern[] = "/tmp/quorvel-hammer-XXXXXX";
  const char *made = mkdtemp(pattern);
  if (made == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string dir = made, port = dir + "/ttyUSB2", lock = dir + "/lock";
  std::ofstream(lock).put('\n');
  const key_t key = ftok(lock.c_str(), 213);
  quorvel_test_configure(port.c_str(), lock.c_str(), 213);
  quorvel::load::HammerFigures figures;
  double seconds = 0;
  {
    modemsim::Simulator sim(port);
    quorVel_init();
    quorvel::load::HammerOptions options;
    options.processes = static_cast<int>(state.range(0));
    options.duration = std::chrono::milliseconds(2000);
    options.kill_holders = false;
    options.lock_key = key;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      figures = quorvel::load::hammer(sim.model_snapshot(), options);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(seconds);
    }
  }
  const int id = semget(key, 1, 0);
  if (id != -1) semctl(id, 0, IPC_RMID);
  std::filesystem::remove_all(dir);
  if (figures.wrong != 0) state.SkipWithError(figures.first_wrong.c_str());
  state.counters["calls_per_s"] = static_cast<double>(figures.calls) / seconds;
  state.counters["failed"] = static_cast<double>(figures.failures);
  state.counters["longest_ms"] = figures.longest_call_ms;
}

}  // namespace

BENCHMARK(hammer_row)
    ->ArgName("processes")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
