// The radio's state as several commands report it: the two settings that a
// scan changes and puts back, read through the passthrough (the
// functionality level, 3GPP +CFUN, and the operator selection mode, +COPS
// <mode>), and the networks' codes.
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

// A network's codes under `field`: MCC and MNC, with the provider's name
// when the database has it.
void report_network_codes(Tool &tool, const Field &field, int mcc, int mnc);
// The serving cell's network (getMNC_MCC) under `field`: its codes, null
// ("none") while the module searches or has limited service, "not
// available" (and the failure recorded) when the reply did not carry them.
// A report that names no cell is the module searching when its
// technology query says so (`searching`, when the caller has asked it
// already; asked here otherwise).
void report_serving_network(Tool &tool, const Field &field,
                            std::optional<bool> searching = std::nullopt);

}  // namespace quorvel::cli
