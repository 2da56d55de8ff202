// The tool's documents checked against their commands' schemas
// (tools/quorvel/quorvel.schema.json) by a real validator: Debian's
// python3-jsonschema, through validate_documents.py, once per batch.
#pragma once

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/modem_fixture.hpp"

namespace quorvel::testing {

class SchemaCheck {
 public:
  // The schema a run's document answers to: the command's words joined by
  // '-' ("sms-list"), from the arguments without the global options;
  // "watch-<what>" for each line of watch, "version" for --version.
  static std::string schema_for(const std::vector<std::string> &args);

  void add(const std::string &schema, const nlohmann::json &document, bool valid = true) {
    records_.push_back({{"schema", schema}, {"document", document}, {"valid", valid}});
  }
  bool empty() const { return records_.empty(); }

  // "" when every document came out as expected, else what the validator
  // said (or why it could not run).
  std::string check() {
    if (records_.empty()) return "";
    TempDir dir;
    const std::string input = dir.file("documents.jsonl"), output = dir.file("validator.out");
    {
      std::ofstream out(input);
      for (const nlohmann::json &record : records_)
        out << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    records_.clear();
    const std::string command = std::string("python3 '") + QUORVEL_SCHEMA_VALIDATOR + "' '" +
                                QUORVEL_SCHEMA_FILE + "' '" + input + "' > '" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    return status == 0 ? ""
                       : "validator exit " + std::to_string(status) + ":\n" + file_text(output);
  }

 private:
  std::vector<nlohmann::json> records_;
};

inline std::string SchemaCheck::schema_for(const std::vector<std::string> &args) {
  static const char *const kCommands[] = {
      "info", "status", "signal",  "cell", "band",  "health", "sim",    "sms",
      "ussd", "call",   "audio",   "gps",  "radio", "net",    "scan",   "ims",
      "apn",  "nv",     "profile", "data", "at",    "watch",  "metrics"};
  std::vector<std::string> words;
  bool command_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--version") return "version";
    if (!command_seen) {
      if (arg == "--retries") {
        ++i;
        continue;
      }
      if (!arg.empty() && arg[0] == '-') continue;
      bool known = false;
      for (const char *command : kCommands)
        known = known || arg == command;
      if (!known) return "usage";
      command_seen = true;
      words.push_back(arg);
      if (arg == "watch") {
        std::string what = "signal";
        for (std::size_t j = i + 1; j < args.size(); ++j) {
          if (args[j] == "--interval") {
            ++j;
          } else if (args[j][0] != '-') {
            what = args[j];
          }
        }
        return "watch-" + what;
      }
      continue;
    }
    // A subcommand's word: lower case letters and hyphens, as the tool's
    // are (not an argument such as +5511..., *222#, ATI or zav).
    const bool word = arg.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos;
    static const char *const kArguments[] = {"zav", "all",      "uart1", "usbat", "high",
                                             "low", "internet", "1",     "2"};
    bool argument = !word;
    for (const char *known : kArguments)
      argument = argument || arg == known;
    if (argument || arg[0] == '-') break;
    words.push_back(arg);
  }
  std::string name;
  for (const std::string &word : words)
    name += (name.empty() ? "" : "-") + word;
  // Arguments that read like words: the last words of `net roaming on`,
  // `net scan-mode all`, `sim detect on`, `ussd urc-port usbat`.
  for (const char *tail : {"-on", "-off", "-all", "-2g", "-3g", "-4g", "-3g4g"}) {
    const std::string suffix = tail;
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        (name.rfind("net-roaming", 0) == 0 || name.rfind("net-scan-mode", 0) == 0 ||
         name.rfind("sim-detect", 0) == 0)) {
      name.resize(name.size() - suffix.size());
    }
  }
  return name;
}

}  // namespace quorvel::testing
