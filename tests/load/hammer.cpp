#include "load/hammer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quorvel.h"

namespace quorvel::load {
namespace {

using Clock = std::chrono::steady_clock;

// What the processes report, in memory they share with the parent. Every
// call is counted as it returns, so that a killed process's calls count too.
struct Shared {
  std::atomic<long> calls{0};
  std::atomic<long> failures{0};
  std::atomic<long> wrong{0};
  std::atomic<long> longest_call_us{0};
  std::atomic<int> finished{0};  // processes that ended their last call
  std::atomic<bool> wrong_told{false};
  char first_wrong[256] = {};
};
static_assert(std::atomic<long>::is_always_lock_free);

// One query and the answer it must give: 0 with the model's value, or -1.
struct Query {
  const char *name;
  // Calls the export once (no retry) and tells whether the value is right;
  // `told` gets the value when it is not.
  int (*call)(const modemsim::Model &model, bool &right, char (&told)[128]);
};

bool same_text(const char *got, const std::string &want, char (&told)[128]) {
  std::snprintf(told, sizeof told, "\"%s\"", got);
  return want == got;
}

const Query kQueries[] = {
    {"IMEI",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       char imei[QUORVEL_IMEI_SIZE] = "";
       const int result = quorvel_getIMEI_wRetry(imei, 0);
       right = same_text(imei, m.imei, told);
       return result;
     }},
    {"serial number",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       char serial[QUORVEL_SERIAL_NUMBER_SIZE] = "";
       const int result = quorvel_getSerialNumber_wRetry(serial, 0);
       right = same_text(serial, m.serial_number, told);
       return result;
     }},
    {"ICCID",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       char iccid[QUORVEL_ICCID_SIZE] = "";
       const int result = quorvel_getICCID_wRetry(iccid, 0);
       right = same_text(iccid, m.iccid, told);
       return result;
     }},
    {"revision",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       char version[QUORVEL_VERSION_SIZE] = "";
       const int result = quorvel_getVersionModule_wRetry(version, 0);
       right = same_text(version, m.revision, told);
       return result;
     }},
    {"home network",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       int mnc = 0, mcc = 0;
       const int result = quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0);
       std::snprintf(told, sizeof told, "mcc %d mnc %d", mcc, mnc);
       right = mcc == std::stoi(m.imsi.substr(0, 3)) && mnc == std::stoi(m.imsi.substr(3, 2));
       return result;
     }},
    {"2G signal",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       int rssi = 0, ber = 0;
       const int result = quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0);
       std::snprintf(told, sizeof told, "rssi %d ber %d", rssi, ber);
       right = rssi == 2 * m.signal_index - 113 && ber == m.bit_error_rate;
       return result;
     }},
    {"temperatures",
     [](const modemsim::Model &m, bool &right, char (&told)[128]) {
       int t1 = 0, t2 = 0, t3 = 0;
       const int result = quorvel_getTemperature_wRetry(&t1, &t2, &t3, 0);
       std::snprintf(told, sizeof told, "%d %d %d", t1, t2, t3);
       right = t1 == m.temperatures[0] && t2 == m.temperatures[1] && t3 == m.temperatures[2];
       return result;
     }},
    {"AT",
     [](const modemsim::Model &, bool &right, char (&told)[128]) {
       int status = 0;
       const int result = quorvel_getStatusAT_wRetry(&status, 0);
       std::snprintf(told, sizeof told, "status %d", status);
       right = status == 1;
       return result;
     }},
};

void note_longest(Shared &shared, long us) {
  long longest = shared.longest_call_us.load();
  while (us > longest && !shared.longest_call_us.compare_exchange_weak(longest, us)) {
  }
}

// One process: calls random queries until `until`, then exits 0.
[[noreturn]] void caller(const modemsim::Model &model, Shared &shared, Clock::time_point until,
                         unsigned seed) {
  // The library's diagnostics ("Erro ao abrir a porta: ...") are not the
  // hammer's output.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kQueries) - 1);
  while (Clock::now() < until) {
    const Query &query = kQueries[pick(random)];
    bool right = false;
    char told[128] = {};
    const auto start = Clock::now();
    const int result = query.call(model, right, told);
    note_longest(
        shared,
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    ++shared.calls;
    if (result != 0) {
      ++shared.failures;
    } else if (!right) {
      ++shared.wrong;
      if (!shared.wrong_told.exchange(true)) {
        std::snprintf(shared.first_wrong, sizeof shared.first_wrong, "%s gave %s", query.name,
                      told);
      }
    }
  }
  std::fflush(stdout);
  ++shared.finished;
  _exit(0);
}

// The process that holds the lock now, or -1: the set's value is 0 (held)
// and the last process that changed it took it.
pid_t lock_holder(key_t key) {
  const int id = semget(key, 1, 0);
  if (id == -1 || semctl(id, 0, GETVAL) != 0) return -1;
  return semctl(id, 0, GETPID);
}

}  // namespace

HammerFigures hammer(const modemsim::Model &model, const HammerOptions &options) {
  void *memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return {};
  Shared &shared = *new (memory) Shared;

  HammerFigures figures;
  const auto until = Clock::now() + options.duration;
  std::mt19937 random(options.seed);
  unsigned seeds = options.seed;
  std::fflush(stdout);  // nothing buffered is written twice by the children
  const auto start_caller = [&]() -> pid_t {
    const unsigned seed = ++seeds * 7919u;
    const pid_t pid = fork();
    if (pid == 0) caller(model, shared, until, seed);
    return pid;
  };
  std::vector<pid_t> callers;
  for (int i = 0; i < options.processes; ++i)
    callers.push_back(start_caller());

  // Kill whoever holds the lock at random moments, and start another
  // process in its place while there is time left.
  std::uniform_int_distribution<int> pause_ms(20, 200);
  while (options.kill_holders && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    const pid_t holder = lock_holder(options.lock_key);
    for (pid_t &pid : callers) {
      if (pid != holder || holder <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ++figures.holders_killed;
      pid = Clock::now() < until ? start_caller() : -1;
    }
  }

  // Every survivor ends its last call and exits; one that has not after
  // long enough is stuck. (How a process exits is not looked at: under
  // memcheck a forked process reports the simulator's thread as lost.)
  const auto patience = until + std::chrono::seconds(20);
  for (const pid_t pid : callers) {
    if (pid <= 0) continue;
    ++figures.survivors;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (Clock::now() > patience) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  figures.calls = shared.calls;
  figures.failures = shared.failures;
  figures.wrong = shared.wrong;
  figures.first_wrong = shared.first_wrong;
  figures.longest_call_ms = shared.longest_call_us / 1000.0;
  figures.survivors_finished = shared.finished;
  shared.~Shared();
  munmap(memory, sizeof(Shared));
  return figures;
}

}  // namespace quorvel::load
