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
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/clock.hpp"
#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

// The scan reply: the echo, as many station lines as the caller's record
// takes (each under 128 bytes with its line ends) and the final OK.
constexpr int kScanReplySize = BLIND_SEARCH_MAX_ENTRIES * 128 + 256;
// How long the scan may be silent, per read (about 144 s).
constexpr int kScanIdleTicks = 240;
// How long a read waits for the scan's first byte: a module with echo off
// sends nothing until it has found a station, which may take as long as
// the scan may be silent later on (two reads: up to 120 s).
constexpr std::uint8_t kScanFirstByteSeconds = 60;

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

constexpr std::string_view kStationKey = "+QCOPS:";

// The fields of a station line that its entry is made of, as far as the
// line carries them.
struct Station {
  int fields = 0;            // how many fields were read
  std::string_view tag;      // "2G", "3G" or "4G"
  std::string_view network;  // the numeric operator: MCC, then MNC
  std::int16_t key = 0;      // the ninth field; 0 without one
};

// The text of a field: between its double quotes, or as it stands after
// the blanks before it.
bool field_text(Fields &fields, std::string_view &text) {
  if (fields.quoted(text)) return true;
  if (!fields.token(text)) return false;
  while (starts_with(text, ' '))
    text.remove_prefix(1);
  return true;
}

// Reads the station line that starts at `line`, up to the first field that
// cannot be read (a line cut off ends there).
Station read_station(const char *line) {
  constexpr int kKeyField = 8;
  Station station;
  Fields fields = Fields::after(line, kStationKey);
  for (std::string_view text; station.fields <= kKeyField && field_text(fields, text);) {
    switch (station.fields++) {
      case 0:
        station.tag = slice(text, 0, 3);
        break;
      case 2:
        station.network = text;
        break;
      case kKeyField:
        // A key that is not a 16-bit number orders like none.
        Fields(text).number(station.key);
        break;
      default:  // the operator name (field 1) and the rest are not used
        break;
    }
  }
  return station;
}

// A code of the numeric operator: decimal digits only, in 16 bits.
std::optional<std::int16_t> code(std::string_view digits) {
  std::uint64_t value = 0;
  if (!decimal_value(digits, &value) || value > INT16_MAX) return {};
  return static_cast<std::int16_t>(value);
}

// The entry of a station, unless it is dropped.
std::optional<BlindSearchEntry> entry_of(const Station &station, const BlindSearchEntry *before) {
  // A line cut off before its numeric operator names no network.
  if (station.fields <= 2) return {};
  if (station.tag.size() < 2 || station.tag[1] != 'G') return {};
  const std::string_view mnc = slice(station.network, 3, 5);
  if (starts_with(mnc, "99")) return {};
  const std::optional<std::int16_t> mcc_value = code(slice(station.network, 0, 3));
  const std::optional<std::int16_t> mnc_value = code(mnc);
  if (!mcc_value || !mnc_value) return {};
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
      if (before == nullptr) return {};
      technology = before->technology;
      break;
  }
  return BlindSearchEntry{technology, *mcc_value, *mnc_value, station.key};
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

int parse_blind_search(const char *reply, BlindSearchEntry *entries, int capacity) {
  const char *line = find_line(reply, kStationKey);
  if (line == nullptr) return -1;
  int stored = 0;
  for (; line != nullptr; line = find_line(line + 1, kStationKey)) {
    const auto entry = entry_of(read_station(line), stored > 0 ? &entries[stored - 1] : nullptr);
    if (entry && stored < capacity) entries[stored++] = *entry;
  }
  return stored;
}

namespace {

// The scan's reply, read in one hold of the lock.
Reply<kScanReplySize> read_scan(const Read &how, const FreqTechnology &selection) {
  Session session;
  if (!session.is_open()) return {};
  const ScanCommand scan = choose_scan_command(selection);
  if (!scan.mode_valid) {
    warnx(
        "Invalid freq_technology.SEARCH_MODE value!!\nBlind Search continues with AT_QCOPS_AUTO\n");
  }
  auto reply = session.exchange<kScanReplySize>(scan.command, how);
  // A scan that went quiet for the reader's whole limit, or has not begun,
  // may still be going on: read once more, after what has arrived.
  if (reply.ended_in(Outcome::cut_off) || reply.ended_in(Outcome::no_first_byte))
    session.read_on(reply, how);
  return reply;
}

}  // namespace

int scan_stations(const Read &how, BlindSearchResults *results) {
  const auto reply = read_scan(how, results->freq_technology);
  // The scan is whole only at its final OK: one cut short (the module
  // rebooted, went quiet for good, filled the buffer) or refused has no
  // list to report.
  if (!reply.is_ok()) return -1;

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
  const int result = scan_stations(read_response(kScanIdleTicks, callback)
                                       .waiting_first_byte(kScanFirstByteSeconds)
                                       .during_blind_search(),
                                   results);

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
