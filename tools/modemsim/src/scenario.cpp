// Scenario files: canned answers for a session without a test around it.
//
//   # comment
//   AT+CSQ        = +CSQ: 23,99 | OK
//   AT+COPS=*     = wait 2000 | OK
//   AT+CMGS=*     = prompt
//   AT+CFUN=1,1   = silent
//
// A line is COMMAND = STEP | STEP | ...; the command is separated from its
// answer by the first '=' that follows a blank, so commands with '=' in them
// ("AT+CPIN=1234 = OK") need no quoting. See README.md for the steps.
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "modemsim/modemsim.hpp"

namespace modemsim {
namespace {

struct Entry {
  std::string command;
  bool prefix = false;
  Reply reply;
};

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

bool parse_number(std::string_view s, int &value) {
  s = trim(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
}

// Parses one answer; returns an empty string or the reason it is malformed.
std::string parse_steps(std::string_view text, Reply &reply) {
  std::vector<std::string_view> steps;
  for (;;) {
    const auto bar = text.find('|');
    steps.push_back(trim(text.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  for (std::string_view step : steps) {
    int number = 0;
    if (step.empty()) return "empty step";
    if (step == "silent") {
      if (steps.size() != 1) return "'silent' must be the only step";
      reply = Reply::silence();
    } else if (step == "OK") {
      reply.ok();
    } else if (step == "ERROR") {
      reply.error();
    } else if (step == "noecho") {
      reply.no_echo();
    } else if (step == "prompt") {
      reply.prompt();
    } else if (step.starts_with("+CME ERROR:")) {
      if (!parse_number(step.substr(11), number)) return "bad +CME ERROR code";
      reply.cme_error(number);
    } else if (step.starts_with("+CMS ERROR:")) {
      if (!parse_number(step.substr(11), number)) return "bad +CMS ERROR code";
      reply.cms_error(number);
    } else if (step == "wait" || step.starts_with("wait ")) {
      if (!parse_number(step.substr(4), number) || number < 0) {
        return "'wait' needs a number of milliseconds";
      }
      reply.pause(milliseconds{number});
    } else {
      reply.line(step);
    }
  }
  return "";
}

// Parses one line; returns an empty string or the reason it is malformed.
std::string parse_line(std::string_view line, Entry &entry) {
  std::string_view::size_type eq = 0;
  for (;;) {
    eq = line.find('=', eq);
    if (eq == std::string_view::npos) return "expected 'COMMAND = ANSWER'";
    if (eq == 0 || line[eq - 1] == ' ' || line[eq - 1] == '\t') break;
    ++eq;
  }
  std::string_view command = trim(line.substr(0, eq));
  const std::string_view answer = trim(line.substr(eq + 1));
  if (command.empty()) return "missing command";
  if (answer.empty()) return "missing answer";
  if (command.back() == '*') {
    entry.prefix = true;
    command.remove_suffix(1);
  }
  entry.command = std::string(command);
  return parse_steps(answer, entry.reply);
}

}  // namespace

bool Simulator::load_scenario(const std::string &path, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<Entry> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    Entry entry;
    if (std::string reason = parse_line(text, entry); !reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    entries.push_back(std::move(entry));
  }
  // Overrides are consulted newest first, and in a file the first matching
  // line should win: install from the bottom up.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->prefix) {
      on_prefix(std::move(it->command), std::move(it->reply));
    } else {
      on(std::move(it->command), std::move(it->reply));
    }
  }
  return true;
}

}  // namespace modemsim
