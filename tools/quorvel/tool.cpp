#include "tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "quorvel.h"

namespace quorvel::cli {
namespace {

constexpr signed char kDefaultRetries = 2;

int duplicate(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throw std::system_error(errno, std::generic_category(), "dup");
  return copy;
}

}  // namespace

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

// ------------------------------------------------------------------- Tool --

Tool::Tool(Settings settings) : settings_(settings) {}

Tool::~Tool() {
  if (capture_fd_ >= 0) ::close(capture_fd_);
}

void Tool::start() {
  // The library writes its messages with printf to standard output (a few
  // to standard error). The tool's own output keeps the original standard
  // output; the library's is captured while it runs and passed on to
  // standard error, whole lines only, so that it never mixes into the
  // tool's output (a JSON document stays parseable) nor into the tool's
  // error line.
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
  pass_on_library_output();
  if (!at_line_start_) {
    // A message without its line end (the port's open failure has none).
    if (!settings_.quiet) write_all(err_fd_, "\n");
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
    if (!settings_.quiet) write_all(err_fd_, {buffer, static_cast<std::size_t>(n)});
    at_line_start_ = buffer[n - 1] == '\n';
  }
}

bool Tool::expect(const Result &result, std::string message) {
  if (result.ok()) return true;
  fail(result.operation, result.value, std::move(message));
  return false;
}

void Tool::require(const Result &result, std::string message) {
  if (!expect(result, std::move(message))) throw Stop{};
}

void Tool::fail(const char *operation, int result, std::string message) {
  failures_.push_back({operation, result, std::move(message)});
}

void Tool::stop(const char *operation, int result, std::string message) {
  fail(operation, result, std::move(message));
  throw Stop{};
}

void Tool::require_module() {
  int status = -1;
  const Result answers = QUORVEL_CALL(*this, quorvel_getStatusAT_wRetry, &status, count());
  if (!answers.ok() || status != 1) {
    stop(answers.operation, answers.value, "the module does not answer");
  }
}

void Tool::write_out(const std::string &text) const {
  write_all(out_fd_, text);
}

void Tool::write_err(const std::string &text) const {
  write_all(err_fd_, text);
}

int Tool::finish(const std::string &command) {
  begin_library();
  quorVel_end();
  end_library();
  if (settings_.json) {
    Json document = report_.json();
    if (!failures_.empty()) {
      Json errors = Json::array();
      for (const Failure &failure : failures_) {
        errors.push_back({{"operation", failure.operation},
                          {"result", failure.result},
                          {"message", failure.message}});
      }
      document["errors"] = std::move(errors);
    }
    // The module's texts (a reply passed through, a message, a USSD answer)
    // need not be UTF-8: a byte that is not becomes U+FFFD, so that the run
    // still gives its one document.
    write_out(document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  } else {
    write_out(report_.human());
  }
  if (failures_.empty()) return 0;

  std::string line = "quorvel: " + command + ": ";
  for (std::size_t i = 0; i < failures_.size(); ++i) {
    const Failure &failure = failures_[i];
    if (i > 0) line += "; ";
    line += failure.operation + " returned " + std::to_string(failure.result);
    if (!failure.message.empty()) line += ": " + failure.message;
  }
  write_err(line + "\n");
  return 1;
}

}  // namespace quorvel::cli
