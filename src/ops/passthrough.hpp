// Pure checks of the raw command passthrough: what a caller's command line
// may hold.
#pragma once

#include <string_view>

namespace quorvel::ops {

// Whether `command` is one command line that can be written as it is: at
// most QUORVEL_AT_COMMAND_MAX characters and no control character. CR and
// LF would end it and start another, Ctrl-Z and ESC end or cancel an SMS
// text phase, backspace and DEL edit the module's command line.
bool is_one_command(const char *command);

// Whether the command line `command` would take the port out of command
// state (V.250, 3GPP TS 27.007): the module would then take every later
// byte of every process as data, or as frames of the multiplexer, until it
// is escaped ("+++") or restarted. The line is read as the module reads it:
// from its prefix "AT" (in any case; what comes before it is ignored),
// basic commands one after another, blanks ignored, and extended ones up to
// a ';' outside double quotes. It does when it holds:
//   - a dial (D) that is not a voice call: a dial string that does not end
//     in ';' ("ATD12345", a data call), or a packet domain request
//     ("ATD*99#", "ATD*99***1#", "ATD*98#");
//   - O, back to the data state of a call ("ATO");
//   - A, which answers a data call or accepts the network's request for a
//     packet data context as much as it answers a voice call;
//   - +CGDATA, +CGANS or +CMUX, other than their test ("=?") and read
//     ("?") forms;
// or when it is "A/", which runs again the module's last command line,
// whatever that was.
bool enters_data_state(std::string_view command);

}  // namespace quorvel::ops
