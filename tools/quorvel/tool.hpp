// What every command of the quorvel tool shares: the library's own output
// kept apart from the tool's, the retry count, the report that becomes the
// human output or the JSON document, and the failures that become the
// error line and the exit status.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

using Json = nlohmann::ordered_json;

// A command line that parses but cannot be run (exit status 2). The message
// never repeats an access code.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes all of `text` to `fd`, as far as the descriptor takes it.
void write_all(int fd, std::string_view text);

// What one call of the library returned.
struct Result {
  const char *operation;
  int value;
  bool ok() const { return value >= 0; }
};

// One failed call: which export, what it returned and what that means.
struct Failure {
  std::string operation;
  int result;
  std::string message;
};

// Thrown to end a command once its failure is recorded.
struct Stop {};

// A command's findings, as labelled lines for people and as one JSON
// document for scripts. Keys are JSON pointers ("/cell/rsrp").
class Report {
 public:
  // A line for people and a value for scripts.
  void add(const std::string &pointer, std::string label, Json value, std::string text);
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

struct Settings {
  bool json = false;
  bool quiet = false;
  int retries = -1;  // -1: not given
};

class Tool {
 public:
  explicit Tool(Settings settings);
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

  // Runs one library call with the library's output captured, then passes
  // that output on to standard error (unless --quiet).
  template <class Call>
  Result call(const char *operation, Call &&run) {
    begin_library();
    const int value = run();
    end_library();
    return {operation, value};
  }

  // Records a failure when the call failed; true when it succeeded.
  bool expect(const Result &result, std::string message);
  // The same, and ends the command when it failed.
  void require(const Result &result, std::string message);
  void fail(const char *operation, int result, std::string message);
  [[noreturn]] void stop(const char *operation, int result, std::string message);
  // Ends the command at once when the module does not answer "AT", so that a
  // command of many queries does not wait out each of them in turn.
  void require_module();

  Report &report() { return report_; }
  bool failed() const { return !failures_.empty(); }

  // Prints the report (and the failures) and gives the exit status.
  int finish(const std::string &command);

  // The tool's own standard error, for progress shown while the library
  // works.
  int error_fd() const { return err_fd_; }

 private:
  void pass_on_library_output();
  void begin_library();
  void end_library();
  void write_out(const std::string &text) const;
  void write_err(const std::string &text) const;

  Settings settings_;
  Report report_;
  std::vector<Failure> failures_;
  int out_fd_ = -1;      // the original standard output: the tool's output
  int err_fd_ = -1;      // the original standard error
  int capture_fd_ = -1;  // where the library's output goes while it runs
  long passed_on_ = 0;   // how much of the capture has been passed on
  bool at_line_start_ = true;
};

// Calls an export and names it in the result: QUORVEL_CALL(tool,
// quorvel_getIMEI_wRetry, imei, tool.count()).
#define QUORVEL_CALL(tool, function, ...) \
  (tool).call(#function, [&] { return function(__VA_ARGS__); })

}  // namespace quorvel::cli
