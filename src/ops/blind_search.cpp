// Blind search of base stations: the radio is restarted and the module taken
// off the network, it scans for the stations of the selected technologies,
// and the stations found are stored in the caller's record and ordered; the
// module then goes back to automatic network selection.
//
// Every step is a transaction of its own, so other callers' commands may run
// between them. The scan reply is read with isBlindSearch at 1 and the
// caller's idle callback run on every silent tick, under the modem lock.
#include "ops/blind_search.hpp"

#include <err.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/clock.hpp"
#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

// The scan reply: the echo, as many station lines as the caller's record
// takes (each under 128 bytes with its line ends) and the final OK.
constexpr int kScanReplySize = BLIND_SEARCH_MAX_ENTRIES * 128 + 256;
// How long the scan may be silent, per read (about 144 s).
constexpr int kScanIdleTicks = 240;

// clang-format off
// The steps around the scan; their results do not change the search's.
constexpr Setting kDebugOff  {"AT+QCFG=\"DBGCTL\",0", 255, Success::completed};
constexpr Setting kDebugOn   {"AT+QCFG=\"DBGCTL\",1", 255, Success::completed};
constexpr Setting kDeregister{"AT+COPS=2",            255, Success::completed};
constexpr Setting kAutomatic {"AT+COPS=0",            255, Success::completed};

// "AT+QCOPS=<technologies>,0" by the set of technologies: 1 2G, 2 3G, 4 4G.
constexpr const char *kScanCommands[] = {
    nullptr,        "AT+QCOPS=1,0", "AT+QCOPS=2,0", "AT+QCOPS=3,0",
    "AT+QCOPS=4,0", "AT+QCOPS=5,0", "AT+QCOPS=6,0", "AT+QCOPS=7,0",
};
// clang-format on
constexpr int k2G = 1, k3G = 2, k4G = 4, kAll = 7;

// The fields of one station line that the entry is made of.
struct Station {
  int field = 0;         // the number of the next field
  char tag[4] = {};      // "2G", "3G" or "4G"
  char mcc[4] = {};      // the first three characters of the numeric operator
  char mnc[6] = {};      // the next ones, at most five
  std::int16_t key = 0;  // the ninth field

  void take(const char *value) {
    switch (field++) {
      case 0:
        copy(tag, value, 3);
        break;
      case 2:
        copy(mcc, value, 3);
        copy(mnc, value + std::strlen(mcc), 5);
        break;
      case 8:
        key = decimal16(value);
        break;
      default:  // the operator name (field 1) and the rest are not used
        break;
    }
  }

  static void copy(char *out, const char *value, std::size_t most) {
    const std::size_t length = strnlen(value, most);
    std::memcpy(out, value, length);
    out[length] = '\0';
  }

  // A decimal number as atoi reads it (blanks, a sign, digits; 0 without
  // any), kept in 16 bits.
  static std::int16_t decimal16(const char *text) {
    const long value = std::clamp<long>(std::strtol(text, nullptr, 10), INT_MIN, INT_MAX);
    return static_cast<std::int16_t>(static_cast<int>(value));
  }
};

// The value of a field: the text between its first double quote and the
// next (or the token's end), or the whole token when it has no quote.
char *field_value(char *token) {
  char *quote = std::strchr(token, '"');
  if (quote == nullptr) return token;
  char *value = quote + 1;
  if (char *closing = std::strchr(value, '"'); closing != nullptr) *closing = '\0';
  return value;
}

// Stores a finished station, unless it is dropped.
void finish(const Station &station, BlindSearchEntry *entries, int capacity, int &stored) {
  // A line cut off before its numeric operator names no network.
  if (station.field <= 2) return;
  if (station.tag[1] != 'G') return;
  if (std::strncmp(station.mnc, "99", 2) == 0) return;
  std::int32_t technology = 0;
  switch (station.tag[0]) {
    case '2':
      technology = 1;
      break;
    case '3':
      technology = 2;
      break;
    case '4':
      technology = 3;
      break;
    default:
      // A tag the module does not otherwise use: the technology of the
      // station before it, and nothing to go by for the first.
      if (stored == 0) return;
      technology = entries[stored - 1].technology;
      break;
  }
  if (stored >= capacity) return;
  entries[stored++] = BlindSearchEntry{technology, Station::decimal16(station.mcc),
                                       Station::decimal16(station.mnc), station.key};
}

}  // namespace

