#include "codes.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "quorvel.h"

#include "tool.hpp"

namespace quorvel::cli {
namespace {

void wipe(void *data, std::size_t size) {
  explicit_bzero(data, size);
}

// The terminal while a prompt runs with echo off: its own settings, which
// the signal handler restores too when the prompt is interrupted or stopped,
// and the prompt's, which it puts back when a stopped prompt goes on.
int g_terminal = -1;
termios g_saved;
termios g_quiet;
const char *g_prompt = "";

constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void restore_terminal() {
  if (g_terminal >= 0) ::tcsetattr(g_terminal, TCSAFLUSH, &g_saved);
}

extern "C" void restore_and_reraise(int signal);

void catch_signal(int signal) {
  struct sigaction action = {};
  action.sa_handler = restore_and_reraise;
  ::sigaction(signal, &action, nullptr);
}

extern "C" void restore_and_reraise(int signal) {
  const int saved_errno = errno;
  restore_terminal();
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Only a stop comes back here, once the process goes on: echo off again,
  // and the prompt again, since the stop dropped what was typed.
  catch_signal(signal);
  if (g_terminal >= 0) {
    ::tcsetattr(g_terminal, TCSAFLUSH, &g_quiet);
    (void)!::write(g_terminal, "\n", 1);
    (void)!::write(g_terminal, g_prompt, strlen(g_prompt));
  }
  errno = saved_errno;
}

// Reads one line from fd into text, byte by byte, so that the next code's
// line stays unread. False on end of input before a line end and nothing
// read, on an error, or when the line is too long (then it is consumed).
bool read_line(int fd, char *text, std::size_t &size) {
  size = 0;
  bool too_long = false;
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (size < Code::kCapacity) {
      text[size++] = c;
    } else {
      too_long = true;
    }
  }
  if (size > 0 && text[size - 1] == '\r') text[--size] = '\0';
  text[size] = '\0';
  return any && !too_long;
}

const char *kind_name(CodeKind kind) {
  return kind == CodeKind::puk ? "PUK" : "PIN";
}

void check(const Code &code, CodeKind kind) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code.c_str()[i] < '0' || code.c_str()[i] > '9') {
      throw UsageError(std::string("the ") + kind_name(kind) + " is made of digits only");
    }
  }
  if (kind == CodeKind::puk && code.size() != QUORVEL_PUK_LENGTH) {
    throw UsageError("the PUK is " + std::to_string(QUORVEL_PUK_LENGTH) + " digits");
  }
  if (kind == CodeKind::pin && (code.size() < QUORVEL_PIN_MIN || code.size() > QUORVEL_PIN_MAX)) {
    throw UsageError("a PIN is " + std::to_string(QUORVEL_PIN_MIN) + " to " +
                     std::to_string(QUORVEL_PIN_MAX) + " digits");
  }
}

}  // namespace

Code::~Code() {
  wipe(text_, sizeof text_);
}

Code::Code(Code &&other) noexcept {
  *this = std::move(other);
}

Code &Code::operator=(Code &&other) noexcept {
  if (this != &other) {
    memcpy(text_, other.text_, sizeof text_);
    size_ = other.size_;
    wipe(other.text_, sizeof other.text_);
    other.size_ = 0;
  }
  return *this;
}

bool Code::operator==(const Code &other) const {
  return size_ == other.size_ && memcmp(text_, other.text_, size_) == 0;
}

Code CodeReader::read(CodeKind kind, const char *variable, const char *prompt, bool confirm) {
  Code code;
  if (fd_ >= 0) {
    if (!read_line(fd_, code.text_, code.size_)) {
      throw UsageError(std::string("no ") + kind_name(kind) + " on descriptor " +
                       std::to_string(fd_) + " (one code per line)");
    }
    check(code, kind);
    return code;
  }

  if (char *value = std::getenv(variable)) {
    const std::size_t size = strlen(value);
    if (size > Code::kCapacity) {
      wipe(value, size);
      ::unsetenv(variable);
      throw UsageError(std::string(variable) + " is too long for a code");
    }
    memcpy(code.text_, value, size);
    code.size_ = size;
    // The environment block stays readable by others of the same user for
    // the life of the process (/proc/<pid>/environ): wipe the code there.
    wipe(value, size);
    ::unsetenv(variable);
    check(code, kind);
    return code;
  }

  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    throw UsageError(std::string("no ") + kind_name(kind) + ": set " + variable +
                     ", pass --pin-fd N, or run on a terminal to be asked for it");
  }
  auto ask = [&](const char *question, Code &into) {
    // The run's signals are the watch thread's (watch.hpp); while the
    // prompt waits, this thread takes them itself, so that a Ctrl-C puts
    // the terminal back and ends the run at once.
    sigset_t prompt_signals, before;
    sigemptyset(&prompt_signals);
    for (const int signal : kPromptSignals)
      sigaddset(&prompt_signals, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &prompt_signals, &before);
    const bool is_terminal = ::tcgetattr(terminal, &g_saved) == 0;
    if (is_terminal) {
      g_quiet = g_saved;
      g_quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
      g_prompt = question;
      g_terminal = terminal;
      for (const int signal : kPromptSignals)
        catch_signal(signal);
      ::tcsetattr(terminal, TCSAFLUSH, &g_quiet);
    }
    (void)!::write(terminal, question, strlen(question));
    const bool got = read_line(terminal, into.text_, into.size_);
    if (is_terminal) {
      restore_terminal();
      g_terminal = -1;
      for (const int signal : kPromptSignals)
        ::signal(signal, SIG_DFL);
    }
    (void)!::write(terminal, "\n", 1);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return got;
  };
  const bool got = ask(prompt, code);
  if (!got) {
    ::close(terminal);
    throw UsageError(std::string("no ") + kind_name(kind) + " given");
  }
  if (confirm) {
    Code again;
    const bool repeated = ask("Repeat it: ", again);
    if (!repeated || !(again == code)) {
      ::close(terminal);
      throw UsageError(std::string("the two entries of the new ") + kind_name(kind) + " differ");
    }
  }
  ::close(terminal);
  check(code, kind);
  return code;
}

}  // namespace quorvel::cli
