#include "tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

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
  // The labels make a column; a report of one line has no column to make.
  std::size_t width = 0, fields = 0;
  for (const Line &line : lines_) {
    if (line.kind != Line::Kind::field) continue;
    width = std::max(width, line.label.size());
    ++fields;
  }
  const std::size_t gap = fields == 1 ? 1 : 2;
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
        out.append(width - line.label.size() + gap, ' ');
        out += line.text + "\n";
        break;
    }
  }
  return out;
}

// ------------------------------------------------------------ documents --

namespace {

// One value on one line: a line end inside a text is written \n, a
// backslash \\.
std::string one_line(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string scalar_text(const Json &value) {
  if (value.is_null()) return "";
  if (value.is_string()) return one_line(value.get_ref<const std::string &>());
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A value as the shell reads it back: as it is when it is made of
// characters the shell takes literally, in single quotes otherwise (a
// quote inside as '\'').
std::string shell_quoted(const std::string &text) {
  if (text.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.,:/+@%-") ==
      std::string::npos) {
    return text;
  }
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void flatten(const Json &value, const std::string &key, const std::string &joint,
             std::vector<std::pair<std::string, std::string>> &out) {
  if ((value.is_object() || value.is_array()) && !value.empty()) {
    std::size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
      const std::string part = value.is_object() ? it.key() : std::to_string(index);
      flatten(*it, key.empty() ? part : key + joint + part, joint, out);
    }
    return;
  }
  out.emplace_back(key, value.is_structured() ? "" : scalar_text(value));
}

}  // namespace

std::string key_lines(const Json &document) {
  std::vector<std::pair<std::string, std::string>> values;
  flatten(document, "", "__", values);
  std::string out;
  for (const auto &[key, value] : values)
    out += key + "=" + shell_quoted(value) + "\n";
  return out;
}

std::string dotted_line(const Json &document) {
  std::vector<std::pair<std::string, std::string>> values;
  flatten(document, "", ".", values);
  std::string out;
  for (const auto &[key, value] : values)
    out += "  " + key + "=" + (value.empty() ? "--" : value);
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
  if (started_) state_.unlock();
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

  // From here on the run's signals are the watch's (watch.hpp).
  state_.lock();
  started_ = true;
  watch_ = std::make_unique<Watch>(err_fd_, command_, [this](int signal) { leave_now(signal); });

  // The library's start-up line says nothing about the module: it is not
  // passed on (settings_.verbose aside, end_library() would pass it on).
  const bool verbose = std::exchange(settings_.verbose, false);
  (void)library("quorVel_init", [] { return quorVel_init(); });
  settings_.verbose = verbose;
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

std::string Tool::end_library() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(err_fd_, STDOUT_FILENO);
  ::dup2(err_fd_, STDERR_FILENO);
  std::string output;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(capture_fd_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    at += n;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  if (settings_.verbose && !output.empty()) {
    write_all(err_fd_, output);
    // A message without its line end (the port's open failure has none).
    if (output.back() != '\n') write_all(err_fd_, "\n");
  }
  // What was read is dropped from the capture; were it left there, it
  // would count for the next call too.
  (void)!::ftruncate(capture_fd_, 0);
  return output;
}

bool Tool::expect(const Result &result, std::string message, Cause cause) {
  if (result.ok()) return true;
  fail(result, std::move(message), cause);
  return false;
}

void Tool::require(const Result &result, std::string message, Cause cause) {
  if (!expect(result, std::move(message), cause)) throw Stop{};
}

void Tool::fail(const Result &result, std::string message, Cause cause,
                std::optional<ModuleCode> code) {
  if (!code) code = code_in(result.output);
  if (code && means_network(*code)) cause = Cause::network;
  failures_.push_back({result.operation, result.value, std::move(message), cause, code});
}

void Tool::stop(const Result &result, std::string message, Cause cause,
                std::optional<ModuleCode> code) {
  fail(result, std::move(message), cause, code);
  throw Stop{};
}

void Tool::require_module() {
  int status = -1;
  const Result answers = QUORVEL_CALL(*this, quorvel_getStatusAT_wRetry, &status, count());
  if (!answers.ok() || status != 1) {
    silent_attempts_ = count() + 1;
    stop(answers, "the module does not answer");
  }
}

void Tool::defer_signals(std::string left, std::function<void(Tool &)> restore,
                         std::function<std::string()> first_note) {
  watch_->defer(std::move(left), std::move(first_note));
  restore_ = std::move(restore);
}

bool Tool::interrupted() const {
  return watch_ != nullptr && watch_->signal() != 0 && !restoring_ && !accepted_;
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

Cause Tool::failure_cause() {
  std::string message;
  return cause_of(diagnose(message));
}

Exit Tool::diagnose(std::string &message) {
  if (diagnosis_) {
    message = diagnosis_->second;
    return diagnosis_->first;
  }
  const Exit status = diagnose_now(message);
  diagnosis_ = std::pair{status, message};
  return status;
}

Exit Tool::diagnose_now(std::string &message) {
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
  (void)end_library();
  if (fd < 0) {
    message = std::string("cannot open ") + port + ": " + std::strerror(open_error);
    return kNoPort;
  }
  if (silent_attempts_ == 0) {
    // The module answers an error at once; silence takes an attempt's
    // whole limit.
    const Result answers = library("quorvel_getStatusAT_wRetry", [] {
      int status = -1;
      return quorvel_getStatusAT_wRetry(&status, 0) < 0 || status != 1 ? -1 : 0;
    });
    if (!answers.ok()) silent_attempts_ = 1;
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

namespace {

Json failure_json(const Failure &failure) {
  Json entry = {{"export", failure.operation},
                {"result", failure.result},
                {"message", failure.message},
                {"cause", cause_name(failure.cause)}};
  if (failure.code) entry[kind_key(failure.code->kind)] = code_json(*failure.code);
  return entry;
}

std::string failure_text(const Failure &failure) {
  std::string text = failure.operation + " returned " + std::to_string(failure.result);
  if (!failure.message.empty()) text += ": " + failure.message;
  if (failure.code) text += " (" + code_text(*failure.code) + ")";
  return text;
}

}  // namespace

void Tool::write_outcome(Exit status, Cause cause, const std::string &message) const {
  // The failure that decided the cause, whose code the error carries.
  const Failure *deciding = nullptr;
  for (const Failure &failure : failures_) {
    if (failure.code && (failure.cause == cause || deciding == nullptr)) deciding = &failure;
  }
  if (output_written_) {
    // the rounds were the output
  } else if (settings_.format == Format::text) {
    write_all(out_fd(), report_.human());
  } else {
    Json document = report_.json();
    if (!failures_.empty()) {
      Json errors = Json::array();
      for (const Failure &failure : failures_)
        errors.push_back(failure_json(failure));
      document["errors"] = std::move(errors);
    }
    if (status != kSuccess) {
      Json error = {{"cause", cause_name(cause)},
                    {"message", message},
                    {"exit_status", static_cast<int>(status)}};
      if (deciding != nullptr && (cause == Cause::module || cause == Cause::network)) {
        error[kind_key(deciding->code->kind)] = code_json(*deciding->code);
      }
      document["error"] = std::move(error);
    }
    write_all(out_fd(), formatted(document, settings_.format));
  }
  if (status != kSuccess) write_all(err_fd_, "quorvel: " + command_ + ": " + message + "\n");
}

std::string Tool::interruption_message(int signal) const {
  std::string message = std::string("interrupted by ") + signal_name(signal);
  for (const std::string &text : notes_)
    message += "; " + text;
  return message;
}

void Tool::leave_now(int signal) {
  // The watch's thread, while the command's own is inside a library call
  // or between two: the state is taken from the command, which never gets
  // it back.
  state_.lock();
  write_outcome(static_cast<Exit>(kSignalBase + signal), Cause::interrupted,
                interruption_message(signal));
  ::_exit(kSignalBase + signal);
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

  Exit status = kSuccess;
  Cause cause = Cause::module;
  std::string message;
  if (stopped_by_ != 0) {
    status = static_cast<Exit>(kSignalBase + stopped_by_);
    cause = Cause::interrupted;
    message = interruption_message(stopped_by_);
  } else if (!failures_.empty()) {
    status = diagnose(message);
    cause = cause_of(status);
    if (message.empty()) {
      for (std::size_t i = 0; i < failures_.size(); ++i) {
        if (cause == Cause::network && failures_[i].cause != Cause::network) continue;
        if (!message.empty()) message += "; ";
        message += failure_text(failures_[i]);
      }
    }
  }
  // A signal that comes now still ends the run at once, as interrupted.
  state_.unlock();
  watch_.reset();
  state_.lock();
  begin_library();
  quorVel_end();
  (void)end_library();
  write_outcome(status, cause, message);
  return status;
}

}  // namespace quorvel::cli
