#include "transport/session.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/clock.hpp"
#include "base/settings.hpp"
#include "quorvel.h"

namespace quorvel {
namespace {

void report_open_failure(PortNotice notice) {
  const char *path = settings::port_path();
  switch (notice) {
    case PortNotice::standard:
      std::printf("Erro ao abrir a porta: %s", path);
      break;
    case PortNotice::english:
      std::printf("Error: Unable to open port: %s", path);
      break;
    case PortNotice::band_report:
      std::fprintf(stderr, "Erro ao abrir a porta: %s.", path);
      break;
    case PortNotice::none:
      break;
  }
}

int open_port(PortNotice notice) {
  const int fd = open_modem_port();
  if (fd == -1) report_open_failure(notice);
  return fd;
}

// Holds one of the exported flags at `during` for the length of a scope
// and puts `after` back on every path; does nothing when not `open`.
template <typename Flag>
class FlagWindow {
 public:
  FlagWindow(Flag &flag, bool open, Flag during, Flag after)
      : flag_(flag), open_(open), after_(after) {
    if (open_) flag_.store(during, std::memory_order_relaxed);
  }
  ~FlagWindow() {
    if (open_) flag_.store(after_, std::memory_order_relaxed);
  }
  FlagWindow(const FlagWindow &) = delete;
  FlagWindow &operator=(const FlagWindow &) = delete;

 private:
  std::atomic_ref<Flag> flag_;
  bool open_;
  Flag after_;
};

}  // namespace

Session::Session(PortNotice notice) : fd_(open_port(notice)) {}

Exchange Session::exchange(const char *command, const Read &how, char *buffer, int size) {
  Exchange out;
  run(command, true, how, buffer, size, out);
  return out;
}

void Session::run(const char *command, bool line_end, const Read &how, char *buffer, int size,
                  Exchange &out) {
  std::memset(buffer, 0, size);
  out = Exchange{};
  if (!is_open()) return;

  // A USSD request is written and read with notUssd at 0; it is 1 again
  // afterwards on every path.
  const FlagWindow<int16_t> ussd(notUssd, how.ussd, 0, 1);
  if (write_at_command(fd_, command, line_end ? 1 : 0) != 0) return;
  if (how.pause_before_ms > 0) sleep_ms(how.pause_before_ms);
  read_into(how, command, buffer, size, out);
}

void Session::read_into(const Read &how, std::string_view echo, char *buffer, int size,
                        Exchange &out) {
  if (!is_open()) return;
  // isBlindSearch is 1 exactly while the scan of a blind search is read.
  const FlagWindow<int32_t> blind_search(isBlindSearch, how.blind_search, 1, 0);
  out = read_classified(fd_, buffer, size, how, echo);
}

bool Session::reopen(PortNotice notice) {
  close_modem_port(fd_);
  fd_ = open_port(notice);
  return is_open();
}

}  // namespace quorvel
