// The tool's own checks of what the caller gives, with the library's
// limits from its header: everything the library would refuse before it
// takes the lock is refused here first, with exit status 2, a message that
// names the argument and the rule, and nothing sent to the module (not even
// a command's set-up). Each check throws UsageError.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::cli {

// A text placed in an AT command: at most `max` characters, none below
// 0x20 nor DEL, none of `forbidden` (a double quote, as a rule); empty
// only when `empty_allowed`.
void check_command_text(const char *argument, std::string_view value, std::size_t max,
                        std::string_view forbidden = "\"", bool empty_allowed = false);

// Whether an AT command line would take the port out of command state,
// as the library's passthrough reads it before anything is sent (V.250,
// 3GPP TS 27.007): from its "AT" on, in either case, blanks ignored, basic
// commands one after another and extended ones up to a ';' outside double
// quotes, it holds a dial that is not a voice call (no ';' after the dial
// string, or a packet domain request such as "*99#"), O, A, or +CGDATA,
// +CGANS or +CMUX other than their test and read forms; or it is "A/".
// The module would then take every later command of every process as data.
bool leaves_command_state(std::string_view line);

// One AT command of the caller's for the passthrough: at most
// QUORVEL_AT_COMMAND_MAX characters, no control character, and none that
// leaves command state.
void check_at_command(const char *argument, std::string_view command);

// An SMS text: UTF-8 (any script: it goes in the default alphabet or in
// UCS2, see texts.hpp), line feeds allowed, no other control character
// (Ctrl-Z ends a text, ESC cancels it, CR and backspace edit it on the
// module) and no NUL (which would cut it short). Its length is a matter of
// parts: see plan_text.
void check_sms_text(const char *argument, std::string_view text);

// A USSD string (in an AT command: no double quote, no control
// character): ASCII of at most QUORVEL_USSD_CODE_MAX characters, or UTF-8
// of at most 21 characters, which go in the UCS2 set (texts.hpp).
void check_ussd_code(const char *argument, std::string_view code);

// One SMS index: digits only (a delete flag after a comma would delete
// other messages too).
void check_sms_index(const char *argument, std::string_view index);

// The profile upload's file name and size together.
void check_upload(const char *argument, std::string_view name, std::string_view size);

}  // namespace quorvel::cli
