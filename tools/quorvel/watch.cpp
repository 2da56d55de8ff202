/*
 * Runs one thread that waits in sigtimedwait() for the deferred signals and turns each into a
 * direct call of at_once_ or into a recorded number and a note. The constructor blocks the signals
 * and starts the thread; the destructor stops it, takes what is still pending and only then
 * unblocks. When the wait times out, the same loop redraws the progress line. deferring_ guards
 * the texts of the notes and drawing_ guards the line; on_signal() may take drawing_ while it
 * holds deferring_, so no code may take them in the opposite order.
 */
#include "watch.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "output.hpp"

namespace quorvel::cli {
namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP};
constexpr long long kAgainWithinUs = 2'000'000;

sigset_t deferred_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kDeferred)
    sigaddset(&set, number);
  return set;
}

long long now_us() {
  // Monotonic, so a change of the wall clock cannot stretch or shrink the Ctrl-C window.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

const char *signal_name(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

Watch::Watch(int err_fd, std::string command, std::function<void(int)> at_once)
    : err_fd_(err_fd), command_(std::move(command)), at_once_(std::move(at_once)) {
  // Blocked before the thread starts, so that it inherits the mask too and
  // only sigtimedwait() below takes them.
  const sigset_t set = deferred_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { run(); });
}

Watch::~Watch() {
  stop_ = true;
  // run() looks at stop_ only between waits, so the join can last a tick of 250 ms.
  thread_.join();
  hide_progress();
  // A signal that came after the thread's last look is still pending.
  const sigset_t set = deferred_set();
  const timespec none{0, 0};
  // The zero timeout makes this a poll. A signal left pending would be delivered by the unblocking
  // below, and its default action ends the process.
  for (int number; (number = ::sigtimedwait(&set, nullptr, &none)) > 0;) {
    if (signal_.load() == 0) signal_ = number;
  }
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void Watch::defer(std::string left, std::function<std::string()> first_note) {
  std::lock_guard<std::mutex> lock(deferring_);
  deferred_ = true;
  left_ = std::move(left);
  first_note_ = std::move(first_note);
}

void Watch::show_progress(int fd, std::function<std::string()> text) {
  std::lock_guard<std::mutex> lock(drawing_);
  progress_text_ = std::move(text);
  progress_fd_ = fd;
}

void Watch::hide_progress() {
  std::lock_guard<std::mutex> lock(drawing_);
  if (progress_fd_ >= 0) write_all(progress_fd_, "\r\033[K");
  progress_fd_ = -1;
}

void Watch::draw() {
  std::lock_guard<std::mutex> lock(drawing_);
  if (progress_fd_ < 0) return;
  // The text comes before the erase, so the remains of a longer earlier line vanish. The callback
  // runs with drawing_ held and must not call show_progress() or hide_progress().
  write_all(progress_fd_, "\r" + progress_text_() + "\033[K");
}

void Watch::run() {
  const sigset_t set = deferred_set();
  const timespec tick{0, 250'000'000};
  while (!stop_) {
    const int number = ::sigtimedwait(&set, nullptr, &tick);
    if (number > 0) {
      on_signal(number);
    } else {
      draw();
    }
  }
}

void Watch::on_signal(int number) {
  std::unique_lock<std::mutex> lock(deferring_);
  if (!deferred_) {
    lock.unlock();
    hide_progress();
    at_once_(number);
    return;
  }
  const long long now = now_us();
  if (signal_.load() == 0) {
    signal_ = number;
    // Stays 0 when SIGTERM or SIGHUP came first, and then the check at the end never passes.
    if (number == SIGINT) first_at_ = now;
    hide_progress();
    const std::string note = first_note_ ? first_note_()
                                         : "stopping once the module has answered the step "
                                           "under way";
    write_all(
        err_fd_,
        "quorvel: " + command_ + ": " + signal_name(number) + ": " + note +
            (number == SIGINT ? " (Ctrl-C again within 2 s stops at once; " + left_ + ")" : "") +
            "\n");
    return;
  }
  // The window is counted from the first SIGINT: another after 1.5 s ends the process here, one
  // after 2.5 s does nothing.
  if (number == SIGINT && first_at_.load() != 0 && now - first_at_.load() <= kAgainWithinUs) {
    hide_progress();
    write_all(err_fd_, "quorvel: " + command_ + ": stopped at once; " + left_ + "\n");
    ::_exit(kSignalBase + SIGINT);
  }
}

}  // namespace quorvel::cli