ScanCommand choose_scan_command(const FreqTechnology &s) {
  const bool has_2g = s.BANDS_2G != 0, has_3g = s.BANDS_3G != 0, has_4g = s.BANDS_4G != 0;
  const bool options = s.OPTIONS != 0;
  int technologies = kAll;
  switch (static_cast<unsigned>(s.SEARCH_MODE)) {
    case 0:  // all: 3G always, 2G and 4G as their bands say
      if (options) {
        technologies = kAll;
      } else if (!has_4g) {
        technologies = has_2g ? k2G | k3G : k3G;
      } else {
        technologies = k4G | (has_3g ? k3G : 0) | (has_2g ? k2G : 0);
      }
      break;
    case 1:
      technologies = k2G;
      break;
    case 2:
      technologies = k3G;
      break;
    case 3:
      technologies = k4G;
      break;
    case 4:  // 3G and 4G
      if (options) {
        technologies = k3G | k4G;
      } else if (!has_4g) {
        technologies = k3G;
      } else {
        technologies = has_3g ? k3G | k4G : k4G;
      }
      break;
    default:
      return {kScanCommands[kAll], false};
  }
  return {kScanCommands[technologies], true};
}

int parse_blind_search(char *reply, BlindSearchEntry *entries, int capacity) {
  char *list = std::strstr(reply, "+QCOPS:");
  if (list == nullptr) return -1;

  // The first token is the "+QCOPS" tag of the first line; then the fields,
  // separated by commas. A line's last field shares its token with the next
  // line's tag ("-95\n\n+QCOPS"): the text before the tag ends that line's
  // station, and the next field is the next station's first.
  int stored = 0;
  Station station;
  strtok_new(list, ":");
  for (char *token = strtok_new(nullptr, ",:"); token != nullptr;
       token = strtok_new(nullptr, ",:")) {
    char *next_line = std::strstr(token, "+QCOPS");
    if (next_line != nullptr) *next_line = '\0';
    station.take(field_value(token));
    if (next_line != nullptr) {
      finish(station, entries, capacity, stored);
      station = Station{};
    }
  }
  finish(station, entries, capacity, stored);
  return stored;
}

int scan_stations(const Read &how, BlindSearchResults *results) {
  Session session;
  if (!session.is_open()) return -1;
  const ScanCommand scan = choose_scan_command(results->freq_technology);
  if (!scan.mode_valid) {
    warnx(
        "Invalid freq_technology.SEARCH_MODE value!!\nBlind Search continues with AT_QCOPS_AUTO\n");
  }
  auto reply = session.exchange<kScanReplySize>(scan.command, how);
  // A scan that went quiet for the reader's whole limit may still be going
  // on: read once more, after what has arrived.
  if (reply.ended_in(Outcome::cut_off)) session.read_on(reply, how);
  // The scan is whole only at its final OK: one cut short (the module
  // rebooted, went quiet for good, filled the buffer) or refused has no
  // list to report.
  if (!reply.is_ok()) return -1;

  // Parsed while the lock is held, as strtok_new keeps one position per
  // process.
  BlindSearchEntry entries[BLIND_SEARCH_MAX_ENTRIES];
  const int stored = parse_blind_search(reply.text, entries, BLIND_SEARCH_MAX_ENTRIES);
  if (stored < 0) return -1;
  std::copy(entries, entries + stored, results->entries);
  results->entry_count = static_cast<std::uint16_t>(stored);
  return 0;
}

int startSearchERBs(void (*callback)(void), BlindSearchResults *results) {
  if (results == nullptr) return refuse();
  // The radio restarted (each switch acts only at its own levels), debug
  // control off, the module off the network: then the scan.
  disableRF_Hard();
  sleep_ms(2000);
  enableRF();
  sleep_ms(2000);
  apply(kDebugOff);
  sleep_ms(2000);
  apply(kDeregister);
  sleep_ms(1000);
  const int result =
      scan_stations(read_response(kScanIdleTicks, callback).during_blind_search(), results);

  // Whatever the scan gave: the record ordered (over the caller's count when
  // the scan failed), automatic selection and debug control back on.
  sort_blind_search_results(results);
  apply(kAutomatic);
  apply(kDebugOn);
  return result;
}

}  // namespace quorvel::ops

// A bubble sort by order_key, largest first, that only ever exchanges two
// neighbours of the same technology: each run of one technology is ordered
// on its own, and entries with equal keys keep the module's order.
extern "C" QUORVEL_API int sort_blind_search_results(BlindSearchResults *results) {
  // An entry_count above the record's capacity would reach past `entries`.
  const int count = std::min<int>(results->entry_count, BLIND_SEARCH_MAX_ENTRIES);
  BlindSearchEntry *entry = results->entries;
  for (int16_t pass = 1; pass < count; ++pass) {
    for (int16_t j = 0; j < count - pass; ++j) {
      if (entry[j].order_key < entry[j + 1].order_key &&
          entry[j].technology == entry[j + 1].technology) {
        std::swap(entry[j], entry[j + 1]);
      }
    }
  }
  return 0;
}
