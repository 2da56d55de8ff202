// quorvel: drives the LTE module through the quorvel library from the
// command line. Human output by default, one JSON document with --json.
//
// Exit status: 0 success, 1 the library reported a failure (one line on
// standard error names the export and what it returned), 2 a bad command
// line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "commands.hpp"
#include "quorvel.h"
#include "tool.hpp"

#ifndef QUORVEL_TOOL_VERSION
#error "QUORVEL_TOOL_VERSION is set by the build"
#endif

namespace quorvel::cli {
namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

// The path of words to a subcommand, for "see quorvel sim --help".
std::string words(const CLI::App *app) {
  std::string path;
  for (; app != nullptr; app = app->get_parent()) {
    path = path.empty() ? app->get_name() : app->get_name() + " " + path;
  }
  return path;
}

// The deepest subcommand that was parsed.
const CLI::App *deepest(const CLI::App &app) {
  const CLI::App *at = &app;
  for (;;) {
    const auto chosen = at->get_subcommands();
    if (chosen.empty()) return at;
    at = chosen.front();
  }
}

int usage(const CLI::App &app, const std::string &message) {
  write_all(STDERR_FILENO, "quorvel: " + message + " (see: " + words(deepest(app)) + " --help)\n");
  return kUsage;
}

int run(int argc, char **argv) {
  CLI::App app{"Drives the LTE module through the quorvel library.", "quorvel"};
  app.fallthrough();
  app.require_subcommand(0, 1);
  app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
  Settings settings;
  bool version = false;
  app.add_flag("--json", settings.json, "Print one JSON document instead of text");
  app.add_option("--retries", settings.retries,
                 "Retries of each library call (default 2; 0 for sending an SMS, a USSD "
                 "request and dialling)")
      ->check(CLI::Range(0, 127));
  app.add_flag("-q,--quiet", settings.quiet, "Drop the library's own messages");
  app.add_flag("--version", version, "Print the tool's and the library's version and exit");

  Commands commands;
  add_identity(commands, app);
  add_sim(commands, app);
  add_radio(commands, app);
  add_messaging(commands, app);
  add_voice(commands, app);
  add_gps(commands, app);
  add_radio_control(commands, app);
  add_configuration(commands, app);
  add_passthrough(commands, app);

  try {
    app.parse(argc, argv);
    commands.check();
  } catch (const CLI::CallForHelp &) {
    const CLI::App *asked = deepest(app);
    write_all(STDOUT_FILENO, asked->help(asked->get_parent() ? words(asked->get_parent()) : ""));
    return 0;
  } catch (const CLI::CallForAllHelp &) {
    write_all(STDOUT_FILENO, app.help("", CLI::AppFormatMode::All));
    return 0;
  } catch (const CLI::ParseError &e) {
    return usage(app, e.what());
  } catch (const UsageError &e) {
    return usage(app, e.what());
  }

  if (version) {
    if (settings.json) {
      write_all(STDOUT_FILENO,
                Json{{"tool", QUORVEL_TOOL_VERSION}, {"library", QUORVEL_VERSION}}.dump(2) + "\n");
    } else {
      write_all(STDOUT_FILENO,
                std::string("quorvel " QUORVEL_TOOL_VERSION "\nlibrary quorvel.so.") +
                    std::to_string(QUORVEL_VERSION_MAJOR) + " " QUORVEL_VERSION "\n");
    }
    return 0;
  }
  if (!commands.chosen()) {
    write_all(STDERR_FILENO, app.help());
    return usage(app, "a command is required");
  }

  Tool tool(settings);
  try {
    tool.start();
    commands.chosen()(tool);
  } catch (const Stop &) {
    // the failure is recorded
  } catch (const UsageError &e) {
    return usage(app, e.what());
  }
  return tool.finish(commands.path());
}

}  // namespace
}  // namespace quorvel::cli

int main(int argc, char **argv) {
  try {
    return quorvel::cli::run(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "quorvel: %s\n", e.what());
    return quorvel::cli::kFailure;
  }
}
