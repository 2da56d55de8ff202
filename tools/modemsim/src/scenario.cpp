// Scenario files: the module's state, quirks and answers for a session
// without a test around it, and recordings to replay.
//
// Version 1 (a file without a "version" line) is one answer per line:
//
//   # comment
//   AT+CSQ        = +CSQ: 23,99 | OK
//   AT+COPS=*     = wait 2000 | OK
//
// Version 2 begins with "version 2" and has sections:
//
//   version 2
//   [state]
//   sim = pin
//   [quirks]
//   urc-before-ok = RING
//   [replies]
//   AT+CSQ = +CSQ: 23,99 | OK
//   [replay]
//   AT+GSN = raw "AT+GSN\r\n\r\n867698041234567\r\n\r\nOK\r\n"
//   [timeline]
//   5000 = +CMTI: "SM",3
//   [control]
//   8000 = network off
//
// A reply line is COMMAND = STEP | STEP | ...; the command is separated from
// its answer by the first '=' that follows a blank, so commands with '=' in
// them ("AT+CPIN=1234 = OK") need no quoting. See README.md for the steps
// and sections.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/support.hpp"
#include "simulator_impl.hpp"
#include "text.hpp"

namespace modemsim {
namespace {

using detail::trim_blanks;

enum class Section { replies, state, quirks, replay, timeline, control };

struct Entry {
  std::string command;
  bool prefix = false;
  Reply reply;
};

// Everything a file says, parsed into copies of the simulator's state so
// that a file with an error changes nothing.
struct Parsed {
  Model model;
  detail::Interpreter interp;
  Quirks quirks;
  std::vector<Entry> replies;
  std::vector<Entry> replay;
  std::vector<Reply> timeline;
  std::vector<std::pair<milliseconds, std::string>> controls;
};

struct Parser {
  Parsed &out;
  int version = 1;
  bool first = true;  // no line with content yet
  Section section = Section::replies;

