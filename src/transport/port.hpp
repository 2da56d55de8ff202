// The module's AT port: opening and configuring it, closing it, writing a
// command or bytes, and waiting for it to become readable. What is read,
// and when a reply ends, is the readers' (transport/readers.hpp).
#pragma once

#include <cstddef>

namespace quorvel {

// The writer's buffer: a command takes at most 253 characters with CR LF
// appended, 255 without.
inline constexpr int kCommandBufferSize = 256;

// Opens the port and configures it: 115200 baud, raw 8N1, no flow control,
// CR read as LF, reads return after 0.5 s of silence. Pending input is
// discarded, so that nothing received before (unsolicited results, a late
// answer to an earlier command) reaches the next reply. Returns the
// descriptor or -1; prints nothing.
int open_modem_port();

// Closes `fd` if it is greater than 0.
void close_modem_port(int fd);

// Writes `command`, and CR LF when `append_crlf` is 1, in one write. 0 when
// every byte was written; -1 for a short or failed write and for a command
// that does not fit the writer's buffer (nothing is written then).
int write_at_command(int fd, const char *command, int append_crlf);

// Writes `size` bytes as they are (data the module takes after "CONNECT",
// NUL bytes included) in one write. 0 when every byte was written; -1 for a
// short or failed write.
int write_at_bytes(int fd, const char *bytes, std::size_t size);

// Whether the other end of the port has gone (the module left the bus): a
// read then gives nothing at once, for ever, and no wait will bring data.
bool port_hung_up(int fd);

// A wait of up to `timeout_ms` for the port to become readable or to report
// an exceptional condition (failed for a descriptor that is not open).
enum class Wait : unsigned char { ready, timed_out, failed };
Wait wait_for_port(int fd, int timeout_ms);

}  // namespace quorvel
