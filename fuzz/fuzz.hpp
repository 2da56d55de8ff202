// What the fuzz targets share: the input as the parsers take it, and output
// buffers of exactly the size the header names, so that a write one byte
// past them is an AddressSanitizer report.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorvel::fuzz {

// The input as a NUL-terminated text in a heap block of exactly its size
// plus the terminator (a NUL inside the input ends the text early, as it
// would in a reply buffer).
class Text {
 public:
  Text(const std::uint8_t *data, std::size_t size)
      : size_(size), text_(static_cast<char *>(std::malloc(size + 1))) {
    std::memcpy(text_, data, size);
    text_[size] = '\0';
  }
  ~Text() { std::free(text_); }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;

  char *c_str() { return text_; }
  // All the bytes, NUL bytes included.
  std::string_view bytes() const { return {text_, size_}; }
  // Up to the first NUL, as a reply buffer reads.
  std::string_view view() const { return {text_, std::strlen(text_)}; }

 private:
  std::size_t size_;
  char *text_;
};

// A caller's buffer of exactly N bytes.
template <std::size_t N>
class Out {
 public:
  Out() : bytes_(static_cast<char *>(std::malloc(N))) { std::memset(bytes_, 'x', N); }
  ~Out() { std::free(bytes_); }
  Out(const Out &) = delete;
  Out &operator=(const Out &) = delete;
  char *get() { return bytes_; }
  // Whether a text was left terminated within the buffer.
  bool terminated() const { return std::memchr(bytes_, '\0', N) != nullptr; }

 private:
  char *bytes_;
};

// The module's echo that a reply starts with: its first line.
inline std::string_view first_line(std::string_view reply) {
  const std::size_t end = reply.find('\n');
  return end == std::string_view::npos ? reply : reply.substr(0, end);
}

// Calls `take` with each packet of `bytes` that 0x01 separates (empty ones
// too), in order, until it returns false.
template <class Take>
void each_packet(std::string_view bytes, Take take) {
  for (std::size_t from = 0; from <= bytes.size();) {
    std::size_t to = bytes.find('\x01', from);
    if (to == std::string_view::npos) to = bytes.size();
    if (!take(bytes.substr(from, to - from))) return;
    from = to + 1;
  }
}

// The port as a reader meets it: the read end of a socket pair of `type`
// (SOCK_STREAM for a stream of bytes, SOCK_SEQPACKET to keep packets apart,
// as the port delivers what has arrived), holding `bytes` in packets that
// 0x01 separates, its other end closed after them (a reader that wants
// more sees the module leave the bus). -1 when no pair can be made.
inline int port_with(std::string_view bytes, int type) {
  int ends[2];
  if (socketpair(AF_UNIX, type, 0, ends) != 0) return -1;
  fcntl(ends[1], F_SETFL, O_NONBLOCK);  // what does not fit is dropped
  each_packet(bytes, [&](std::string_view packet) {
    return packet.empty() || write(ends[1], packet.data(), packet.size()) >= 0;
  });
  close(ends[1]);
  return ends[0];
}

// A fault that the sanitizers do not see by themselves: a broken promise of
// the function under test.
inline void require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace quorvel::fuzz
