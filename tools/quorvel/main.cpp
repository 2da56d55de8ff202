// quorvel: drives the LTE module through the quorvel library from the
// command line. Human output by default, one JSON document with --json.
//
// Exit status: one per cause (see Exit in tool.hpp and the manual page).
#include <sys/ipc.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "build.hpp"
#include "commands.hpp"
#include "quorvel.h"
#include "tool.hpp"

#ifndef QUORVEL_TOOL_VERSION
#error "QUORVEL_TOOL_VERSION is set by the build"
#endif

namespace quorvel::cli {
namespace {

// The port and the modem lock, for --help and --version.
Json built_with() {
  const key_t key = ::ftok(built_lock_path(), built_lock_project());
  char hex_key[16] = "";
  if (key != -1) std::snprintf(hex_key, sizeof hex_key, "0x%08x", static_cast<unsigned>(key));
  return {{"port", built_port_path()},
          {"lock",
           {{"path", built_lock_path()},
            {"project", built_lock_project()},
            {"key", key == -1 ? Json(nullptr) : Json(hex_key)}}}};
}

std::string built_with_text() {
  const Json built = built_with();
  const Json &lock = built["lock"];
  return "port " + built["port"].get<std::string>() + "\nmodem lock ftok(\"" +
         lock["path"].get<std::string>() + "\", " + std::to_string(lock["project"].get<int>()) +
         ")" + (lock["key"].is_null() ? "" : " = " + lock["key"].get<std::string>()) + "\n";
}

// How the run's output is asked for, looked up before the command line is
// parsed, so that a usage error too gives the one document asked for.
Format asked_format(int argc, char **argv) {
  Format format = Format::text;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--json") format = Format::json;
    if (arg == "-K" || arg == "--keys") format = Format::keys;
  }
  return format;
}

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

// `out`: the tool's standard output (once the tool has started, standard
// output itself is the library's, see Tool::start).
int usage(const CLI::App &app, Format format, const std::string &message,
          const std::string &argument = {}, int out = STDOUT_FILENO) {
  if (format != Format::text) {
    const Json document = {{"error",
                            {{"cause", "usage"},
                             {"message", message},
                             {"argument", argument.empty() ? Json(nullptr) : Json(argument)},
                             {"exit_status", static_cast<int>(kUsage)}}}};
    write_all(out, formatted(document, format));
  }
  write_all(STDERR_FILENO, "quorvel: " + message + " (see: " + words(deepest(app)) + " --help)\n");
  return kUsage;
}

int run(int argc, char **argv) {
  CLI::App app{"Drives the LTE module through the quorvel library.", "quorvel"};
  app.fallthrough();
  app.require_subcommand(0, 1);
  app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
  Settings settings;
  settings.format = asked_format(argc, argv);
  bool version = false, json = false, keys = false;
  app.add_flag("--json", json, "Print one JSON document instead of text");
  app.add_flag("-K,--keys", keys, "Print one 'key: value' line per value, for shell scripts");
  app.add_option("--retries", settings.retries,
                 "Retries of each library call (default 2; 0 for sending an SMS, a USSD "
                 "request and dialling)")
      ->check(CLI::Range(0, 127));
  app.add_flag("-q,--quiet", settings.quiet, "No progress display and no notes on standard error");
  app.add_flag("-v,--verbose", settings.verbose,
               "Pass the library's own trace lines on to standard error");
  app.add_flag("--version", version,
               "Print the tool's and the library's version, the port and the lock, and exit");
  app.footer("Built for " + built_with_text());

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
  add_monitoring(commands, app);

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
    return usage(app, settings.format, e.what());
  } catch (const UsageError &e) {
    return usage(app, settings.format, e.what(), e.argument);
  }

  if (version) {
    Json document = {{"tool", QUORVEL_TOOL_VERSION}, {"library", QUORVEL_VERSION}};
    document.update(built_with());
    if (settings.format != Format::text) {
      write_all(STDOUT_FILENO, formatted(document, settings.format));
    } else {
      write_all(STDOUT_FILENO,
                std::string("quorvel " QUORVEL_TOOL_VERSION "\nlibrary quorvel.so.") +
                    std::to_string(QUORVEL_VERSION_MAJOR) + " " QUORVEL_VERSION "\n" +
                    built_with_text());
    }
    return 0;
  }
  if (!commands.chosen()) {
    if (settings.format == Format::text) write_all(STDERR_FILENO, app.help());
    return usage(app, settings.format, "a command is required");
  }

  Tool tool(settings, commands.path());
  try {
    tool.start();
    commands.chosen()(tool);
  } catch (const Stop &) {
    // the failure is recorded
  } catch (const Interrupted &) {
    // what the command changed is restored; finish() tells
  } catch (const UsageError &e) {
    return usage(app, settings.format, e.what(), e.argument, tool.out_fd());
  }
  return tool.finish();
}

}  // namespace
}  // namespace quorvel::cli

int main(int argc, char **argv) {
  try {
    return quorvel::cli::run(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "quorvel: %s\n", e.what());
    return quorvel::cli::kRefused;
  }
}
