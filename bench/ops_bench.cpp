// What the library costs on top of the bare exchange, operation by
// operation.
//
// Every row times one export against an instantly answering simulator on a
// pseudo-terminal, beside its floor measured in the same run: the same
// commands written by hand on a port opened and configured as the library
// opens it, each reply read until its ending, byte by byte where the
// library's reader must read bytes (a chunk of the line reader ends exactly
// at its second line feed) and as the bytes come where its reader may. The
// report gives each operation's ratio to its floor, the waits the operation
// makes by design, and what is left over; an operation that takes longer
// than 1.5 times its floor plus those waits (and a thousandth of them for
// the lateness of the system's sleeps) is marked as a defect.
//
// With --check-floors, nothing is timed: each row's operation and floor run
// once, and must send the same commands on the same openings of the port.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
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

// Whether `text` (CR read as LF) holds a complete line that begins with
// `start` (and is exactly `start` when `whole`).
bool has_line(const std::string &text, const char *start, bool whole) {
  const std::size_t length = std::strlen(start);
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    if (at > 0 && text[at - 1] != '\n') continue;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    if (!whole || end == at + length) return true;
  }
  return false;
}

bool ended(const std::string &text, Until until) {
  switch (until) {
    case Until::final_code:
      return has_line(text, "OK", true) || has_line(text, "ERROR", true) ||
             has_line(text, "+CME ERROR:", false) || has_line(text, "+CMS ERROR:", false);
    case Until::prompt:
      return text.find("> ") != std::string::npos;
    case Until::ussd_answer:
      return has_line(text, "+CUSD: ", false);
    case Until::connect:
      return has_line(text, "CONNECT", true);
  }
  return false;
}

// The floor: the row's commands written and read by hand.
bool exchange_by_hand(const std::vector<FloorStep> &steps) {
  int fd = open_configured();
  if (fd == -1) return false;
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
      if ((fd = open_configured()) == -1) return false;
    }
    const std::string bytes = step.write + (step.line_end ? "\r\n" : "");
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      done = false;
      break;
    }
    std::string text;
    char chunk[256];
    const std::size_t want = step.bytes == Bytes::one_at_a_time ? 1 : sizeof chunk;
    while (!ended(text, step.until)) {
      const ssize_t got = read(fd, chunk, want);
      if (got <= 0) break;  // 0.5 s of silence: the step failed
      text.append(chunk, static_cast<std::size_t>(got));
    }
    if (!ended(text, step.until)) {
      done = false;
      break;
    }
  }
  close(fd);
  return done;
}

void prepare(const Row &row) {
  g_simulator->clear_overrides();
  if (row.setup) row.setup(*g_simulator);
}

void time_operation(benchmark::State &state, const Row *row) {
  prepare(*row);
  for (auto _ : state) {
    if (!row->call()) state.SkipWithError("the operation failed");
  }
}

void time_floor(benchmark::State &state, const Row *row) {
  prepare(*row);
  for (auto _ : state) {
    if (!exchange_by_hand(row->floor)) state.SkipWithError("the floor's exchange failed");
  }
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
// commands on the same openings of the port. Returns the number of rows that
// differ.
int check_floors(std::FILE *out) {
  int differing = 0;
  for (const Row &row : rows()) {
    prepare(row);
    g_simulator->clear_records();
    const bool op = row.call();
    const std::vector<std::string> op_commands = received();
    prepare(row);
    g_simulator->clear_records();
    const bool floor = exchange_by_hand(row.floor);
    const std::vector<std::string> floor_commands = received();
    if (op && floor && op_commands == floor_commands) continue;
    ++differing;
    std::fprintf(out, "%s: the operation %s, the floor %s\n", row.name.c_str(),
                 op ? "succeeded" : "failed", floor ? "succeeded" : "failed");
    for (const std::string &command : op_commands)
      std::fprintf(out, "  operation: %s\n", command.c_str());
    for (const std::string &command : floor_commands)
      std::fprintf(out, "  floor:     %s\n", command.c_str());
  }
  std::fprintf(out, "%d of %zu rows differ from their floors\n", differing, rows().size());
  return differing;
}

// Keeps each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool terminal) : ConsoleReporter(terminal ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  double ms(const std::string &name) const {
    const auto found = ms_.find(name);
    return found == ms_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> ms_;
};

