// What the library costs on top of the bare exchange, operation by
// operation.
//
// Every row times one export against an instantly answering simulator on a
// pseudo-terminal, beside its floor: the same commands written by hand on a
// port opened and configured as the library opens it, each reply read until
// its ending, byte by byte where the library's reader must read bytes (a
// chunk of the line reader ends exactly at its second line feed) and as the
// bytes come where its reader may. The floor sleeps the waits the operation
// makes by design (pauses, idle ticks, a 0.5 s read at a silence) where the
// operation makes them. The two run in turns, operation then floor, so that
// both see the same load of the machine; each is the median of its runs.
// The floor takes and releases the modem lock as the library does, with the
// same semop, so that a ratio is the library's own cost. The report gives
// each operation's ratio to its floor, at the median and at the ninetieth
// percentile: an operation more than 5 % slower than its floor at the
// median, or 10 % at the ninetieth percentile, is marked as a defect; one
// that takes less than half its floor's time has a floor that waits for
// what the operation no longer does, and is marked as a stale floor. Rows
// marked so run against a module with echo off as well ("<name>/echo-off").
//
// The lock is a semaphore set of the benchmark's own: its key comes from a
// directory the benchmark makes, and the set is created exclusively, so that
// a set of another program under the same key is never used or removed.
//
// With --check-floors, nothing is timed: each row's operation and floor run
// once, and must send the same commands on the same openings of the port.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/test_seam.h"
#include "modemsim/modemsim.hpp"
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {

std::vector<Row> &rows() {
  static std::vector<Row> all;
  return all;
}

namespace {

std::string g_port;
modemsim::Simulator *g_simulator = nullptr;
int g_modem_lock = -1;  // the benchmark's own set, initialised as the library initialises one

// The lock as the library takes it: with the checks that the text-phase
// and exchange marks are clear and the exchange mark set, in one semop;
// released with the exchange mark cleared, in one more. False when the lock
// was not taken (a mark left set, the set gone).
bool take_lock() {
  sembuf take[] = {{0, -1, SEM_UNDO}, {1, 0, IPC_NOWAIT}, {2, 0, IPC_NOWAIT}, {2, 1, 0}};
  return semop(g_modem_lock, take, 4) == 0;
}
void release_lock() {
  sembuf give[] = {{0, 1, SEM_UNDO}, {2, -1, IPC_NOWAIT}};
  semop(g_modem_lock, give, 2);
}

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

// Tells when a reply is complete, looking at each byte once as it arrives:
// a line is judged when its line feed comes (CR arrives as LF), on its first
// bytes, which are all that any ending needs.
class Ending {
 public:
  explicit Ending(Until until) : until_(until) {}

  // Takes the bytes that arrived; true once the reply is complete.
  bool take(const char *bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !complete_; ++i) {
      const char c = bytes[i];
      if (until_ == Until::prompt && previous_ == '>' && c == ' ') complete_ = true;
      previous_ = c;
      if (c == '\n') {
        if (ends(std::string_view(line_, std::min(length_, sizeof line_)))) complete_ = true;
        length_ = 0;
      } else {
        if (length_ < sizeof line_) line_[length_] = c;
        ++length_;
      }
    }
    return complete_;
  }

 private:
  // The line, when no longer than the buffer; a longer line is cut to it,
  // which only a prefix can match.
  bool ends(std::string_view line) const {
    const bool whole = length_ <= sizeof line_;
    switch (until_) {
      case Until::final_code:
        return (whole && (line == "OK" || line == "ERROR")) || line.starts_with("+CME ERROR:") ||
               line.starts_with("+CMS ERROR:");
      case Until::prompt:
        return false;
      case Until::ussd_answer:
        return line.starts_with("+CUSD: ");
      case Until::connect:
        return whole && line == "CONNECT";
    }
    return false;
  }

  Until until_;
  char line_[16] = {};
  std::size_t length_ = 0;
  char previous_ = '\0';
  bool complete_ = false;
};

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

void sleep_ms(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// The floor: the row's commands written and read by hand, in holds of the
// lock as the operation's.
bool exchange_by_hand(const std::vector<FloorStep> &steps) {
  if (!take_lock()) return false;
  int fd = open_configured();
  if (fd == -1) {
    release_lock();
    return false;
  }
  bool done = true;
  for (const FloorStep &step : steps) {
    if (!step.host_command_before.empty()) {
      std::FILE *tool = popen(step.host_command_before.c_str(), "r");
      if (tool == nullptr) {
        done = false;
        break;
      }
      char line[256];
      while (std::fgets(line, sizeof line, tool) != nullptr) {
      }
      pclose(tool);
    }
    if (step.reopen_before) {
      close(fd);
      if (!step.lock_kept) {
        release_lock();
        if (!take_lock()) return false;
      }
      if ((fd = open_configured()) == -1) {
        release_lock();
        return false;
      }
    }
    if (step.pause_ms > 0) sleep_ms(step.pause_ms);
    const std::string bytes = step.write + (step.line_end ? "\r\n" : "");
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      done = false;
      break;
    }
    Ending ending(step.until);
    char chunk[256];
    const std::size_t want = step.bytes == Bytes::one_at_a_time ? 1 : sizeof chunk;
    bool complete = false;
    std::string reply;
    while (!complete) {
      const ssize_t got = read(fd, chunk, want);
      if (got <= 0) break;  // 0.5 s of silence: the step failed
      if (!step.store_reply_in.empty()) reply.append(chunk, static_cast<std::size_t>(got));
      complete = ending.take(chunk, static_cast<std::size_t>(got));
    }
    if (!complete) {
      done = false;
      break;
    }
    if (!step.store_reply_in.empty()) {
      const int file = open(step.store_reply_in.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      const bool stored = file != -1 && write(file, reply.data(), reply.size()) ==
                                            static_cast<ssize_t>(reply.size());
      if (file != -1) close(file);
      if (!stored) {
        done = false;
        break;
      }
    }
    // Then on, to the port's silence.
    if (step.silence_ms > 0) {
      while (read(fd, chunk, sizeof chunk) > 0) {
      }
    }
  }
  close(fd);
  release_lock();
  return done;
}

// A row as it is timed: against the module as it comes, or with its echo
// off.
struct Variant {
  const Row *row;
  bool echo_off;
  std::string name;
};

std::vector<Variant> &variants() {
  static std::vector<Variant> all;
  if (all.empty()) {
    for (const Row &row : rows()) {
      all.push_back({&row, false, row.name});
      if (row.echo_off_too) all.push_back({&row, true, row.name + "/echo-off"});
    }
  }
  return all;
}

void prepare(const Variant &variant) {
  g_simulator->clear_overrides();
  g_simulator->set_echo(!variant.echo_off);
  if (variant.row->setup) variant.row->setup(*g_simulator);
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * (values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// The operation and its floor in turns; the time of an iteration is the
// pair's, and the row's figures are the medians and ninetieth percentiles
// of each.
void time_row(benchmark::State &state, const Variant *variant) {
  prepare(*variant);
  std::vector<double> op_ms, floor_ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!variant->row->call()) {
      state.SkipWithError("the operation failed");
      break;
    }
    op_ms.push_back(elapsed_ms(start));
    start = std::chrono::steady_clock::now();
    if (!exchange_by_hand(variant->row->floor)) {
      state.SkipWithError("the floor's exchange failed");
      break;
    }
    floor_ms.push_back(elapsed_ms(start));
    state.SetIterationTime((op_ms.back() + floor_ms.back()) / 1000);
  }
  state.counters["op_ms"] = percentile(op_ms, 0.5);
  state.counters["floor_ms"] = percentile(floor_ms, 0.5);
  state.counters["op_p90_ms"] = percentile(op_ms, 0.9);
  state.counters["floor_p90_ms"] = percentile(floor_ms, 0.9);
}

// How late the waits end on this machine, at most, over a few tries: the
// lateness that an operation's wait may have beyond its floor's.
struct Lateness {
  double sleep_ms;    // of a sleep
  double silence_ms;  // of a read that ends at the port's 0.5 s of silence
};

Lateness measure_lateness() {
  Lateness latest{0, 0};
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sleep_ms(1);
    latest.sleep_ms = std::max(latest.sleep_ms, elapsed_ms(start) - 1);
  }
  const int fd = open_configured();
  for (int i = 0; fd != -1 && i < 3; ++i) {
    char byte;
    const auto start = std::chrono::steady_clock::now();
    while (read(fd, &byte, 1) > 0) {
    }
    latest.silence_ms = std::max(latest.silence_ms, elapsed_ms(start) - 500);
  }
  if (fd != -1) close(fd);
  return latest;
}

// The commands the simulator received, each after the number of the
// port's opening it came on (counted from the first).
std::vector<std::string> received() {
  std::vector<std::string> commands;
  const std::vector<modemsim::Record> records = g_simulator->records();
  for (const modemsim::Record &record : records) {
    commands.push_back(std::to_string(record.opening - records.front().opening) + " " +
                       record.command);
  }
  return commands;
}

// Each row's operation and floor once: both must succeed and send the same
// commands on the same openings of the port, and the floor's waits must add
// up to the operation's. Returns the number of rows that differ.
int check_floors(std::FILE *out) {
  int differing = 0;
  for (const Variant &variant : variants()) {
    const Row &row = *variant.row;
    double waits = 0;
    for (const FloorStep &step : row.floor)
      waits += step.waits_ms();
    prepare(variant);
    g_simulator->clear_records();
    const bool op = row.call();
    const std::vector<std::string> op_commands = received();
    prepare(variant);
    g_simulator->clear_records();
    const bool floor = exchange_by_hand(row.floor);
    const std::vector<std::string> floor_commands = received();
    if (op && floor && op_commands == floor_commands && waits == row.mandated_ms) continue;
    ++differing;
    std::fprintf(out, "%s: the operation %s and waits %.1f ms, the floor %s and waits %.1f ms\n",
                 variant.name.c_str(), op ? "succeeded" : "failed", row.mandated_ms,
                 floor ? "succeeded" : "failed", waits);
    for (const std::string &command : op_commands)
      std::fprintf(out, "  operation: %s\n", command.c_str());
    for (const std::string &command : floor_commands)
      std::fprintf(out, "  floor:     %s\n", command.c_str());
  }
  std::fprintf(out, "%d of %zu rows differ from their floors\n", differing, variants().size());
  return differing;
}

// What one row measured.
struct Measured {
  double op_ms = 0;      // the operation's median
  double floor_ms = 0;   // the floor's median
  double op_p90_ms = 0;  // and their ninetieth percentiles
  double floor_p90_ms = 0;
};

// Keeps each row's medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool terminal) : ConsoleReporter(terminal ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        medians_[run.run_name.function_name] = {
            run.counters.at("op_ms"), run.counters.at("floor_ms"), run.counters.at("op_p90_ms"),
            run.counters.at("floor_p90_ms")};
      }
    }
  }
  // The row's figures; zeros when it did not run.
  Measured measured(const std::string &name) const {
    const auto found = medians_.find(name);
    return found == medians_.end() ? Measured{} : found->second;
  }

 private:
  std::map<std::string, Measured> medians_;
};

