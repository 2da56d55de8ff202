// The character sets of AT+CSCS (3GPP TS 27.007 5.5): how the texts of
// commands and answers (a message's text and address, a USSD string, an
// operator's or a phonebook entry's name) travel between the host and the
// module. The model keeps its texts in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modemsim::detail::sms {

// The sets the module takes, as AT+CSCS=? lists them.
inline constexpr std::string_view kCharacterSets[] = {"GSM", "IRA", "UCS2", "8859-1"};

// A UTF-8 text as the host reads it in `set`: "GSM" the default alphabet's
// codes (an extension character after ESC), "UCS2" four hexadecimal digits
// per UTF-16 unit, "8859-1" Latin-1. A character the set lacks becomes
// '?'. "IRA" passes the text as it is, as modules do with the bytes they
// are given.
std::string to_set(std::string_view utf8, std::string_view set);

// A text the host wrote in `set` as UTF-8; nothing when it is not text of
// that set (odd or non-hexadecimal UCS2, a GSM code above 127).
std::optional<std::string> from_set(std::string_view text, std::string_view set);

}  // namespace modemsim::detail::sms
