#include "transport/port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "base/settings.hpp"

namespace quorvel {

int open_modem_port() {
  // O_NOCTTY: the port never becomes the caller's controlling terminal, so a
  // daemon is not hung up when the module leaves the bus.
  const int fd = open(settings::port_path(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return -1;

  fcntl(fd, F_SETFL, 0);  // reads and writes block from here on

  // Built from zero: nothing of the device's previous settings is kept.
  termios settings{};
  settings.c_cflag = CS8 | CREAD | CLOCAL;
  settings.c_iflag = ICRNL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 5;  // tenths of a second
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  tcsetattr(fd, TCSANOW, &settings);
  tcflush(fd, TCIFLUSH);
  return fd;
}

void close_modem_port(int fd) {
  if (fd > 0) close(fd);
}

int write_at_command(int fd, const char *command, int append_crlf) {
  if (command == nullptr) return -1;
  char line[kCommandBufferSize] = {};
  const std::size_t length = strnlen(command, sizeof line);
  const std::size_t total = length + (append_crlf == 1 ? 2 : 0);
  if (total > sizeof line - 1) return -1;

  std::memcpy(line, command, length);
  if (append_crlf == 1) std::memcpy(line + length, "\r\n", 2);
  return write(fd, line, total) == static_cast<ssize_t>(total) ? 0 : -1;
}

int write_at_bytes(int fd, const char *bytes, std::size_t size) {
  if (bytes == nullptr && size > 0) return -1;
  if (size == 0) return 0;
  return write(fd, bytes, size) == static_cast<ssize_t>(size) ? 0 : -1;
}

bool port_hung_up(int fd) {
  pollfd port{fd, POLLIN, 0};
  return poll(&port, 1, 0) == 1 && (port.revents & (POLLHUP | POLLERR)) != 0;
}

Wait wait_for_port(int fd, int timeout_ms) {
  pollfd port{fd, POLLIN | POLLPRI, 0};
  const int ready = poll(&port, 1, timeout_ms);
  if (ready == 0) return Wait::timed_out;
  if (ready < 0 || (port.revents & POLLNVAL) != 0) return Wait::failed;
  return Wait::ready;
}

}  // namespace quorvel
