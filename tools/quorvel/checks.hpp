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

// An SMS text as the module's IRA set takes it: at most QUORVEL_SMS_TEXT_MAX
// characters after the accents are dropped, line feeds allowed, no other
// control character, no byte above 0x7F but the Latin-1 letters in UTF-8
// (and no NUL, which would cut the text short).
void check_sms_text(const char *argument, std::string_view text);

// The characters of `text` as the module receives it ("ã" counts as one).
std::size_t sms_characters(std::string_view text);

// One SMS index: digits only (a delete flag after a comma would delete
// other messages too).
void check_sms_index(const char *argument, std::string_view index);

// The profile upload's file name and size together.
void check_upload(const char *argument, std::string_view name, std::string_view size);

}  // namespace quorvel::cli
