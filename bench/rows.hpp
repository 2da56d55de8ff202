// The benchmark's rows: one per operation, each beside a hand-written
// exchange of the same commands (its floor).
//
// A family adds its rows in a file of its own (rows_<family>.cpp) through
// a Registrar. A row names the export it calls, the steps of its floor and
// the waits its operation must make on top of the exchange (pauses, idle
// ticks, a 0.5 s read at a silence). The floor sleeps those waits too, each
// at the step where the operation makes it, so that both come back to the
// port after the same idle time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modemsim/modemsim.hpp"

namespace quorvel::bench {

// What a floor step reads until.
enum class Until {
  final_code,   // a final result code on a line of its own
  prompt,       // the SMS text prompt "> "
  ussd_answer,  // a complete "+CUSD: " line
  connect,      // a "CONNECT" line: the module now takes data
};

// How a floor step reads, as the library's reader for that step does.
enum class Bytes {
  one_at_a_time,  // the line reader
  as_they_come,   // the prompt-aware reader
};

struct FloorStep {
  std::string write;     // the bytes written
  bool line_end = true;  // followed by CR LF
  Until until = Until::final_code;
  Bytes bytes = Bytes::one_at_a_time;
  // The port is closed and opened again first, and the lock released and
  // taken again between (an operation of several holds of the lock)...
  bool reopen_before = false;
  // ... or with the lock held throughout (a reopening inside one hold).
  bool lock_kept = false;
  // A host command the operation runs before this step (popen, its output
  // read to the end); empty for none.
  std::string host_command_before = {};
  // The wait by design that the operation makes at this step (before its
  // command or while its reply is read), slept before the step is written.
  double pause_ms = 0;
  // When the operation reads on after the reply's ending until the port has
  // been silent for its 0.5 s, the most that read lasts; the floor reads
  // on in the same way. 0 for none.
  double silence_ms = 0;

  // A file that the operation stores this step's reply in, as it came (the
  // passthrough's); empty for none. The floor stores it there too.
  std::string store_reply_in = {};

  // What this step makes the operation wait by design.
  double waits_ms() const { return pause_ms + silence_ms; }
};

struct Row {
  std::string name;                                  // the operation
  std::function<void(modemsim::Simulator &)> setup;  // answers the row needs, or empty
  std::vector<FloorStep> floor;
  double mandated_ms = 0;      // waits the operation makes by design: the
                               // floor's waits add up to them
  std::function<bool()> call;  // the export once, true when it succeeded
  // Timed against a module with echo off as well, as "<name>/echo-off".
  bool echo_off_too = false;
};

std::vector<Row> &rows();

// Adds a family's rows: `const Registrar kRows({...});` at namespace scope.
struct Registrar {
  explicit Registrar(std::vector<Row> family) {
    for (Row &row : family)
      rows().push_back(std::move(row));
  }
};

}  // namespace quorvel::bench
