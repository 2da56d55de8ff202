// The two settings that a scan changes and puts back, read through the
// passthrough: the functionality level (3GPP +CFUN) and the operator
// selection mode (+COPS <mode>).
#pragma once

#include <optional>
#include <string>

#include "tool.hpp"

namespace quorvel::cli {

// "AT+CFUN?": 0 minimum, 1 full, 4 radio off. Nothing when the reply did
// not carry it (the failure is recorded).
std::optional<int> functionality_level(Tool &tool);
// "AT+COPS?": 0 automatic, 1 manual, 2 deregistered, 3 format only, 4
// manual then automatic. Nothing when the reply did not carry it.
std::optional<int> selection_mode(Tool &tool);

std::string functionality_name(int level);
std::string selection_mode_name(int mode);

}  // namespace quorvel::cli
