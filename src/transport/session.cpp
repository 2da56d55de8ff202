#include "transport/session.hpp"

#include <cstdio>

#include "base/settings.hpp"

namespace quorvel {
namespace {

int open_port(PortNotice notice) {
  const int fd = open_modem_port();
  if (fd != -1) return fd;
  if (notice == PortNotice::standard)
    std::printf("Erro ao abrir a porta: %s", settings::port_path());
  return -1;
}

}  // namespace

Session::Session(PortNotice notice) : fd_(open_port(notice)) {}

int Session::read(char *buffer, int size, Read how) const {
  if (how.with == Read::With::lines) return read_at_lines(fd_, buffer, size, how.limit);
  return read_at_response(fd_, buffer, size, how.limit, how.idle_callback);
}

bool Session::reopen(PortNotice notice) {
  close_modem_port(fd_);
  fd_ = open_port(notice);
  return is_open();
}

}  // namespace quorvel
