// The simulator's inside, shared by the files that implement its parts:
// simulator.cpp (the port and the answers), scenario.cpp (scenario files)
// and control.cpp (the control channel).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "default_model.hpp"
#include "line_editor.hpp"
#include "model/support.hpp"
#include "modemsim/modemsim.hpp"
#include "pty.hpp"
#include "render.hpp"

namespace modemsim {

struct Simulator::Impl {
  struct Override {
    std::string text;
    bool prefix = false;
    bool once = false;
    Handler handler;
  };

  // Output due at a time; equal times keep their order.
  struct Output {
    std::string bytes;
    bool hang_up = false;  // after the bytes
    std::optional<milliseconds> back_after = std::nullopt;
    std::uint64_t batch = 0;  // the reply it belongs to
  };

  detail::LinkClaim claim;
  // The port; none while the module is away (after a hang-up, or during a
  // reboot). Made, used and closed by the I/O thread only, once it runs.
  std::optional<detail::Pty> pty;
  detail::WakePipe wake_pipe;
  std::thread thread;

  mutable std::mutex mu;
  mutable std::condition_variable recorded;
  bool stopping = false;

  // Everything below is guarded by `mu`.
  Model model;
  detail::Interpreter interp;
  Quirks quirks;
  milliseconds latency{0};
  std::optional<key_t> lock_key;
  std::vector<Override> overrides;  // oldest first
  // Replaying strictly: what no override answers is refused, and noted.
  bool strict = false;
  std::vector<std::string> unrecorded;
  std::vector<Record> records;
  std::string raw_input;  // everything the host wrote, as it came
  // A module busy with a command takes nothing more until it has answered
  // it: what the host writes meanwhile waits here, and is taken (and echoed)
  // once the module is free.
  std::string held;
  Clock::time_point busy_until{};
  int openings = 0;
  int lines_cut = 0;  // by the fields-cut quirk, since clear_records()
  detail::LineEditor editor;
  Reply::DataHandler data_handler;  // answers a data phase once it is all in
  std::multimap<Clock::time_point, Output> schedule;
  std::uint64_t batches = 0;
  std::optional<Output> hang_up_due;           // once `outgoing` has been written and read
  Clock::time_point hang_up_from{};            // not before then
  std::optional<Clock::time_point> back_at;    // a rebooting module's port returns
  std::optional<Clock::time_point> next_ring;  // while a call rings
  // Online data (after ATD*99#): when the host last sent a byte, the S2
  // characters that may be the escape ("+++" after S12 fiftieths of a
  // second of silence), and, once three came, when the silence after them
  // makes them the escape.
  Clock::time_point last_input{};
  std::string held_escape;
  std::optional<Clock::time_point> escape_at;
  // Control commands a scenario runs later ([control]), in time order.
  std::multimap<Clock::time_point, std::string> timed_controls;

  // Output taken from the schedule, not yet accepted by the pty (I/O thread
  // only).
  std::string outgoing;

  explicit Impl(std::string link_path);
  ~Impl();

  void wake() const;

  // The I/O thread.
  void run();
  void read_master();
  void write_outgoing();

  // The rest runs with `mu` held.
  void take_due(Clock::time_point now);
  // The rings of a ringing call and the scenario's control commands that
  // are due.
  void run_due(Clock::time_point now);
  // The first time something is due, if anything is.
  std::optional<Clock::time_point> next_due() const;
  // What the module says by itself after a change of its state from
  // `before`, from `at` on: the registration reports, the rings of a call
  // that has started to ring.
  void after_change(const detail::Observed &before, Clock::time_point at);
  // Runs one line of the control language and returns its response.
  std::string control_line(std::string_view line, Clock::time_point now);
  void go_away(const Output &hang_up);
  void come_back(Clock::time_point now);
  void feed(const char *data, std::size_t size);
  void feed_online(std::string_view bytes, Clock::time_point now);
  // Takes held input while the module is free, one command line at a time.
  void take_held();
  void edit(std::string_view bytes);
  void handle(detail::Input input);
  // Enters the data phase that `reply` opens, its answer due after `after`.
  void start_data(const Reply &reply, Clock::time_point after);
  Reply answer_data(const std::string &data);
  std::optional<Reply> override_for(const std::string &command);
  bool covered(const std::string &command) const;
  void queue(Clock::time_point at, std::string bytes) {
    schedule.emplace(at, Output{std::move(bytes), false, std::nullopt, ++batches});
  }
  // Queues what the module sends for one reply, from `now` on.
  void queue_rendered(Clock::time_point now, std::vector<detail::Timed> output);
  // Queues the steps of an unsolicited reply from `now` on.
  void queue_unsolicited(Clock::time_point now, const Reply &reply);
  void apply_quirks(Quirks q);
  void add_override(std::string text, bool prefix, bool once, Handler handler);
};

namespace detail {
// An override that gives the same answer every time.
inline Handler fixed(Reply reply) {
  return [reply = std::move(reply)](const std::string &, Model &) { return reply; };
}

// Why a line of the control language cannot run, or "": an unknown command
// or state key (the other arguments are checked when it runs).
std::string control_problem(std::string_view line);
}  // namespace detail

}  // namespace modemsim
