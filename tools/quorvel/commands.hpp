// The subcommands of the quorvel tool, one group per area of the library.
// Each area file adds its subcommands; the one chosen on the command line
// runs after parsing, once the library is initialised.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "tool.hpp"

namespace quorvel::cli {

using Action = std::function<void(Tool &)>;

class Commands {
 public:
  // A subcommand of `parent` that runs `action`. `check`, when given, looks
  // at the parsed command line before anything is sent (and throws
  // UsageError).
  CLI::App *command(CLI::App &parent, const std::string &name, const std::string &description,
                    Action action, std::function<void()> check = {});
  // A subcommand that only groups others: one of them must be chosen.
  CLI::App *group(CLI::App &parent, const std::string &name, const std::string &description);

  const Action &chosen() const { return chosen_; }
  void check() const {
    if (check_) check_();
  }
  // The chosen subcommand's words ("sim pin").
  const std::string &path() const { return path_; }

 private:
  Action chosen_;
  std::function<void()> check_;
  std::string path_;
};

// A command that only acts: ends the command with `failure` when the call
// failed, otherwise reports `text` under /key.
void done(Tool &tool, const Result &result, const std::string &failure, const Field &field,
          const std::string &text);
// The same with a JSON value of its own (a number where the text has a
// unit).
void done(Tool &tool, const Result &result, const std::string &failure, const Field &field,
          Json value, const std::string &text);

// A command that only acts, as one row of its family's table: its word and
// help, the export it calls, the failure's text, and what the report says
// when it succeeded (`key` true in the JSON document; `label` and `text`
// for people). Signals wait for the call (Tool::defer_signals); `left`,
// for a command that changes the module's state in more than one step,
// says what state the module may be in when a second Ctrl-C stops the
// tool at once.
struct Act {
  const char *word;
  const char *help;
  Result (*run)(Tool &);
  const char *failure;
  const char *key;
  const char *label;
  const char *text;
  const char *left = nullptr;
};

// Adds each row as a subcommand of `parent`.
template <std::size_t N>
void add_acts(Commands &commands, CLI::App &parent, const Act (&rows)[N]) {
  for (const Act &row : rows) {
    commands.command(parent, row.word, row.help, [&row](Tool &tool) {
      // A setting changes the module: a signal waits for its call.
      tool.defer_signals(row.left != nullptr ? row.left : "the setting may or may not be made");
      tool.require(row.run(tool), row.failure);
      tool.report().add(std::string("/") + row.key, row.label, true, row.text);
    });
  }
}

// The queries that watch and metrics run in rounds, as their commands run
// them.
void query_signal(Tool &tool);
void query_cell(Tool &tool);
void query_status(Tool &tool);
void query_band(Tool &tool);
void query_health(Tool &tool);
void query_data_usage(Tool &tool);

void add_identity(Commands &commands, CLI::App &app);
void add_sim(Commands &commands, CLI::App &app);
void add_radio(Commands &commands, CLI::App &app);
void add_messaging(Commands &commands, CLI::App &app);
void add_voice(Commands &commands, CLI::App &app);
void add_gps(Commands &commands, CLI::App &app);
void add_radio_control(Commands &commands, CLI::App &app);
void add_configuration(Commands &commands, CLI::App &app);
void add_passthrough(Commands &commands, CLI::App &app);
void add_monitoring(Commands &commands, CLI::App &app);

}  // namespace quorvel::cli
