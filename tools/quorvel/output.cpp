/*
 * Writes a whole text to a descriptor, going on after short writes and interrupted calls and
 * giving up silently on other errors.
 */
#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quorvel::cli {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace quorvel::cli
