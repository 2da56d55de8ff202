// Pure parser of the data counter's reply.
#pragma once

#include <cstdint>

namespace quorvel::ops {

// The module's two totals, in the order it reports them:
//   "AT+QGDCNT?\n\n\n\n+QGDCNT: 1000,2000\n\n\n\nOK\n\n"  ->  first 1000, second 2000
// Each is an unsigned decimal number of up to 64 bits, stored whole, and
// each is written once it was read. 0 with both written and nothing after
// them on the line; -1 otherwise: without "+QGDCNT: ", with one number only
// (written, "+QGDCNT: 12" gives 12 as the first), with more fields than two,
// a sign, a number beyond 64 bits, or a line cut short before its end (a
// number cut off is not read).
int parse_data_count(const char *reply, std::uint64_t *first, std::uint64_t *second);

}  // namespace quorvel::ops
