// Writes the traffic between a host and a module as a version 2 scenario
// that replays it: one [replay] line per command the host sent, holding
// exactly the bytes the module sent after it, echo included, with the
// pauses between them; a comment before each line tells when the command
// came (seconds after the recording began) and on which opening of the
// port. What the module sent before the first command goes to [timeline].
// An exchange is written as soon as its answer is complete (a final result
// code, or the text prompt), so that the file is whole up to there while
// the recording goes on; what the module sends after it, before the next
// command (a USSD answer, a URC), is written into that exchange anew.
//
//   # +0.004 s, opening 1
//   AT+GSN = raw "AT+GSN\r\n\r\n867698041234567\r\n\r\nOK\r\n"
//   # +0.112 s, opening 2
//   AT+COPS? = raw "AT+COPS?\r\n" | wait 1830 | raw "\r\n+COPS: 0\r\n\r\nOK\r\n"
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_editor.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

// Module bytes closer together than this are one step of the recording.
inline constexpr milliseconds kRecordedGap{20};

class Recorder {
 public:
  // Writes the file's head at once; `source` names the recorded device.
  Recorder(std::FILE *out, std::string_view source, Clock::time_point start);

  void opening();  // the host opened the port
  void from_host(std::string_view bytes, Clock::time_point at);
  void from_module(std::string_view bytes, Clock::time_point at);
  void module_gone(Clock::time_point at);
  void module_back(Clock::time_point at);
  // Writes what is still open (a module still away has hung up for good).
  void finish();

  std::size_t commands() const { return commands_; }

 private:
  struct Event {
    enum class Kind { bytes, reboot, hang_up } kind = Kind::bytes;
    Clock::time_point at;
    std::string bytes;
    milliseconds away{0};  // a reboot's time away
  };
  struct Exchange {
    std::string command;
    Clock::time_point at;
    int opening = 0;
    std::vector<Event> events;
    std::string tail;             // the module's last bytes since the command, for its prompt
    std::string last_line;        // the module's current line since the command
    bool complete = false;        // a final result code or the prompt has come
    std::optional<long> at_file;  // where it was written, once it was
  };

  void add(Event event);
  // Writes the exchange at its place in the file (after what was written
  // before it, or over its own earlier, shorter form).
  void write_exchange(Exchange &exchange);
  void note_line(std::string_view bytes);
  void write_preamble();
  std::string steps(const std::vector<Event> &events, Clock::time_point from) const;
  double seconds(Clock::time_point at) const;

  std::FILE *out_;
  Clock::time_point start_;
  LineEditor editor_;
  std::optional<Exchange> current_;
  std::vector<Event> preamble_;
  bool replay_started_ = false;
  std::optional<Clock::time_point> gone_at_;
  int opening_ = 0;
  std::size_t commands_ = 0;
};

}  // namespace modemsim::detail
