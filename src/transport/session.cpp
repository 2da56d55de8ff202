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

// A USSD request is written and read with notUssd at 0; it is 1 again
// afterwards on every path.
class UssdWindow {
 public:
  explicit UssdWindow(bool open) : open_(open) {
    if (open_) flag().store(0, std::memory_order_relaxed);
  }
  ~UssdWindow() {
    if (open_) flag().store(1, std::memory_order_relaxed);
  }
  UssdWindow(const UssdWindow &) = delete;
  UssdWindow &operator=(const UssdWindow &) = delete;

 private:
  static std::atomic_ref<int16_t> flag() { return std::atomic_ref<int16_t>(notUssd); }
  bool open_;
};

// isBlindSearch is 1 exactly while the scan of a blind search is read.
class BlindSearchWindow {
 public:
  explicit BlindSearchWindow(bool open) : open_(open) {
    if (open_) flag().store(1, std::memory_order_relaxed);
  }
  ~BlindSearchWindow() {
    if (open_) flag().store(0, std::memory_order_relaxed);
  }
  BlindSearchWindow(const BlindSearchWindow &) = delete;
  BlindSearchWindow &operator=(const BlindSearchWindow &) = delete;

 private:
  static std::atomic_ref<int32_t> flag() { return std::atomic_ref<int32_t>(isBlindSearch); }
  bool open_;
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

  const UssdWindow ussd(how.ussd);
  out.written = write_at_command(fd_, command, line_end ? 1 : 0) == 0;
  if (!out.written) return;
  if (how.pause_before_ms > 0) sleep_ms(how.pause_before_ms);
  read_into(how, command, buffer, size, out);
}

void Session::read_into(const Read &how, std::string_view echo, char *buffer, int size,
                        Exchange &out) {
  if (!is_open()) return;
  const BlindSearchWindow blind_search(how.blind_search);
  const Heard heard = read_classified(fd_, buffer, size, how, echo);
  out.read = heard.result;
  out.ending = heard.ending;
  out.error_code = heard.error_code;
}

bool Session::reopen(PortNotice notice) {
  close_modem_port(fd_);
  fd_ = open_port(notice);
  return is_open();
}

}  // namespace quorvel