  std::string line(std::string_view text);
  std::string version_line(std::string_view text);
  std::string section_line(std::string_view text);
  std::string state_line(std::string_view text);
  std::string quirk_line(std::string_view text);
  std::string reply_line(std::string_view text, Entry &entry);
  std::string timeline_line(std::string_view text);
  std::string control_line(std::string_view text);
  std::string steps(std::string_view text, Reply &reply);
};

std::optional<int> step_number(std::string_view s) {
  const std::optional<long long> n = detail::parse_number(s);
  if (!n || *n < 0 || *n > 1000 * 1000 * 1000) return std::nullopt;
  return static_cast<int>(*n);
}

// Splits at '|'; in version 2 not inside quoted strings.
std::vector<std::string_view> split_steps(std::string_view text, bool quotes) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && quotes) {
      if (text[i] == '\\' && quoted) {
        ++i;
        continue;
      }
      if (text[i] == '"') quoted = !quoted;
    }
    if (i == text.size() || (text[i] == '|' && !quoted)) {
      parts.push_back(trim_blanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

std::string Parser::steps(std::string_view text, Reply &reply) {
  const std::vector<std::string_view> parts = split_steps(text, version >= 2);
  for (const std::string_view step : parts) {
    std::string error;
    if (step.empty()) return "empty step";
    if (step == "silent") {
      if (parts.size() != 1) return "'silent' must be the only step";
      reply = Reply::silence();
    } else if (step == "OK") {
      reply.ok();
    } else if (step == "ERROR") {
      reply.error();
    } else if (step == "noecho") {
      reply.no_echo();
    } else if (step == "prompt") {
      reply.prompt();
    } else if (step.starts_with("+CME ERROR:") || step.starts_with("+CMS ERROR:")) {
      const std::optional<int> code = step_number(step.substr(11));
      if (!code) return "bad " + std::string(step.substr(0, 10)) + " code";
      step[3] == 'E' ? reply.cme_error(*code) : reply.cms_error(*code);
    } else if (step == "wait" || step.starts_with("wait ")) {
      const std::optional<int> ms = step_number(step.substr(4));
      if (!ms) return "'wait' needs a number of milliseconds";
      reply.pause(milliseconds{*ms});
    } else if (version >= 2 && (step.starts_with("raw ") || step.starts_with("line "))) {
      const bool raw = step.starts_with("raw ");
      std::optional<std::string> bytes = detail::text_value(step.substr(raw ? 4 : 5), error);
      if (!bytes) return error;
      raw ? reply.raw(std::move(*bytes)) : reply.line(*bytes);
    } else if (version >= 2 && step == "hangup") {
      reply.hang_up();
    } else if (version >= 2 && (step == "reboot" || step.starts_with("reboot "))) {
      const std::optional<int> ms = step_number(step.substr(6));
      if (!ms) return "'reboot' needs a number of milliseconds";
      reply.reboot(milliseconds{*ms});
    } else {
      reply.line(step);
    }
  }
  return "";
}

std::string Parser::reply_line(std::string_view text, Entry &entry) {
  std::string_view answer;
  if (version >= 2 && text.starts_with('"')) {
    std::size_t end = 0;
    std::string error;
    std::optional<std::string> command = detail::unquote(text, end, error);
    if (!command) return error;
    const std::string_view rest = trim_blanks(text.substr(end));
    if (!rest.starts_with('=')) return "expected '=' after the quoted command";
    if (command->empty()) return "missing command";
    entry.command = std::move(*command);
    answer = trim_blanks(rest.substr(1));
  } else {
    std::string_view::size_type eq = 0;
    for (;;) {
      eq = text.find('=', eq);
      if (eq == std::string_view::npos) return "expected 'COMMAND = ANSWER'";
      if (eq == 0 || text[eq - 1] == ' ' || text[eq - 1] == '\t') break;
      ++eq;
    }
    std::string_view command = trim_blanks(text.substr(0, eq));
    answer = trim_blanks(text.substr(eq + 1));
    if (command.empty()) return "missing command";
    if (command.back() == '*') {
      entry.prefix = true;
      command.remove_suffix(1);
    }
    entry.command = std::string(command);
  }
  if (answer.empty()) return "missing answer";
  return steps(answer, entry.reply);
}

std::string Parser::version_line(std::string_view text) {
  if (!first) return "'version' must be the first line";
  const std::optional<long long> n = detail::parse_number(text.substr(7));
  if (!n) return "'version' needs a number";
  if (*n != 1 && *n != 2) {
    return "unsupported version " + std::to_string(*n) + " (this simulator reads 1 and 2)";
  }
  version = static_cast<int>(*n);
  return "";
}

std::string Parser::section_line(std::string_view text) {
  const auto close = text.find(']');
  if (close == std::string_view::npos || close + 1 != text.size()) return "expected '[SECTION]'";
  const std::string_view name = trim_blanks(text.substr(1, close - 1));
  static constexpr std::pair<std::string_view, Section> kSections[] = {
      {"replies", Section::replies}, {"state", Section::state},       {"quirks", Section::quirks},
      {"replay", Section::replay},   {"timeline", Section::timeline}, {"control", Section::control},
  };
  for (const auto &[known, which] : kSections) {
    if (name == known) {
      section = which;
      return "";
    }
  }
  return "unknown section [" + std::string(name) + "]";
}

// KEY = VALUE; a value in double quotes may hold blanks at its ends and
// escapes.
std::string Parser::state_line(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return "expected 'KEY = VALUE'";
  const std::string_view key = trim_blanks(text.substr(0, eq));
  std::string error;
  const std::optional<std::string> value = detail::text_value(text.substr(eq + 1), error);
  if (!value) return error;
  const detail::StateKey *entry = detail::find_state_key(key);
  if (entry == nullptr) return "unknown state key '" + std::string(key) + "'";
  if (std::string why = entry->set(out.model, out.interp, *value); !why.empty()) {
    return std::string(key) + ": " + why;
  }
  return "";
}

// NAME or NAME = VALUE.
std::string Parser::quirk_line(std::string_view text) {
  const auto eq = text.find('=');
  const std::string_view name = trim_blanks(text.substr(0, eq));
  const std::string_view value = eq == std::string_view::npos ? "" : text.substr(eq + 1);
  return add_quirk(out.quirks, name, value);
}

// MS = STEP | STEP ...: sent MS milliseconds after the file was loaded.
std::string Parser::timeline_line(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return "expected 'MILLISECONDS = STEPS'";
  const std::optional<int> ms = step_number(text.substr(0, eq));
  if (!ms) return "expected a number of milliseconds before '='";
  Reply reply;
  reply.pause(milliseconds{*ms});
  if (std::string error = steps(trim_blanks(text.substr(eq + 1)), reply); !error.empty()) {
    return error;
  }
  if (!reply.echo() || reply.opens_text_phase()) return "no echo or prompt in [timeline]";
  out.timeline.push_back(std::move(reply));
  return "";
}

// MS = COMMAND: a command of the control channel, run MS milliseconds
// after the file was loaded.
std::string Parser::control_line(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return "expected 'MILLISECONDS = COMMAND'";
  const std::optional<int> ms = step_number(text.substr(0, eq));
  if (!ms) return "expected a number of milliseconds before '='";
  const std::string_view command = trim_blanks(text.substr(eq + 1));
  if (command.empty()) return "missing command";
  if (std::string problem = detail::control_problem(command); !problem.empty()) return problem;
  out.controls.emplace_back(milliseconds{*ms}, std::string(command));
  return "";
}

std::string Parser::line(std::string_view text) {
  if (text.starts_with("version") && (text.size() == 7 || text[7] == ' ' || text[7] == '\t')) {
    std::string error = version_line(text);
    first = false;
    return error;
  }
  first = false;
  if (version >= 2 && text.starts_with('[')) return section_line(text);
  switch (section) {
    case Section::state:
      return state_line(text);
    case Section::quirks:
      return quirk_line(text);
    case Section::timeline:
      return timeline_line(text);
    case Section::control:
      return control_line(text);
    case Section::replies:
    case Section::replay: {
      Entry entry;
      if (std::string error = reply_line(text, entry); !error.empty()) return error;
      if (section == Section::replay) {
        // The recorded bytes carry the module's echo themselves.
        entry.reply.no_echo();
        out.replay.push_back(std::move(entry));
      } else {
        out.replies.push_back(std::move(entry));
      }
      return "";
    }
  }
  return "";
}

// The whole file; an error tells why it cannot be read.
std::optional<std::string> read_file(const std::string &path, std::string &error) {
  detail::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) < 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory, not a scenario file";
    return std::nullopt;
  }
  std::string content;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) return content;
    content.append(buf, static_cast<std::size_t>(n));
  }
}

