// The reply of an exchange that steps over late answers, and the listing of
// stored messages, both as the port delivers them: split anywhere, with
// pauses, echoed or not. The input is the command (its first line), then
// the module's bytes in packets:
//   <command> "\n" <count> <packet> 0x01 <packet> 0x01 ...
// The packets go through a socket pair to the prompt-aware reader, which
// reads one per read as the port delivers what has come; the listing's rule
// ends the read when it says so. Every prefix of what came is walked too.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz.hpp"
#include "ops/messaging.hpp"
#include "transport/readers.hpp"
#include "transport/result_codes.hpp"

namespace rc = quorvel::result_codes;
using quorvel::fuzz::require;

namespace {

// Headers that the walk counts in `listing`, at most.
int headers(std::string_view listing) {
  int count = 0;
  for (std::size_t at = 0; at < listing.size();) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string_view::npos) end = listing.size();
    if (quorvel::ops::message_header(listing.substr(at, end - at))) ++count;
    at = end + 1;
  }
  return count;
}

void check_listing(std::string_view text, int expected) {
  const std::size_t step = text.size() > 512 ? 7 : 1;  // a long input at fewer cuts
  for (std::size_t cut = 0; cut <= text.size(); cut += step) {
    const std::string_view prefix = text.substr(0, cut);
    if (const auto end = quorvel::ops::listing_end(prefix, expected)) {
      // It ends at a final code, and only once every message it counted
      // has come.
      require(quorvel::is_final(end->outcome));
      require(headers(prefix) >= expected);
    }
  }
}

void check_reply_start(std::string_view text, std::string_view command) {
  const std::size_t start = rc::reply_start(text, command);
  if (start == std::string_view::npos) return;
  require(start <= text.size());
  const std::string_view rest = text.substr(start);
  // The echo, whole or still arriving.
  require(rest.substr(0, command.size()) == command.substr(0, rest.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos || line_end + 1 >= input.size()) return 0;
  const std::string_view command = input.substr(0, line_end);
  const int expected = static_cast<unsigned char>(input[line_end + 1]) % 8;
  const std::string_view bytes = input.substr(line_end + 2);

  std::string whole;
  quorvel::fuzz::each_packet(bytes, [&](std::string_view packet) {
    whole.append(packet);
    return true;
  });
  check_listing(whole, expected);
  if (!command.empty()) check_reply_start(whole, command);

  const int port = quorvel::fuzz::port_with(bytes, SOCK_SEQPACKET);
  if (port == -1) return 0;
  char buffer[1000] = {};
  const quorvel::Exchange heard = quorvel::gather_reply(
      port, buffer, sizeof buffer,
      quorvel::read_response(0).ending_by(quorvel::ops::listing_end, expected), command);
  close(port);
  require(buffer[sizeof buffer - 1] == '\0');
  // The headers among the bytes the reader stored (a module's NUL byte, the
  // '@' of its GSM set, is one of them).
  if (heard.is_ok()) require(headers({buffer, sizeof buffer - 1}) >= expected);
  return 0;
}
