// What every command of the quorvel tool shares: the library's own output
// kept apart from the tool's, the retry count, the report that becomes the
// human output or the JSON document, and the failures that become the
// error line and the exit status.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "causes.hpp"
#include "output.hpp"
#include "watch.hpp"

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

// A command line that parses but cannot be run (exit status 2): the
// argument at fault, when there is one, and the rule it breaks. The message
// never repeats an access code.
struct UsageError : std::runtime_error {
  explicit UsageError(const std::string &message, std::string argument_name = {})
      : std::runtime_error(argument_name.empty() ? message : argument_name + ": " + message),
        argument(std::move(argument_name)) {}
  std::string argument;
};

// What one call of the library returned, and what the library printed
// meanwhile (its trace lines, which show some of the module's answers).
struct Result {
  const char *operation;
  int value;
  std::string output = {};
  bool ok() const { return value >= 0; }
};

// One failed call: which export, what it returned and what that means;
// who said no (the module, or the network behind it: Cause::module or
// Cause::network), and the module's error code when its answer showed one.
struct Failure {
  std::string operation;
  int result;
  std::string message;
  Cause cause = Cause::module;
  std::optional<ModuleCode> code = std::nullopt;
};

// Thrown to end a command once its failure is recorded.
struct Stop {};

// A value's JSON key (its path below the document, "csq/rssi_dbm") and its
// label for people. Each family keeps its fields in one table.
struct Field {
  const char *key;
  const char *label;
};

// A command's findings, as labelled lines for people and as one JSON
// document for scripts. Keys are JSON pointers ("/cell/rsrp").
class Report {
 public:
  // A line for people and a value for scripts.
  void add(const std::string &pointer, std::string label, Json value, std::string text);
  void add(const Field &field, Json value, std::string text) {
    add(std::string("/") + field.key, field.label, std::move(value), std::move(text));
  }
  // Only in the JSON document, or only in the human output.
  void set(const std::string &pointer, Json value);
  void line(std::string label, std::string text);
  // A heading; the lines after it are indented, up to the next heading.
  void heading(std::string title);
  // Text for people as it is (a table, a message body).
  void block(std::string text);

  const Json &json() const { return json_; }
  std::string human() const;

 private:
  struct Line {
    enum class Kind { field, heading, block } kind;
    std::string label;
    std::string text;
    bool indented;
  };
  Json json_ = Json::object();
  std::vector<Line> lines_;
  bool in_section_ = false;
};

enum class Format { text, json, keys };

struct Settings {
  Format format = Format::text;
  bool quiet = false;    // no progress and no notes on standard error
  bool verbose = false;  // the library's own trace lines on standard error
  int retries = -1;      // -1: not given
};

// Thrown to end a command that a deferred signal interrupted, once the
// call under way has returned and what the command changed is restored.
struct Interrupted {
  int signal;
};

class Tool {
 public:
  Tool(Settings settings, std::string command);
  ~Tool();
  Tool(const Tool &) = delete;
  Tool &operator=(const Tool &) = delete;

  // Keeps the tool's output on duplicates of the original standard output
  // and error, then initialises the library.
  void start();

  // The retry count of the exports: --retries, or 2.
  signed char count() const;
  // For exports whose every attempt acts on the network again (an SMS sent,
  // a USSD request, a call dialled): --retries, or none.
  signed char count_once() const;

  // Runs one library call with the library's output captured (passed on to
  // standard error only with --verbose). When a deferred signal has come
  // in, no further call starts: what the command changed is restored and
  // the command ends (the call during which it came has returned, and the
  // command has reported what it did).
  template <class Call>
  Result call(const char *operation, Call &&run) {
    if (interrupted()) interrupt();
    return library(operation, std::forward<Call>(run));
  }

  // Records a failure when the call failed; true when it succeeded. An
  // error code of the module's in the call's messages goes with it, and
  // one that means the network makes it the network's refusal.
  bool expect(const Result &result, std::string message, Cause cause = Cause::module);
  // The same, and ends the command when it failed.
  void require(const Result &result, std::string message, Cause cause = Cause::module);
  void fail(const Result &result, std::string message, Cause cause = Cause::module,
            std::optional<ModuleCode> code = std::nullopt);
  [[noreturn]] void stop(const Result &result, std::string message, Cause cause = Cause::module,
                         std::optional<ModuleCode> code = std::nullopt);
  // Ends the command at once when the module does not answer "AT", so that a
  // command of many queries does not wait out each of them in turn.
  void require_module();

