// The module's own settings that a command changes for a while: the
// character set (+CSCS, 3GPP TS 27.007 5.5), the text mode parameters
// (+CSMP) and the header values shown (+CSDH, TS 27.005 3.3). They are the
// module's for every program that uses it, so each is read before it is
// changed and put back to what it was on every path: when the command
// ends, when it stops on a failure, and when a signal interrupts it
// (through Tool::defer_signals).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tool.hpp"

namespace quorvel::cli {

enum class Setting { character_set, text_parameters, header_values };

class ModuleSettings {
 public:
  // The setting's value as the module states it ("\"IRA\"",
  // "17,167,0,0", "0"), asked once; the command stops when the module does
  // not state one that could be put back.
  const std::string &before(Tool &tool, Setting setting);
  // Sets `value` (as "AT+CSCS=" takes it) unless the module has it
  // already, first reading what it was. A failed result when the module
  // did not take it (it is still put back, as it may have).
  Result set(Tool &tool, Setting setting, const std::string &value);
  // Puts back what was changed, the last change first. A setting that the
  // module did not take back is a failure of the run, and the others are
  // still put back.
  void restore(Tool &tool);

  // Runs `body` and restores, also when it stops.
  template <class Body>
  void around(Tool &tool, Body &&body) {
    try {
      body();
    } catch (const Stop &) {
      restore(tool);
      throw;
    }
    restore(tool);
  }

 private:
  struct Kept {
    Setting setting;
    std::string before;
    std::string now;
  };
  Kept &kept(Tool &tool, Setting setting);
  std::vector<Kept> kept_;
  std::vector<Setting> changed_;  // in the order they were changed
};

// Signals wait for the library call under way from here on
// (Tool::defer_signals, with `left` for a second Ctrl-C), and then put back
// the settings that the command changes through the ModuleSettings
// returned, which the run keeps: a signal may come after the command has
// returned.
std::shared_ptr<ModuleSettings> settings_kept(Tool &tool, std::string left);

// The four values of +CSMP ("17,167,0,0": <fo>, <vp>, <pid>, <dcs>), each
// as the module wrote it; nothing unless there are four and <fo> and <dcs>
// are numbers.
struct TextParameters {
  int first_octet = 0;
  std::string validity;
  std::string protocol;
  int coding = 0;
};
std::optional<TextParameters> text_parameters(const std::string &value);
std::string text_parameters_value(const TextParameters &parameters);

}  // namespace quorvel::cli
