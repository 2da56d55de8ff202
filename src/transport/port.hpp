// The module's AT port: opening and configuring it, closing it, writing a
// command, and the two readers that gather a reply.
//
// Replies arrive with every CR turned into LF by the port settings, so the
// module's "\r\nOK\r\n" is read as "\n\nOK\n\n" and a reply starts with the
// module's echo of the command.
#pragma once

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

// The line reader: reads in chunks of two line feeds, one byte at a time,
// during at most timeout_ms / 1000 + 1 slices (each a wait of up to 1 s for
// the port, then the chunk). 0 when a chunk held a final result code ("OK",
// "ERROR", "+CME ERROR:") or the port failed; -1 when the slices ran out or
// the buffer filled up first. Stores at most size - 1 bytes and a NUL.
int read_at_lines(int fd, char *buffer, int size, int timeout_ms);

// read_at_lines with the usual limit of 6000 ms (seven slices).
int read_at_reply(int fd, char *buffer, int size);

// The prompt-aware reader, for replies of unknown length: waits up to 1 s for
// the first byte, then appends what the port delivers to the text already in
// `buffer` until the reply ends or `idle_limit` idle ticks (reads that bring
// nothing, about 0.6 s each, `idle_callback` called on each) have passed.
//   0   "OK\n\n" (while notUssd is set), a "+CUSD: " answer followed by
//       silence, or the SMS prompt "\n\n>" after the echo "AT+CMGS=";
//   -1  no first byte, an error result code anywhere, or data that did not
//       end before the idle ticks or the buffer ran out;
//   -2  the idle ticks ran out without any data.
// While notUssd is 0 an "OK\n\n" empties the buffer and reading goes on.
int read_at_response(int fd, char *buffer, int size, int idle_limit, void (*idle_callback)(void));

}  // namespace quorvel