// A recording answers each command with its recorded replies in turn; the
// last one answers again once they are used up.
Handler in_turn(std::vector<Reply> replies) {
  struct Turns {
    std::vector<Reply> replies;
    std::size_t next = 0;
  };
  auto turns = std::make_shared<Turns>(Turns{std::move(replies)});
  return [turns](const std::string &, Model &) {
    const std::size_t at = std::min(turns->next, turns->replies.size() - 1);
    if (turns->next < turns->replies.size()) ++turns->next;
    return turns->replies[at];
  };
}

}  // namespace

bool Simulator::load_scenario(const std::string &path, std::string &error) {
  const std::optional<std::string> content = read_file(path, error);
  if (!content) return false;

  std::lock_guard<std::mutex> lock(impl_->mu);
  Parsed parsed{impl_->model, impl_->interp, impl_->quirks, {}, {}, {}, {}};
  Parser parser{parsed};
  std::string_view rest = *content;
  for (int number = 1; !rest.empty(); ++number) {
    const auto end = rest.find('\n');
    const std::string_view text = trim_blanks(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (text.empty() || text.front() == '#') continue;
    if (std::string reason = parser.line(text); !reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }

  Impl &impl = *impl_;
  const detail::Observed before = detail::observe(impl.model);
  impl.model = std::move(parsed.model);
  impl.interp = std::move(parsed.interp);
  impl.apply_quirks(std::move(parsed.quirks));

  // A recording's commands each get their replies in the order recorded.
  std::vector<std::pair<std::pair<std::string, bool>, std::vector<Reply>>> groups;
  for (Entry &entry : parsed.replay) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
      return g.first.first == entry.command && g.first.second == entry.prefix;
    });
    if (it == groups.end()) it = groups.insert(groups.end(), {{entry.command, entry.prefix}, {}});
    it->second.push_back(std::move(entry.reply));
  }
  for (auto &[key, replies] : groups) {
    impl.overrides.push_back(
        Impl::Override{key.first, key.second, false, in_turn(std::move(replies))});
  }
  // Overrides are consulted newest first, and in a file the first matching
  // line should win: install from the bottom up, after the recording, so
  // that [replies] lines take precedence over it.
  for (auto it = parsed.replies.rbegin(); it != parsed.replies.rend(); ++it) {
    impl.overrides.push_back(Impl::Override{std::move(it->command), it->prefix, false,
                                            detail::fixed(std::move(it->reply))});
  }
  const Clock::time_point now = Clock::now();
  impl.after_change(before, now);
  for (const Reply &unsolicited : parsed.timeline)
    impl.queue_unsolicited(now, unsolicited);
  for (auto &[after, command] : parsed.controls)
    impl.timed_controls.emplace(now + after, std::move(command));
  impl.wake();
  return true;
}

}  // namespace modemsim