// One line per row; returns the number of defects.
int report(const RatioReporter &reporter, std::FILE *out) {
  std::fprintf(out, "\n%-36s %10s %10s %7s %10s %10s\n", "operation", "op ms", "floor ms", "ratio",
               "waits ms", "excess ms");
  int defects = 0;
  for (const Row &row : rows()) {
    const double op = reporter.ms(row.name);
    const double floor = reporter.ms(row.name + "/floor");
    if (op == 0 || floor == 0) {
      std::fprintf(out, "%-36s %10s\n", row.name.c_str(), "not run");
      continue;
    }
    const double excess = op - floor - row.mandated_ms;
    // A wait by design is a sleep, which the system ends a little late
    // (about 0.1 ms a sleep here): a thousandth of the waits is allowed for.
    const bool defect = op > 1.5 * floor + row.mandated_ms * 1.001;
    defects += defect ? 1 : 0;
    std::fprintf(out, "%-36s %10.3f %10.3f %7.2f %10.1f %10.3f%s\n", row.name.c_str(), op, floor,
                 op / floor, row.mandated_ms, excess, defect ? "  DEFECT" : "");
  }
  return defects;
}

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char **argv) {
  using namespace quorvel::bench;
  char dir[] = "/tmp/quorvel-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  g_port = std::string(dir) + "/ttyUSB2";
  const std::string lock = std::string(dir) + "/lock";
  std::ofstream(lock).put('\n');
  quorvel_test_configure(g_port.c_str(), lock.c_str(), 213);

  // The report goes to standard output; the library's own messages (trace
  // lines, the start-up line) are dropped while the rows run.
  std::fflush(stdout);
  const int report_fd = dup(1);
  std::FILE *report_file = fdopen(report_fd, "w");
  std::ofstream report_stream("/dev/fd/" + std::to_string(report_fd));
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, 1);
  close(quiet);

  int status = 1;
  {
    modemsim::Simulator simulator(g_port);
    g_simulator = &simulator;
    quorVel_init();

    if (argc == 2 && std::strcmp(argv[1], "--check-floors") == 0) {
      status = check_floors(report_file) == 0 ? 0 : 1;
      std::fflush(report_file);
    } else {
      for (const Row &row : rows()) {
        // Rows that wait by design are timed a few times; the others for a
        // while each.
        auto *op = benchmark::RegisterBenchmark(row.name.c_str(), time_operation, &row);
        auto *floor = benchmark::RegisterBenchmark((row.name + "/floor").c_str(), time_floor, &row);
        for (auto *timed : {op, floor}) {
          timed->UseRealTime()->Unit(benchmark::kMillisecond);
          if (row.mandated_ms > 0) {
            timed->Iterations(3);
          } else {
            timed->MinTime(0.2);
          }
        }
      }
      benchmark::Initialize(&argc, argv);
      RatioReporter reporter(isatty(report_fd) == 1);
      reporter.SetOutputStream(&report_stream);
      reporter.SetErrorStream(&report_stream);
      benchmark::RunSpecifiedBenchmarks(&reporter);
      benchmark::Shutdown();
      report_stream.flush();
      const int defects = report(reporter, report_file);
      std::fprintf(report_file, "\n%d defect(s)\n", defects);
      std::fflush(report_file);
      status = 0;
    }
    g_simulator = nullptr;
  }
  const int id = semget(ftok(lock.c_str(), 213), 1, 0);
  if (id != -1) semctl(id, 0, IPC_RMID);
  std::remove(lock.c_str());
  rmdir(dir);
  return status;
}
