// The SIM's access codes (PIN, PUK) for the commands that need them. A code
// is never taken from the command line: it comes from a file descriptor
// (--pin-fd N, one code per line), from an environment variable, or from a
// prompt on the controlling terminal with echo off. It is kept in a fixed
// buffer that is wiped when it goes, and no message ever shows it.
#pragma once

#include <cstddef>

namespace quorvel::cli {

class Code {
 public:
  Code() = default;
  ~Code();
  Code(const Code &) = delete;
  Code &operator=(const Code &) = delete;
  Code(Code &&other) noexcept;
  Code &operator=(Code &&other) noexcept;

  const char *c_str() const { return text_; }
  std::size_t size() const { return size_; }
  bool operator==(const Code &other) const;

  static constexpr std::size_t kCapacity = 32;  // longer input is refused

 private:
  friend class CodeReader;
  char text_[kCapacity + 1] = {};
  std::size_t size_ = 0;
};

enum class CodeKind {
  pin,  // 4 to 8 digits
  puk,  // 8 digits
};

class CodeReader {
 public:
  // fd: --pin-fd, or -1 when not given.
  explicit CodeReader(int fd) : fd_(fd) {}

  // The next code: the next line of the descriptor when one was given;
  // otherwise the environment variable (which is then wiped and removed, so
  // that neither this process's environment nor a program it starts keeps
  // it); otherwise asked for on the terminal. A new code asked for on the
  // terminal is asked twice. Throws UsageError when there is none or it is
  // not a code of its kind (the message never shows it).
  Code read(CodeKind kind, const char *variable, const char *prompt, bool confirm = false);

 private:
  int fd_;
};

}  // namespace quorvel::cli
