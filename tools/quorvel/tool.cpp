#include "tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "build.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

constexpr signed char kDefaultRetries = 2;
// How long one attempt waits for an ordinary answer.
constexpr int kAttemptSeconds = 7;

int duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throw std::system_error(errno, std::generic_category(), "dup");
  return copy;
}

}  // namespace

// ----------------------------------------------------------------- Report --

void Report::add(const std::string &pointer, std::string label, Json value, std::string text) {
  set(pointer, std::move(value));
  line(std::move(label), std::move(text));
}

void Report::set(const std::string &pointer, Json value) {
  json_[Json::json_pointer(pointer)] = std::move(value);
}

void Report::line(std::string label, std::string text) {
  lines_.push_back({Line::Kind::field, std::move(label), std::move(text), in_section_});
}

void Report::heading(std::string title) {
  lines_.push_back({Line::Kind::heading, std::move(title), {}, false});
  in_section_ = true;
}

void Report::block(std::string text) {
  lines_.push_back({Line::Kind::block, {}, std::move(text), false});
}

std::string Report::human() const {
  std::size_t width = 0;
  for (const Line &line : lines_) {
    if (line.kind == Line::Kind::field) width = std::max(width, line.label.size());
  }
  std::string out;
  for (const Line &line : lines_) {
    switch (line.kind) {
      case Line::Kind::heading:
        out += line.label + "\n";
        break;
      case Line::Kind::block:
        out += line.text;
        if (!line.text.empty() && line.text.back() != '\n') out += '\n';
        break;
      case Line::Kind::field:
        if (line.indented) out += "  ";
        out += line.label;
        out.append(width - line.label.size() + 2, ' ');
        out += line.text + "\n";
        break;
    }
  }
  return out;
}

// ------------------------------------------------------------ documents --

namespace {

std::string scalar_text(const Json &value) {
  if (value.is_null()) return "--";
  if (value.is_string()) {
    // One value per line: a line end inside a text is written as \n.
    std::string text;
    for (const char c : value.get_ref<const std::string &>()) {
      if (c == '\n') {
        text += "\\n";
      } else if (c == '\\') {
        text += "\\\\";
      } else {
        text += c;
      }
    }
    return text;
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void flatten(const Json &value, const std::string &key, std::string &out) {
  if (value.is_object() || value.is_array()) {
    if (value.empty()) {
      out += key + ": --\n";
      return;
    }
    std::size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
      const std::string part = value.is_object() ? it.key() : std::to_string(index);
      flatten(*it, key.empty() ? part : key + "." + part, out);
    }
    return;
  }
  out += key + ": " + scalar_text(value) + "\n";
}

}  // namespace

std::string key_lines(const Json &document) {
  std::string out;
  flatten(document, "", out);
  return out;
}

std::string formatted(const Json &document, Format format) {
  switch (format) {
    case Format::json:
      // The module's texts (a reply passed through, a message, a USSD
      // answer) need not be UTF-8: a byte that is not becomes U+FFFD, so
      // that the run still gives its one document.
      return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    case Format::keys:
      return key_lines(document);
    case Format::text:
      break;
  }
  return "";
}

// ------------------------------------------------------------------- Tool --

Tool::Tool(Settings settings, std::string command)
    : settings_(settings), command_(std::move(command)) {}

Tool::~Tool() {
  watch_.reset();
  if (capture_fd_ >= 0) ::close(capture_fd_);
}

void Tool::start() {
  // The library writes its messages with printf to standard output (a few
  // to standard error). The tool's own output keeps the original standard
  // output; the library's is captured while it runs and, with --verbose,
  // passed on to standard error, whole lines only, so that it never mixes
  // into the tool's output (a JSON document stays parseable) nor into the
  // tool's error line.
  std::fflush(stdout);
  std::fflush(stderr);
  out_fd_ = duplicate(STDOUT_FILENO);
  err_fd_ = duplicate(STDERR_FILENO);
  std::FILE *capture = std::tmpfile();
  if (capture == nullptr) throw std::system_error(errno, std::generic_category(), "tmpfile");
  capture_fd_ = duplicate(::fileno(capture));
  std::fclose(capture);
  ::fcntl(capture_fd_, F_SETFL, O_APPEND);
  // Between library calls anything written to standard output is not the
  // tool's output either.
  ::dup2(err_fd_, STDOUT_FILENO);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  // The library's start-up line says nothing about the module: it is not
  // passed on.
  begin_library();
  quorVel_init();
  std::fflush(stdout);
  std::fflush(stderr);
  // What was passed on is dropped from the capture; were it left there, it
  // would be passed on again.
  if (::ftruncate(capture_fd_, 0) == 0) passed_on_ = 0;
  end_library();
}

signed char Tool::count() const {
  return settings_.retries < 0 ? kDefaultRetries : static_cast<signed char>(settings_.retries);
}

signed char Tool::count_once() const {
  return settings_.retries < 0 ? 0 : static_cast<signed char>(settings_.retries);
}

void Tool::begin_library() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(capture_fd_, STDOUT_FILENO);
  ::dup2(capture_fd_, STDERR_FILENO);
}

void Tool::end_library() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(err_fd_, STDOUT_FILENO);
  ::dup2(err_fd_, STDERR_FILENO);
  if (settings_.verbose) pass_on_library_output();
  if (!at_line_start_) {
    // A message without its line end (the port's open failure has none).
    write_all(err_fd_, "\n");
    at_line_start_ = true;
  }
  // What was passed on is dropped from the capture; were it left there, it
  // would be passed on again.
  if (::ftruncate(capture_fd_, 0) == 0) passed_on_ = 0;
}

