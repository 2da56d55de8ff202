/*
 * Builds the tree of subcommands and remembers which one the command line chose. Parsing runs no
 * action: the callback of the chosen subcommand only stores its action, check and path in
 * Commands, for the caller to use afterwards.
 */
#include "commands.hpp"

namespace quorvel::cli {
namespace {

constexpr const char *kFooter =
    "Options of every command: --json, -K/--keys, --retries N, -q/--quiet, -v/--verbose (see "
    "quorvel --help).";

}  // namespace

CLI::App *Commands::command(CLI::App &parent, const std::string &name,
                            const std::string &description, Action action,
                            std::function<void()> check) {
  CLI::App *sub = parent.add_subcommand(name, description);
  sub->footer(kFooter);
  // Captures this, so the Commands object must stay in place until parsing is over.
  sub->callback([this, sub, action = std::move(action), check = std::move(check)] {
    // A group that runs by itself too (cell, ussd) runs only when none of
    // its own subcommands was chosen.
    if (!sub->get_subcommands().empty()) return;
    chosen_ = action;
    check_ = check;
    path_.clear();
    // Climbs from the subcommand and puts each parent's name in front: "pin", then "sim pin". The
    // root has no parent and is left out.
    for (const CLI::App *at = sub; at->get_parent() != nullptr; at = at->get_parent()) {
      path_ = path_.empty() ? at->get_name() : at->get_name() + " " + path_;
    }
  });
  return sub;
}

CLI::App *Commands::group(CLI::App &parent, const std::string &name,
                          const std::string &description) {
  CLI::App *sub = parent.add_subcommand(name, description);
  sub->footer(kFooter);
  sub->require_subcommand(1);
  return sub;
}

void done(Tool &tool, const Result &result, const std::string &failure, const Field &field,
          const std::string &text) {
  done(tool, result, failure, field, text, text);
}

void done(Tool &tool, const Result &result, const std::string &failure, const Field &field,
          Json value, const std::string &text) {
  // Comes first, so that a failed call ends the command before anything is reported as done.
  tool.require(result, failure);
  tool.report().add(field, std::move(value), text);
}

}  // namespace quorvel::cli
