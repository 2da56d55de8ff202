// at: one AT command of the caller's own, passed through, and the module's
// reply.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "passthrough.hpp"

#include "checks.hpp"
#include "commands.hpp"
#include "parse.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The file that the library stores the reply in: made here, private to this
// user, removed again on every path.
class ReplyFile {
 public:
  // mkstemp replaces the X's in path_ with a unique name and creates the file. The descriptor is
  // closed at once, since the library is given the path. On a failure no file exists, and the
  // destructor does not run for an object whose constructor threw.
  ReplyFile() {
    const char *directory = std::getenv("TMPDIR");
    path_ = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
            "/quorvel-at-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp " + path_);
    ::close(fd);
  }
  ~ReplyFile() { ::unlink(path_.c_str()); }
  // A copy would unlink the same path a second time, possibly while the other object still needs
  // it.
  ReplyFile(const ReplyFile &) = delete;
  ReplyFile &operator=(const ReplyFile &) = delete;

  const std::string &path() const { return path_; }

  // A file that cannot be opened reads as empty, which Passed::ok then counts as a reply without
  // OK.
  std::string read() const {
    std::string text;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
  }

 private:
  std::string path_;
};

void at(Tool &tool, const std::string &command) {
  const Passed passed = pass_through(tool, command, tool.count());
  // The library keeps a reply only when it ended properly: an error reply
  // ("ERROR", "+CME ERROR: <n>") is not handed over.
  tool.require(passed.result,
               "the reply did not end in OK (the module answered an error, or did not answer)");
  Json lines = Json::array();
  std::string text;
  for (const std::string &line : reply_lines(passed.reply, command)) {
    lines.push_back(line);
    text += line + "\n";
  }
  // The report is filled before tool.fail is called, so the reply is recorded even when its last
  // line is not OK.
  const bool ok = passed.ok();
  tool.report().set("/command", command);
  tool.report().set("/reply", passed.reply);
  tool.report().set("/lines", std::move(lines));
  tool.report().set("/ok", ok);
  tool.report().block(text);
  if (!ok) {
    tool.fail(passed.result, "the module's reply did not end in OK", Cause::module);
  }
}

}  // namespace

bool Passed::ok() const {
  return result.ok() && final_result(reply) == "OK";
}

// The reply is copied out while `file` still exists; leaving the function removes the file, also
// when something throws.
Passed pass_through(Tool &tool, const std::string &command, signed char count) {
  ReplyFile file;
  Passed passed{QUORVEL_CALL(tool, quorvel_sendCommand_wRetry, command.c_str(), file.path().c_str(),
                             QUORVEL_SEND_COMMAND_MAX_LENGTH, count),
                {}};
  if (passed.result.ok()) passed.reply = file.read();
  return passed;
}

void add_passthrough(Commands &commands, CLI::App &app) {
  // The option writes into this string when the command line is parsed, after this function has
  // returned. Both lambdas hold the shared pointer, which keeps the string alive until they run.
  auto command = std::make_shared<std::string>();
  commands
      .command(
          app, "at", "Send one AT command and print the module's reply",
          [command](Tool &tool) { at(tool, *command); },
          [command] { check_at_command("command", *command); })
      ->add_option("command", *command,
                   "The command, e.g. \"AT+CSQ\" (at most " +
                       std::to_string(QUORVEL_AT_COMMAND_MAX) + " characters)")
      ->required();
}

}  // namespace quorvel::cli