// What the ratios must stay within.
constexpr double kMedianRatioMost = 1.05;
constexpr double kP90RatioMost = 1.10;
constexpr double kStaleFloorRatio = 0.5;

// One line per row; returns the number of defects.
int report(const RatioReporter &reporter, Lateness lateness, std::FILE *out) {
  std::fprintf(out, "\nsleeps end up to %.3f ms late, reads at a silence up to %.3f ms\n",
               lateness.sleep_ms, lateness.silence_ms);
  std::fprintf(out, "%-36s %10s %10s %7s %7s %10s\n", "operation", "op ms", "floor ms", "ratio",
               "p90", "waits ms");
  int defects = 0;
  for (const Variant &variant : variants()) {
    const Measured measured = reporter.measured(variant.name);
    const double op = measured.op_ms, floor = measured.floor_ms;
    if (op == 0 || floor == 0) {
      std::fprintf(out, "%-36s %10s\n", variant.name.c_str(), "not run");
      continue;
    }
    const double ratio = op / floor;
    const double p90 = measured.op_p90_ms / measured.floor_p90_ms;
    const bool defect = ratio > kMedianRatioMost || p90 > kP90RatioMost;
    const bool stale = ratio < kStaleFloorRatio;
    defects += defect || stale ? 1 : 0;
    std::fprintf(out, "%-36s %10.3f %10.3f %7.3f %7.3f %10.1f%s\n", variant.name.c_str(), op, floor,
                 ratio, p90, variant.row->mandated_ms,
                 stale    ? "  STALE FLOOR"
                 : defect ? "  DEFECT"
                          : "");
  }
  return defects;
}

}  // namespace
}  // namespace quorvel::bench

