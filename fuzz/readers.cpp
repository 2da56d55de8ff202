// Both readers fed through the port's own seam, a file descriptor: the
// input's bytes arrive on a socket pair whose other end is closed after
// them, so a reader that wants more sees the module leave the bus and ends
// at once. For the prompt-aware reader packets keep its reads apart: it
// reads one packet per read, as the port delivers what has arrived. The
// first byte chooses the reader and its limit, the second (times eight) the
// reply buffer's size.
//   input:  <reader> <size> <packet> 0x01 <packet> 0x01 ...
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "fuzz.hpp"
#include "quorvel.h"
#include "transport/readers.hpp"

using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t choice = data[0];
  const int buffer_size = 1 + (data[1] * 8) % 2000;
  const std::string_view bytes(reinterpret_cast<const char *>(data + 2), size - 2);

  // The line reader reads one byte at a time, which a packet socket would
  // cut each packet to: it reads a stream.
  const int port =
      quorvel::fuzz::port_with(bytes, (choice & 1) == 0 ? SOCK_STREAM : SOCK_SEQPACKET);
  if (port == -1) return 0;

  char *buffer = static_cast<char *>(std::calloc(buffer_size, 1));
  const std::string_view echo = quorvel::fuzz::first_line(bytes);
  quorvel::Read how = quorvel::read_lines(1000 * (choice >> 4));
  if ((choice & 1) != 0) {
    how = quorvel::read_response(choice >> 4);
    how.prompt = (choice & 4) != 0;
    if ((choice & 2) != 0) notUssd = 0;  // as a USSD session reads its request
  }
  const quorvel::Exchange heard = quorvel::gather_reply(port, buffer, buffer_size, how, echo);
  notUssd = 1;
  // A reader always comes to an outcome of its own: it never reports a
  // command that was not written.
  require(heard.written());
  require(heard.error_code() == -1 || heard.ended_in(quorvel::Outcome::cme_error) ||
          heard.ended_in(quorvel::Outcome::cms_error));
  require(std::memchr(buffer, '\0', buffer_size) != nullptr);
  std::free(buffer);
  close(port);
  return 0;
}
