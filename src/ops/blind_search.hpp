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
// into `entries` (at most `capacity`; further stations are dropped). The
// fields are taken with strtok_new, overwriting `reply` from its first
// "+QCOPS:" on. A station is dropped when its line ends before the numeric
// operator, its tag is not "<n>G" or its network code begins with 99; a tag
// other than 2G, 3G and 4G takes the technology of the station stored before
// it (the first such station is dropped). A line's last field counts, also
// where it runs into the next line's tag. Returns the number of stations
// stored, or -1 when the reply has no "+QCOPS:".
int parse_blind_search(char *reply, BlindSearchEntry *entries, int capacity);

// The scan transaction: one hold of the lock in which the scan command for
// results->freq_technology is written and its reply read as `how` says,
// once more when the first read gives up (-1), then parsed into `results`.
// 0 with entry_count set; -1 with `results` untouched when the port, the
// write or both reads failed or the reply has no station list.
int scan_stations(const Read &how, BlindSearchResults *results);

}  // namespace quorvel::ops
