// The tool's second thread, which takes SIGINT, SIGTERM and SIGHUP for the
// whole run: they are blocked in every thread and taken here instead, since
// a signal handler may not call the library, whose lock is not re-entrant.
//
// A command that only reads leaves at once: `at_once` runs on this thread,
// prints what the command has found and ends the process (the modem lock
// is released by the kernel: it is taken with SEM_UNDO).
//
// A library call that changes the module's state cannot be stopped
// half-way without leaving the module half-switched (the radio off, the
// module off the network). Once such a command has called defer(), the
// first signal is recorded and the command stops after the call under way
// returns; a second SIGINT within 2 s ends the process at once. The same
// thread redraws a progress line on a terminal, on its own timer.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel::cli {

class Watch {
 public:
  // `err_fd`: where the notes go. `command`: its words, for the notes.
  // `at_once`: what a signal does until defer() is called; it does not
  // return.
  Watch(int err_fd, std::string command, std::function<void(int)> at_once);
  ~Watch();
  Watch(const Watch &) = delete;
  Watch &operator=(const Watch &) = delete;

  // From now on a signal waits for the call under way. `left`: what state
  // the module may be in when a second Ctrl-C stops the tool at once.
  // `first_note`, when given, is the note of the first signal ("the
  // module's scan cannot be cut short ...").
  void defer(std::string left, std::function<std::string()> first_note = {});

  // The first signal that arrived, or 0.
  int signal() const { return signal_.load(); }

  // A progress line redrawn every 250 ms on `fd` (a terminal) while the
  // watch lasts: `text` gives the line (it runs on the watch's thread and
  // reads only atomics).
  void show_progress(int fd, std::function<std::string()> text);
  // Clears the progress line and stops redrawing it.
  void hide_progress();

 private:
  void run();
  void on_signal(int number);
  void draw();

  const int err_fd_;
  const std::string command_;
  const std::function<void(int)> at_once_;
  std::mutex deferring_;  // left_ and first_note_, set by the command's thread
  bool deferred_ = false;
  std::string left_;
  std::function<std::string()> first_note_;
  std::atomic<int> signal_{0};
  std::atomic<bool> stop_{false};
  std::atomic<long long> first_at_{0};  // when the first SIGINT came, in microseconds
  std::mutex drawing_;                  // the progress line and its clearing, one at a time
  int progress_fd_ = -1;
  std::function<std::string()> progress_text_;
  std::thread thread_;
};

// The name of a signal for a note: "SIGINT".
const char *signal_name(int number);

}  // namespace quorvel::cli
