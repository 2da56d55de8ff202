// What the module sends for one command, byte by byte and in time: the echo
// at once, then the reply's steps shaped by the interpreter's settings
// (ATV0 numbers, ATQ1 silence, AT+CMEE's error format) and by the quirks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "default_model.hpp"
#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

struct Timed {
  milliseconds at;  // after the command line ended
  std::string bytes;
  bool hang_up = false;  // after the bytes
  std::optional<milliseconds> back_after = std::nullopt;
};

// `echo` is what the module echoes of the command (empty for nothing),
// `delay` what comes before the reply's first step (latency, a slow quirk).
std::vector<Timed> render(const Reply &reply, std::string_view echo, milliseconds delay,
                          const Settings &settings, const Quirks &quirks);

// The quirks that depend on the command: the extra delay of a slow answer
// and the reboot that follows an answer.
milliseconds slow_delay(const Quirks &quirks, std::string_view command);
std::optional<milliseconds> reboot_after(const Quirks &quirks, std::string_view command);

// An information line shortened by the fields-cut quirk: "+CSQ: 20,99"
// with `keep` 1 gives "+CSQ: 20"; nothing when the line has no "<name>: "
// or at most `keep` fields.
std::optional<std::string> cut_after_field(std::string_view line, std::size_t keep);

// The quirks as the scenario files name them, one per line.
std::vector<std::string> describe(const Quirks &quirks);

}  // namespace modemsim::detail
