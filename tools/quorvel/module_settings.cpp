#include "module_settings.hpp"

#include <algorithm>

#include "parse.hpp"
#include "passthrough.hpp"

namespace quorvel::cli {
namespace {

struct Described {
  const char *name;     // "+CSCS"
  const char *meaning;  // for the messages
  // The characters a value the module states may hold: it is written back
  // as it came, so nothing in it may end the command or start another.
  const char *characters;
};

const Described &described(Setting setting) {
  static const Described kSettings[] = {
      {"+CSCS", "character set",
       "\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-"},
      {"+CSMP", "text mode parameters", "\"0123456789,/:+-"},
      {"+CSDH", "header values", "0123456789"},
  };
  return kSettings[static_cast<int>(setting)];
}

// The value after "+CSCS: " in the reply's line that starts so.
std::optional<std::string> stated(const std::string &reply, const Described &setting) {
  const std::string prefix = std::string(setting.name) + ": ";
  for (const std::string &line : reply_lines(reply, "")) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    while (!value.empty() && value.back() == ' ')
      value.pop_back();
    const bool quotes_pair = std::count(value.begin(), value.end(), '"') % 2 == 0;
    if (value.empty() || !quotes_pair ||
        value.find_first_not_of(setting.characters) != std::string::npos) {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

// The command through the passthrough: a result of 0 when the module
// answered OK, otherwise the failure (-1 for an answer that did not end in
// OK, which the library does not store).
Result sent(Tool &tool, const std::string &command) {
  Passed passed = pass_through(tool, command, tool.count());
  if (passed.result.ok() && !passed.ok()) passed.result.value = -1;
  return passed.result;
}

std::optional<int> number(const std::string &text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(text);
}

}  // namespace

ModuleSettings::Kept &ModuleSettings::kept(Tool &tool, Setting setting) {
  for (Kept &known : kept_) {
    if (known.setting == setting) return known;
  }
  const Described &about = described(setting);
  const std::string query = std::string("AT") + about.name + "?";
  const Passed shown = pass_through(tool, query, tool.count());
  const std::optional<std::string> value = shown.ok() ? stated(shown.reply, about) : std::nullopt;
  if (!value) {
    tool.stop(shown.result, std::string("no ") + about.meaning + " in the answer to " + query +
                                ": it cannot be changed and put back");
  }
  kept_.push_back({setting, *value, *value});
  return kept_.back();
}

const std::string &ModuleSettings::before(Tool &tool, Setting setting) {
  return kept(tool, setting).before;
}

Result ModuleSettings::set(Tool &tool, Setting setting, const std::string &value) {
  Kept &known = kept(tool, setting);
  if (known.now == value) return {"quorvel_sendCommand_wRetry", 0};
  if (std::find(changed_.begin(), changed_.end(), setting) == changed_.end()) {
    changed_.push_back(setting);  // before it is sent: a signal meanwhile puts it back too
  }
  const Result result = sent(tool, std::string("AT") + described(setting).name + "=" + value);
  if (result.ok()) known.now = value;
  return result;
}

void ModuleSettings::restore(Tool &tool) {
  // A signal that came meanwhile makes the next call restore everything
  // first (Tool::defer_signals) and end the run: each setting leaves the
  // list once its command has gone out.
  while (!changed_.empty()) {
    const Setting setting = changed_.back();
    Kept &known = kept(tool, setting);
    const Described &about = described(setting);
    const std::string command = std::string("AT") + about.name + "=" + known.before;
    const Result result = sent(tool, command);
    changed_.pop_back();
    if (result.ok()) {
      known.now = known.before;
    } else {
      tool.fail(result, std::string("the module did not take ") + command + ": its " +
                            about.meaning + " may stay " + known.now);
    }
  }
}

std::shared_ptr<ModuleSettings> settings_kept(Tool &tool, std::string left) {
  auto settings = std::make_shared<ModuleSettings>();
  tool.defer_signals(std::move(left), [settings](Tool &t) { settings->restore(t); });
  return settings;
}

std::optional<TextParameters> text_parameters(const std::string &value) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : value) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.size() != 4) return std::nullopt;
  const std::optional<int> first = number(fields[0]);
  const std::optional<int> coding = number(fields[3]);
  if (!first || !coding || *first > 255 || *coding > 255) return std::nullopt;
  return TextParameters{*first, fields[1], fields[2], *coding};
}

std::string text_parameters_value(const TextParameters &parameters) {
  return std::to_string(parameters.first_octet) + "," + parameters.validity + "," +
         parameters.protocol + "," + std::to_string(parameters.coding);
}

}  // namespace quorvel::cli