  // Until a command calls this, SIGINT, SIGTERM and SIGHUP end the run at
  // once with what it has found (see watch.hpp). From here to the end of
  // the command, they wait for the library call under way. `restore` then
  // puts back what the command changed (it may call the library and note()
  // what it did); `left` says what state the module may be in when a
  // second Ctrl-C stops the tool at once; `first_note`, when given, is
  // what the first signal's line says instead of the usual.
  void defer_signals(std::string left, std::function<void(Tool &)> restore = {},
                     std::function<std::string()> first_note = {});
  Watch *watch() { return watch_.get(); }
  // A note for the line that ends an interrupted run ("radio back on").
  void note(std::string text) { notes_.push_back(std::move(text)); }

  // Why the calls so far failed: no_port, no_answer, network or module
  // (the same cause the run ends with, worked out once).
  Cause failure_cause();

  Report &report() { return report_; }
  // For a command that runs queries in rounds (watch): the round's report
  // and failures, handed over and begun anew.
  Report take_report() { return std::exchange(report_, Report{}); }
  std::vector<Failure> take_failures() { return std::exchange(failures_, {}); }
  // Such a command writes its output as it goes: finish() writes no
  // report.
  void output_written() { output_written_ = true; }
  // A signal that ends such a command is its normal end: exit status 0.
  void accept_interruption() {
    stopped_by_ = 0;
    restoring_ = false;
    accepted_ = true;
  }
  const Settings &settings() const { return settings_; }

  // Prints the report (and the failures) and gives the exit status.
  int finish();

  // The tool's own standard error, for progress shown while the library
  // works.
  int error_fd() const { return err_fd_; }
  // The tool's own standard output.
  int out_fd() const { return out_fd_ >= 0 ? out_fd_ : 1; }

 private:
  bool interrupted() const;
  [[noreturn]] void interrupt();
  // One library call with its output captured. The command's state is
  // free meanwhile, for a signal that ends the run at once.
  template <class Call>
  Result library(const char *operation, Call &&run) {
    state_.unlock();
    begin_library();
    const int value = run();
    std::string output = end_library();
    state_.lock();
    return {operation, value, std::move(output)};
  }
  // The report, the failures and the line for `status`.
  void write_outcome(Exit status, Cause cause, const std::string &message) const;
  std::string interruption_message(int signal) const;
  // A signal that ends a run at once (on the watch's thread).
  [[noreturn]] void leave_now(int signal);
  void begin_library();
  // Ends the capture of the library's output and gives what it wrote.
  std::string end_library();
  // Why the failed calls failed, for the exit status: the port, the module's
  // silence, the network or the module itself (worked out once).
  Exit diagnose(std::string &message);
  Exit diagnose_now(std::string &message);
  std::optional<std::pair<Exit, std::string>> diagnosis_;

  Settings settings_;
  std::string command_;
  Report report_;
  std::vector<Failure> failures_;
  std::vector<std::string> notes_;
  // Held by the command's thread except while it is inside a library call.
  std::mutex state_;
  std::unique_ptr<Watch> watch_;
  std::function<void(Tool &)> restore_;
  bool restoring_ = false;
  bool output_written_ = false;
  bool accepted_ = false;    // the signal that ended the command is its normal end
  bool started_ = false;     // start() has run: the command's thread holds state_
  int stopped_by_ = 0;       // the signal that ended the command
  int silent_attempts_ = 0;  // attempts of "AT" that the module left unanswered
  int out_fd_ = -1;          // the original standard output: the tool's output
  int err_fd_ = -1;          // the original standard error
  int capture_fd_ = -1;      // where the library's output goes while it runs
};

// One document as `key=value` lines for shell scripts, each a shell
// assignment: nested keys joined with "__", array elements by their index
// (stations__0__mcc), null (and an empty array or object) as the empty
// value, a text's line ends as \n and its backslashes as \\, and the value
// in single quotes unless it is made of letters, digits and _.,:/+@%-
// alone.
std::string key_lines(const Json &document);
// The same values on one line for people: "  key=value" each, nested keys
// joined with '.', null as "--".
std::string dotted_line(const Json &document);

// The document of a run, as --json or --keys asks, or nothing for text.
std::string formatted(const Json &document, Format format);

// Calls an export and names it in the result: QUORVEL_CALL(tool,
// quorvel_getIMEI_wRetry, imei, tool.count()).
#define QUORVEL_CALL(tool, function, ...) \
  (tool).call(#function, [&] { return function(__VA_ARGS__); })

}  // namespace quorvel::cli
