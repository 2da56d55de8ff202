// The line reader.
//
// A reply is read in chunks: a chunk ends after its second line feed, after
// half a second of silence, or when the buffer is full. Each chunk is looked
// at by itself; the first that holds a final result code on a line of its
// own ends the reply. Bytes are read one at a time so that a chunk ends
// exactly at its second line feed. The module's echo and its "OK" therefore
// take two or three chunks, and each chunk with text uses up one slice of
// the reader's limit, so a reply of many lines can outlast the limit
// although the module is still sending. A chunk of line feeds alone, or of
// one unsolicited result code ("RING" in the middle of a reply), uses up no
// slice; the reader still ends one second after its limit at the latest.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "quorvel.h"
#include "transport/port.hpp"
#include "transport/result_codes.hpp"
#include "transport/text.hpp"

// Set by the blind search while it reads the scan reply.
QUORVEL_API int32_t isBlindSearch = 0;

namespace quorvel {
namespace {

enum class Slice { nothing, data, failure };

// Milliseconds of the monotonic clock, which no step of the wall clock moves.
std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a chunk uses up no slice: it holds only line feeds, or one
// unsolicited result code between them.
bool free_chunk(std::string_view chunk) {
  while (!chunk.empty() && chunk.front() == '\n')
    chunk.remove_prefix(1);
  while (!chunk.empty() && chunk.back() == '\n')
    chunk.remove_suffix(1);
  return chunk.empty() ||
         (chunk.find('\n') == std::string_view::npos && result_codes::is_unsolicited(chunk));
}

// A wait on the port that failed ends the reply, except for a signal taken
// during a blind search, which counts as a slice without data.
Slice wait_failed(int error, const Read &how) {
  std::printf("Error Code: %s, PID=%d\n\n", std::strerror(error), getpid());
  if (error == EINTR && (how.blind_search || isBlindSearch != 0)) {
    std::printf("Is Blind Search\n");
    return Slice::nothing;
  }
  return Slice::failure;
}

// Reads one chunk at `length`, keeping the buffer NUL-terminated; a chunk
// also ends at `deadline`.
Slice read_chunk(int fd, char *buffer, int size, int &length, std::int64_t deadline) {
  const int start = length;
  int line_feeds = 0;
  while (length < size - 1 && line_feeds < 2 && monotonic_ms() < deadline) {
    char byte = 0;
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 || (got == 0 && port_hung_up(fd))) {
      buffer[length] = '\0';
      return Slice::failure;
    }
    if (got == 0) break;  // half a second of silence
    buffer[length++] = byte;
    if (byte == '\n') ++line_feeds;
  }
  buffer[length] = '\0';
  return length > start ? Slice::data : Slice::nothing;
}

// One slice: a wait of up to 1 s for the port (less when the deadline is
// nearer), then the chunk that follows.
Slice read_slice(int fd, char *buffer, int size, int &length, const Read &how,
                 std::int64_t deadline) {
  const std::int64_t left = deadline - monotonic_ms();
  if (left <= 0) return Slice::nothing;
  pollfd port{fd, POLLIN, 0};
  const int ready = poll(&port, 1, left < 1000 ? static_cast<int>(left) : 1000);
  if (ready == 0) return Slice::nothing;
  if (ready < 0) return wait_failed(errno, how);
  if ((port.revents & POLLNVAL) != 0) return wait_failed(EBADF, how);
  return read_chunk(fd, buffer, size, length, deadline);
}

}  // namespace

Exchange read_lines_classified(int fd, char *buffer, int size, const Read &how,
                               std::string_view echo) {
  if (buffer == nullptr || size < 1) return {Outcome::buffer_full};
  const double slice_limit = how.limit / 1000.0 + 1;
  // However many chunks were free, the reader ends one second after the
  // time its slices allow.
  int most_slices = 1;
  while (most_slices < slice_limit)
    ++most_slices;
  const std::int64_t deadline = monotonic_ms() + (most_slices + 1) * std::int64_t{1000};

  int length = 0;
  buffer[0] = '\0';
  int slices = 0;
  do {
    const int chunk = length;
    const Slice status = read_slice(fd, buffer, size, length, how, deadline);
    if (status == Slice::failure) return {Outcome::port_failure};
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    if (status == Slice::data) {
      const auto final =
          result_codes::find_final(text, static_cast<std::size_t>(chunk), 1, echo, how.finals);
      if (final) return {final->outcome, final->code};
    }
    if (status != Slice::data || !free_chunk(slice(text, static_cast<std::size_t>(chunk)))) {
      ++slices;
    }
    // A full buffer without a final result code: nothing more can be kept.
    if (length == size - 1) return {Outcome::buffer_full};
  } while (slices < slice_limit && monotonic_ms() < deadline);
  return {length > 0 ? Outcome::cut_off : Outcome::silent};
}

int read_at_lines(int fd, char *buffer, int size, int timeout_ms) {
  return line_reader_result(
      read_lines_classified(fd, buffer, size, read_lines(timeout_ms), {}).outcome);
}

int read_at_reply(int fd, char *buffer, int size) {
  return read_at_lines(fd, buffer, size, 6000);
}

}  // namespace quorvel
