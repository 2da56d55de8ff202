// Pure parsers of the identity replies.
#pragma once

#include <string_view>

namespace quorvel::ops {

// The home network's codes from the reply to "AT+CIMI", which starts with
// the module's echo and carries the IMSI on the next line:
//   "AT+CIMI\n\n\n724051234567890\n\n\nOK\n\n"  ->  mcc 724, mnc 5
// The MNC has two digits in the countries that use two-digit network codes
// and three elsewhere. Returns 0; -1 when the reply has no echo or no IMSI
// after it (a line of 6 to 15 digits before the final result code), and
// then both codes are -1.
int parse_home_network(const char *reply, int *mcc, int *mnc);

// Whether a mobile country uses two-digit network codes.
bool has_two_digit_mnc(int mcc);

// Whether `line` is an ICCID (ITU-T E.118): 19 or 20 digits, of which some
// issuers write a few as the hexadecimal digits A to F ("898602F9091830030220"),
// and a short one padded with F ("8955053400001234567F").
bool is_iccid(std::string_view line);

}  // namespace quorvel::ops
