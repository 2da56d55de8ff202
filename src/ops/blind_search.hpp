// Pure steps of the blind search, and its scan transaction.
#pragma once

#include "quorvel.h"
#include "transport/readers.hpp"

namespace quorvel::ops {

// The scan command for a selection: "AT+QCOPS=<technologies>,0", the
// technologies a sum of 1 (2G), 2 (3G) and 4 (4G) chosen from SEARCH_MODE
// (read as unsigned) and whether the flag bytes are zero or not.
// `mode_valid` is false for a SEARCH_MODE above 4, which scans all.
struct ScanCommand {
  const char *command;
  bool mode_valid;
};
ScanCommand choose_scan_command(const FreqTechnology &selection);

// The stations of a scan reply, one line each:
//   +QCOPS: "4G","ZAV Telecom","72405",2850,123,"3A1","1A2B3C4",7,-95,-10
//   <tag>,<operator name>,<numeric operator>,...; the ninth field orders
// into `entries` (at most `capacity`; further stations are dropped). Each
// field is read with the field reader, a quoted one without its quotes (a
// quoted operator name may hold commas). The tag is its first three
// characters, the MCC the first three digits of the numeric operator and the
// MNC the next ones, at most five; the key is 0 when the line has no ninth
// field or it is not a 16-bit number. A station is dropped when its line
// ends before the numeric operator (a line cut off ends at its last whole
// field), its tag is not "<n>G", its network code begins with 99 or either
// code is not digits; a tag other than 2G, 3G and 4G takes the technology of
// the station stored before it (the first such station is dropped). Returns
// the number of stations stored, or -1 when the reply has no line that
// begins "+QCOPS:".
int parse_blind_search(const char *reply, BlindSearchEntry *entries, int capacity);

// The scan transaction: one hold of the lock in which the scan command for
// results->freq_technology is written and its reply read as `how` says,
// once more when the first read gives up (silent for the reader's limit,
// or nothing in its first second), then parsed into `results` after the
// lock is released. 0 with entry_count set; -1 with `results` untouched when
// the port, the write or both reads failed or the reply has no station list.
int scan_stations(const Read &how, BlindSearchResults *results);

}  // namespace quorvel::ops