namespace {

// The set of the running benchmark, removed also when a signal stops it.
int g_lock_id = -1;

extern "C" void remove_lock_and_stop(int signal) {
  if (g_lock_id != -1) semctl(g_lock_id, 0, IPC_RMID);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The benchmark's own semaphore set, under the key of a directory it made:
// created exclusively (another program's set under the same key is never
// touched; the next project id is tried), with the four semaphores and the
// values that the library gives a set it creates (the lock 1, the marks 0,
// the initialised flag 1), and removed at the end.
class OwnLock {
 public:
  explicit OwnLock(const char *directory) {
    for (int project = 1; project < 256 && id_ == -1; ++project) {
      const key_t key = ftok(directory, project);
      if (key == -1) return;
      id_ = semget(key, 4, IPC_CREAT | IPC_EXCL | 0600);
      if (id_ == -1 && errno != EEXIST) return;
      project_ = project;
    }
    sembuf initialise[] = {{3, 1, 0}, {0, 1, 0}};
    if (id_ != -1 && semop(id_, initialise, 2) == -1) {
      semctl(id_, 0, IPC_RMID);
      id_ = -1;
    }
    g_lock_id = id_;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
      std::signal(signal, remove_lock_and_stop);
  }
  ~OwnLock() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
      std::signal(signal, SIG_DFL);
    g_lock_id = -1;
    if (id_ != -1) semctl(id_, 0, IPC_RMID);
  }
  OwnLock(const OwnLock &) = delete;
  OwnLock &operator=(const OwnLock &) = delete;

  bool made() const { return id_ != -1; }
  int id() const { return id_; }
  int project() const { return project_; }

 private:
  int id_ = -1;
  int project_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  using namespace quorvel::bench;
  char dir[] = "/tmp/quorvel-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  g_port = std::string(dir) + "/ttyUSB2";
  int status = 1;
  {
    const OwnLock lock(dir);
    if (!lock.made()) {
      std::fprintf(stderr, "ops_bench: no semaphore set of its own under %s: %s\n", dir,
                   std::strerror(errno));
      rmdir(dir);
      return 1;
    }
    quorvel_test_configure(g_port.c_str(), dir, lock.project());
    quorvel::bench::g_modem_lock = lock.id();

    // The report goes to standard output; the library's own messages (trace
    // lines, the start-up line) are dropped while the rows run.
    std::fflush(stdout);
    const int report_fd = dup(1);
    std::FILE *report_file = fdopen(report_fd, "w");
    std::ofstream report_stream("/dev/fd/" + std::to_string(report_fd));
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    close(quiet);

    modemsim::Simulator simulator(g_port);
    g_simulator = &simulator;
    quorVel_init();

    if (argc == 2 && std::strcmp(argv[1], "--check-floors") == 0) {
      status = check_floors(report_file) == 0 ? 0 : 1;
      std::fflush(report_file);
    } else {
      for (const Variant &variant : variants()) {
        // Rows that wait by design are timed a few times; the others for a
        // while each.
        auto *timed = benchmark::RegisterBenchmark(variant.name.c_str(), time_row, &variant);
        timed->UseManualTime()->Unit(benchmark::kMillisecond);
        const double mandated = variant.row->mandated_ms;
        if (mandated > 0) {
          // About 3 s of waits each, at least 3 times.
          timed->Iterations(std::clamp(static_cast<int>(3000 / mandated), 3, 15));
        } else {
          timed->MinTime(0.4);
        }
      }
      benchmark::Initialize(&argc, argv);
      const Lateness lateness = measure_lateness();
      RatioReporter reporter(isatty(report_fd) == 1);
      reporter.SetOutputStream(&report_stream);
      reporter.SetErrorStream(&report_stream);
      benchmark::RunSpecifiedBenchmarks(&reporter);
      benchmark::Shutdown();
      report_stream.flush();
      const int defects = report(reporter, lateness, report_file);
      std::fprintf(report_file, "\n%d defect(s)\n", defects);
      std::fflush(report_file);
      status = 0;
    }
    g_simulator = nullptr;
  }
  rmdir(dir);
  return status;
}