void Tool::pass_on_library_output() {
  std::fflush(stdout);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(capture_fd_, buffer, sizeof buffer, passed_on_);
    if (n <= 0) break;
    passed_on_ += n;
    write_all(err_fd_, {buffer, static_cast<std::size_t>(n)});
    at_line_start_ = buffer[n - 1] == '\n';
  }
}

bool Tool::expect(const Result &result, std::string message, Cause cause) {
  if (result.ok()) return true;
  fail(result.operation, result.value, std::move(message), cause);
  return false;
}

void Tool::require(const Result &result, std::string message, Cause cause) {
  if (!expect(result, std::move(message), cause)) throw Stop{};
}

void Tool::fail(const char *operation, int result, std::string message, Cause cause) {
  failures_.push_back({operation, result, std::move(message), cause});
}

void Tool::stop(const char *operation, int result, std::string message, Cause cause) {
  fail(operation, result, std::move(message), cause);
  throw Stop{};
}

void Tool::require_module() {
  int status = -1;
  const Result answers = QUORVEL_CALL(*this, quorvel_getStatusAT_wRetry, &status, count());
  if (!answers.ok() || status != 1) {
    silent_attempts_ = count() + 1;
    stop(answers.operation, answers.value, "the module does not answer");
  }
}

void Tool::defer_signals(std::string left, std::function<void(Tool &)> restore) {
  watch_ = std::make_unique<Watch>(err_fd_, command_, std::move(left));
  restore_ = std::move(restore);
}

bool Tool::interrupted() const {
  return watch_ != nullptr && watch_->signal() != 0 && !restoring_;
}

void Tool::interrupt() {
  restoring_ = true;
  stopped_by_ = watch_->signal();
  if (restore_) {
    try {
      restore_(*this);
    } catch (const Stop &) {
      // the failure is recorded
    }
  }
  throw Interrupted{stopped_by_};
}

Exit Tool::diagnose(std::string &message) {
  // The port first: a module that is gone or a wrong port explain every
  // failure at once. It is opened under the modem lock, as the library
  // opens it, and closed at once.
  const char *port = built_port_path();
  begin_library();
  const int locked = quorvel_sem_lock();
  const int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const int open_error = errno;
  if (fd >= 0) ::close(fd);
  if (locked == 0) quorvel_sem_unlock();
  end_library();
  if (fd < 0) {
    message = std::string("cannot open ") + port + ": " + std::strerror(open_error);
    return kNoPort;
  }
  if (silent_attempts_ == 0) {
    // The module answers an error at once; silence takes an attempt's
    // whole limit.
    int status = -1;
    begin_library();
    const int value = quorvel_getStatusAT_wRetry(&status, 0);
    end_library();
    if (value < 0 || status != 1) silent_attempts_ = 1;
  }
  if (silent_attempts_ > 0) {
    message = std::string(port) + " opened, the module did not answer within about " +
              std::to_string(kAttemptSeconds * silent_attempts_) + " s";
    return kNoAnswer;
  }
  for (const Failure &failure : failures_) {
    if (failure.cause == Cause::network) return kNetwork;
  }
  return kRefused;
}

int Tool::finish() {
  // A signal that came during the last library call, or after it, ends
  // the run as an interrupted one, with what it changed restored.
  if (stopped_by_ == 0 && interrupted()) {
    try {
      interrupt();
    } catch (const Interrupted &) {
    }
  }
  watch_.reset();
  begin_library();
  quorVel_end();
  end_library();

  Exit status = kSuccess;
  std::string cause, message;
  if (stopped_by_ != 0) {
    status = static_cast<Exit>(kSignalBase + stopped_by_);
    cause = "interrupted";
    message = std::string("interrupted by ") + signal_name(stopped_by_);
    for (const std::string &text : notes_)
      message += "; " + text;
  } else if (!failures_.empty()) {
    status = diagnose(message);
    cause = status == kNoPort     ? "no_port"
            : status == kNoAnswer ? "no_answer"
            : status == kNetwork  ? "network"
                                  : "module";
    if (message.empty()) {
      for (std::size_t i = 0; i < failures_.size(); ++i) {
        const Failure &failure = failures_[i];
        if (i > 0) message += "; ";
        message += failure.operation + " returned " + std::to_string(failure.result);
        if (!failure.message.empty()) message += ": " + failure.message;
      }
    }
  }

  if (output_written_) {
    // the rounds were the output
  } else if (settings_.format == Format::text) {
    write_all(out_fd_, report_.human());
  } else {
    Json document = report_.json();
    if (!failures_.empty()) {
      Json errors = Json::array();
      for (const Failure &failure : failures_) {
        errors.push_back({{"export", failure.operation},
                          {"result", failure.result},
                          {"message", failure.message}});
      }
      document["errors"] = std::move(errors);
    }
    if (status != kSuccess) {
      document["error"] = {
          {"cause", cause}, {"message", message}, {"exit_status", static_cast<int>(status)}};
    }
    write_all(out_fd_, formatted(document, settings_.format));
  }
  if (status == kSuccess) return status;

  write_all(err_fd_, "quorvel: " + command_ + ": " + message + "\n");
  return status;
}

}  // namespace quorvel::cli
