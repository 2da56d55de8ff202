// Radio information: the serving cell, signal levels and quality,
// registration, the data connection, the access technology, the carrier's
// band and frequency, and the module's temperature and supply voltage.
//
// Every query is one command. Seven of them read the serving-cell report,
// the module's one-line description of the cell it is camped on, whose
// fields depend on the technology (LTE, WCDMA or GSM): four through the
// record that parse_serving_cell makes of it, three with scans of their
// own. Leading text fields that are not used are skipped without being
// stored; those that are kept are read into buffers with a width.
#include "ops/radio.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_TECHNOLOGY_SIZE == 16 && QUORVEL_ACCESS_TECHNOLOGY_SIZE == 16);

// The record's words as the queries name them.
constexpr int word_of(std::size_t offset) {
  return static_cast<int>(offset / sizeof(std::int32_t));
}
static_assert(sizeof(ServingCellInfo) == 26 * sizeof(std::int32_t));
static_assert(word_of(offsetof(ServingCellInfo, cellId)) == kCellIdWord);
static_assert(word_of(offsetof(ServingCellInfo, wcdma.lac)) == kAreaCodeWord);
static_assert(word_of(offsetof(ServingCellInfo, gsm.lac)) == kAreaCodeWord);
static_assert(word_of(offsetof(ServingCellInfo, wcdma.rscp)) == kSignalWord);
static_assert(word_of(offsetof(ServingCellInfo, gsm.rxlev)) == kSignalWord);
static_assert(word_of(offsetof(ServingCellInfo, wcdma.ecio)) == kEcioWord);
static_assert(word_of(offsetof(ServingCellInfo, lte.tac)) == kTacWord);
static_assert(word_of(offsetof(ServingCellInfo, lte.rsrp)) == kLteSignalWord);
static_assert(word_of(offsetof(ServingCellInfo, lte.rsrq)) == kRsrqWord);
static_assert(word_of(offsetof(ServingCellInfo, lte.srxlev)) == 14);
static_assert(word_of(offsetof(ServingCellInfo, lte.sinr)) == 15);
static_assert(word_of(offsetof(ServingCellInfo, gsm.rxqualFull)) == 24);

constexpr char kServingCell[] = "AT+QENG=\"servingcell\"";
constexpr char kReport[] = "+QENG:";

constexpr char kNullStat[] = "Erro: parametro stat invalido: ponteiro NULL";

// The serving-cell report's line, or null. Only this line is read: an
// unsolicited line (+QIND: "act","LTE") is no part of the report.
const char *report_line(const char *reply) {
  return find_line(reply, kReport);
}

// A module that searches for a network, or has limited service, says so in
// the report's state field.
bool without_service(const char *line) {
  return line != nullptr &&
         (line_contains(line, "\"SEARCH\"") || line_contains(line, "\"LIMSRV\""));
}

std::int32_t word(const ServingCellInfo &cell, int index) {
  std::int32_t words[26];
  std::memcpy(words, &cell, sizeof words);
  return words[index];
}

// The fields of each layout after its leading text fields, in the report's
// order, as words of the record. The LTE report ends with sinr, srxlev; the
// record keeps srxlev in word 14 and sinr in word 15. WCDMA and GSM give the
// area code before the cell id.
constexpr int kLteWords[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14};
constexpr int kWcdmaWords[] = {2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int kGsmWords[] = {2,  3,  5,  4,  6,  7,  8,  9,  10, 11, 12, 13,
                             14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The words that the first `fields` fields after the text fields filled
// (none when the scan stopped before them).
CellWords words_filled(std::span<const int> order, int fields) {
  CellWords filled = 0;
  for (int i = 0; i < fields && i < static_cast<int>(order.size()); ++i)
    filled |= word_bit(order[i]);
  return filled;
}

// How a numeric field of the report is written.
enum class Form : unsigned char { decimal, hexadecimal, band };

// Reads the numeric fields of a report in order, each into its word, until
// one is malformed; returns how many were read. A hexadecimal field is read
// as an unsigned number and kept in its signed word as it stands. The GSM
// band field is one character; 1 means the PCS 1900 band.
int read_fields(Fields &fields, std::span<const Form> layout,
                std::span<std::int32_t *const> words) {
  int read = 0;
  for (std::size_t i = 0; i < layout.size() && i < words.size(); ++i) {
    std::int32_t &out = *words[i];
    bool ok = false;
    switch (layout[i]) {
      case Form::decimal:
        ok = fields.number(out);
        break;
      case Form::hexadecimal: {
        std::uint32_t value = 0;
        ok = fields.hex(value);
        if (ok) out = static_cast<std::int32_t>(value);
        break;
      }
      case Form::band: {
        std::string_view band;
        ok = fields.token(band) && band.size() == 1;
        if (ok) out = band == "1" ? 1 : 0;
        break;
      }
    }
    if (!ok) break;
    ++read;
  }
  return read;
}

// The report's leading text fields: the "servingcell" word, the state
// (kept, at most 15 bytes), the technology and, for LTE, the duplex mode.
// 0 when the state field was not read, 1 when it was, 2 when the text
// fields before the numbers all were.
int read_text_fields(Fields &fields, int text_fields, char (&state)[16]) {
  if (!fields.skip() || !fields.token(state, sizeof state)) return 0;
  return fields.skip(text_fields - 2) ? 2 : 1;
}

// Scan a report at `line` into `cell` and its state field into `state`,
// and return the words that the numeric fields filled.
CellWords scan_lte(const char *line, ServingCellInfo &cell, char (&state)[16]) {
  auto &lte = cell.lte;
  Fields fields = Fields::after(line, kReport);
  if (read_text_fields(fields, 4, state) < 2) return 0;
  constexpr Form d = Form::decimal, x = Form::hexadecimal;
  constexpr Form kLayout[] = {d, d, x, d, d, d, d, d, x, d, d, d, d, d};
  std::int32_t *const words[] = {&cell.mcc,   &cell.mnc,        &cell.cellId,     &lte.pcid,
                                 &lte.earfcn, &lte.freqBandInd, &lte.ulBandwidth, &lte.dlBandwidth,
                                 &lte.tac,    &lte.rsrp,        &lte.rsrq,        &lte.rssi,
                                 &lte.sinr,   &lte.srxlev};
  static_assert(std::size(kLayout) == std::size(kLteWords) &&
                std::size(words) == std::size(kLteWords));
  return words_filled(kLteWords, read_fields(fields, kLayout, words));
}

CellWords scan_wcdma(const char *line, ServingCellInfo &cell, char (&state)[16]) {
  auto &wcdma = cell.wcdma;
  Fields fields = Fields::after(line, kReport);
  if (read_text_fields(fields, 3, state) < 2) return 0;
  constexpr Form d = Form::decimal, x = Form::hexadecimal;
  constexpr Form kLayout[] = {d, d, x, x, d, d, d, d, d, d, d, d, d, d};
  std::int32_t *const words[] = {&cell.mcc,         &cell.mnc,    &wcdma.lac, &cell.cellId,
                                 &wcdma.uarfcn,     &wcdma.psc,   &wcdma.rac, &wcdma.rscp,
                                 &wcdma.ecio,       &wcdma.phych, &wcdma.sf,  &wcdma.slot,
                                 &wcdma.speechCode, &wcdma.comMod};
  static_assert(std::size(kLayout) == std::size(kWcdmaWords) &&
                std::size(words) == std::size(kWcdmaWords));
  return words_filled(kWcdmaWords, read_fields(fields, kLayout, words));
}

CellWords scan_gsm(const char *line, ServingCellInfo &cell, char (&state)[16]) {
  auto &gsm = cell.gsm;
  Fields fields = Fields::after(line, kReport);
  if (read_text_fields(fields, 3, state) < 2) return 0;
  constexpr Form d = Form::decimal, x = Form::hexadecimal, b = Form::band;
  constexpr Form kLayout[] = {d, d, x, x, d, d, b, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d};
  std::int32_t *const words[] = {&cell.mcc,      &cell.mnc,      &gsm.lac,           &cell.cellId,
                                 &gsm.bsic,      &gsm.arfcn,     &gsm.bandIndicator, &gsm.rxlev,
                                 &gsm.txp,       &gsm.rla,       &gsm.drx,           &gsm.c1,
                                 &gsm.c2,        &gsm.gprs,      &gsm.tch,           &gsm.ts,
                                 &gsm.ta,        &gsm.maio,      &gsm.hsn,           &gsm.rxlevSub,
                                 &gsm.rxlevFull, &gsm.rxqualSub, &gsm.rxqualFull};
  static_assert(std::size(kLayout) == std::size(kGsmWords) &&
                std::size(words) == std::size(kGsmWords));
  return words_filled(kGsmWords, read_fields(fields, kLayout, words));
}

// ------------------------------------------------------ frequency band --

// How an LTE channel's distance from the band's first channel becomes MHz.
enum class Product : unsigned char {
  from_double,  // 0.1 x distance in double precision, rounded, added in single
  single,       // distance x 0.1f and the sum, all in single precision
};

struct LteBand {
  int first, last;  // EARFCNs, inclusive
  float f_low;      // MHz
  int n_offs;
  int label;
  Product product;
};

// In the order they are tried.
// clang-format off
constexpr LteBand kLteBands[] = {
    {1200,  1949,  1805.0f, 1200,  1800, Product::from_double},  // 3
    {2750,  3449,  2620.0f, 2750,  2600, Product::from_double},  // 7
    {9210,  9659,  758.0f,  9210,  700,  Product::from_double},  // 28
    {39650, 41589, 2496.0f, 39650, 4141, Product::from_double},  // 41 (TDD)
    {37750, 38249, 2570.0f, 37750, 3838, Product::from_double},  // 38 (TDD)
    {0,     599,   2110.0f, 0,     2100, Product::single},       // 1
    {600,   1199,  1930.0f, 600,   1900, Product::single},       // 2
    {1950,  2399,  2110.0f, 1950,  1700, Product::single},       // 4
    {2400,  2649,  869.0f,  2400,  850,  Product::single},       // 5
    {3450,  3799,  925.0f,  3450,  900,  Product::single},       // 8
    {5000,  5179,  728.0f,  5000,  700,  Product::single},       // 12
    {5180,  5279,  746.0f,  5180,  700,  Product::single},       // 13
    {5280,  5379,  758.0f,  5280,  700,  Product::single},       // 14
    {66436, 67335, 2110.0f, 66436, 1700, Product::single},       // 66
    {68586, 68935, 617.0f,  68586, 600,  Product::single},       // 71
};
// clang-format on

// How the quotient N / 5 (single precision) and a WCDMA band's offset add.
enum class Sum : unsigned char {
  single,       // in single precision
  from_double,  // the quotient widened, added in double precision, rounded
};

struct WcdmaBand {
  int first, last;                // downlink UARFCNs, inclusive, or
  std::span<const int> channels;  // the additional channels of a band
  double offset;                  // MHz
  int label;
  Sum sum;
};

constexpr int kBand2Additional[] = {412, 437, 462, 487, 512, 537, 562, 587, 612, 637, 662, 687};
constexpr int kBand5Additional[] = {1007, 1012, 1032, 1037, 1062, 1087};

// In the order they are tried; band VI (4387 to 4413) is found as band V.
// clang-format off
constexpr WcdmaBand kWcdmaBands[] = {
    {10562, 10838, {},               0.0,    2100, Sum::single},       // I
    {9662,  9938,  {},               0.0,    1900, Sum::single},       // II
    {0,     -1,    kBand2Additional, 1850.1, 1900, Sum::from_double},  // II, additional
    {1162,  1513,  {},               1575.0, 1800, Sum::single},       // III
    {1537,  1738,  {},               1805.0, 1700, Sum::single},       // IV
    {4357,  4458,  {},               0.0,    850,  Sum::single},       // V
    {0,     -1,    kBand5Additional, 670.1,  850,  Sum::from_double},  // V, additional
    {2937,  3088,  {},               340.0,  900,  Sum::single},       // VIII
};
// clang-format on

bool holds(const WcdmaBand &band, int uarfcn) {
  if (uarfcn >= band.first && uarfcn <= band.last) return true;
  for (const int channel : band.channels) {
    if (channel == uarfcn) return true;
  }
  return false;
}

constexpr int kAnyIndicator = -1;

// F_down = F_up + duplex spacing, F_up = base + 0.2 (n - base channel).
struct GsmBand {
  int first, last;  // ARFCNs, inclusive
  int indicator;    // the band indicator the band needs, or kAnyIndicator
  double base;      // MHz
  int base_channel;
  double duplex;  // MHz
  int label;
};

// clang-format off
constexpr GsmBand kGsmBands[] = {
    {128, 251,  kAnyIndicator, 824.2,  128,  45.0, 850},   // GSM 850
    {0,   124,  kAnyIndicator, 890.0,  0,    45.0, 900},   // GSM 900
    {955, 1023, kAnyIndicator, 890.0,  1024, 45.0, 900},   // GSM 900, extended
    {512, 885,  0,             1710.2, 512,  95.0, 1800},  // DCS 1800
    {512, 810,  1,             1850.2, 512,  80.0, 1900},  // PCS 1900
};
// clang-format on

}  // namespace

// --------------------------------------------------------- serving cell --

void parse_cell_state(const char *stateToken, ServingCellInfo *info) {
  constexpr const char *kStates[] = {"\"SEARCH\"", "\"LIMSRV\"", "\"NOCONN\"", "\"CONNECT\""};
  info->state = 4;
  for (int state = 0; state < 4; ++state) {
    if (std::strstr(stateToken, kStates[state]) != nullptr) {
      info->state = state;
      return;
    }
  }
}

int parse_serving_cell(const char *reply, ServingCellInfo *info, CellWords *carried) {
  info->technology = 0;
  ServingCellInfo cell{};
  const char *line = report_line(reply);
  if (line == nullptr) return -1;
  if (line_contains(line, "\"LTE\"")) {
    cell.technology = 3;
  } else if (line_contains(line, "\"WCDMA\"")) {
    cell.technology = 2;
  } else if (line_contains(line, "\"GSM\"")) {
    cell.technology = 1;
  } else {
    return -1;
  }

  char state[16] = {};
  CellWords filled = cell.technology == 3   ? scan_lte(line, cell, state)
                     : cell.technology == 2 ? scan_wcdma(line, cell, state)
                                            : scan_gsm(line, cell, state);
  filled |= word_bit(0);
  if (state[0] != '\0') filled |= word_bit(1);
  parse_cell_state(state, &cell);

  // Without service the level is not the cell's: the mark stands for it.
  if (cell.state == 0 || cell.state == 1) {
    if (cell.technology == 3) {
      cell.lte.rsrp = NO_SERVICE_MARK;
      filled |= word_bit(kLteSignalWord);
    } else {
      cell.wcdma.rscp = NO_SERVICE_MARK;  // rxlev in the GSM view
      filled |= word_bit(kSignalWord);
    }
  }
  std::memcpy(info, &cell, sizeof cell);
  if (carried != nullptr) *carried = filled;
  return 0;
}

int parse_3g_level(const char *reply, int *rssi) {
  const char *line = report_line(reply);
  if (without_service(line)) {
    *rssi = 0;
    return 0;
  }
  if (line == nullptr) {
    *rssi = 0;
    return -1;
  }
  // The eleventh field: rscp after mcc, mnc, lac, cell id, uarfcn, psc and
  // rac in WCDMA; rxlev after mcc, mnc, lac, cell id, bsic, arfcn and the
  // band in GSM. LTE has a text field (the duplex mode) in their place.
  Fields fields = Fields::after(line, kReport);
  char name[16] = {};
  if (!fields.skip(2) || !fields.token(name, sizeof name)) return -1;
  int number = 0;
  std::uint32_t code = 0;
  int level = 0;
  if (fields.number(number) && fields.number(number) && fields.hex(code) && fields.hex(code) &&
      fields.number(number) && fields.number(number) && fields.number(number) &&
      fields.number(level)) {
    *rssi = level;
    return 0;
  }
  return std::strcmp(name, "\"LTE\"") == 0 ? 0 : -1;
}

int parse_technology(const char *reply, char *rat) {
  const char *line = report_line(reply);
  if (without_service(line)) {
    put_text(rat, "buSc");
    return 0;
  }
  if (line == nullptr) return -1;
  if (line_contains(line, "\"4G\"")) {
    put_text(rat, "\"4G\"");
    return 0;
  }
  // The third field, whole: a name that does not end in a comma within the
  // buffer is longer than any the module gives, or its report is cut short.
  Fields fields = Fields::after(line, kReport);
  char name[QUORVEL_TECHNOLOGY_SIZE] = {};
  if (!fields.skip(2) || !fields.token(name, sizeof name) || fields.ended_by() != ',') return -1;
  std::memcpy(rat, name, std::strlen(name) + 1);
  return 0;
}

// ----------------------------------------------------- signal, network --

int parse_signal_quality(const char *reply, int *rssi, int *ber) {
  const char *line = find_line(reply, "+CSQ:");
  if (line == nullptr) {
    *rssi = 0;
    *ber = 0;
    return -1;
  }
  // +CSQ: <rssi>,<ber>: the index is 0 to 31, or 99 when not known;
  // anything else is no reading.
  Fields fields = Fields::after(line, "+CSQ:");
  int index = 0, rate = 0;
  if (!fields.number(index, 0, 99) || (index > 31 && index != 99) || !fields.number(rate)) {
    return -1;
  }
  // 3GPP TS 27.007: 0 is -113 dBm or less, 31 is -51 dBm or more, and 99
  // means that the level is not known.
  *rssi = index == 99 ? NO_SERVICE_MARK : 2 * index - 113;
  *ber = rate;
  return 0;
}

int parse_context_state(const char *reply, int *status) {
  *status = -1;
  for (const char *line = find_line(reply, "+CGACT:"); line != nullptr;
       line = find_line(line + 1, "+CGACT:")) {
    Fields fields = Fields::after(line, "+CGACT:");
    int context = 0, state = 0;
    if (fields.number(context) && context == 1 && fields.number(state)) {
      *status = state;
      return 0;
    }
  }
  return -1;
}

int parse_access_technology(const char *reply, char *tecnology) {
  const char *line = find_line(reply, "+QNWINFO:");
  if (line == nullptr) {
    put_text(tecnology, "-----");
    return -1;
  }
  constexpr const char *kNames[] = {"GSM",   "GPRS",  "WCDMA",   "EDGE",   "HSDPA",
                                    "HSUPA", "HSPA+", "FDD LTE", "TDD LTE"};
  char field[30] = {};
  Fields(Fields::after(line, "+QNWINFO:")).quoted(field, sizeof field);
  for (const char *name : kNames) {
    if (std::strcmp(field, name) == 0) {
      put_text(tecnology, name);
      return 0;
    }
  }
  put_text(tecnology, "------");
  return 0;
}

// ------------------------------------------------------ frequency band --

std::optional<Carrier> lte_carrier(int earfcn) {
  for (const LteBand &band : kLteBands) {
    if (earfcn < band.first || earfcn > band.last) continue;
    const int distance = earfcn - band.n_offs;
    const float step = band.product == Product::from_double ? static_cast<float>(0.1 * distance)
                                                            : static_cast<float>(distance) * 0.1f;
    return Carrier{band.f_low + step, band.label};
  }
  return std::nullopt;
}

std::optional<Carrier> wcdma_carrier(int uarfcn) {
  for (const WcdmaBand &band : kWcdmaBands) {
    if (!holds(band, uarfcn)) continue;
    const float quotient = static_cast<float>(uarfcn) / 5.0f;
    const float frequency = band.sum == Sum::from_double
                                ? static_cast<float>(static_cast<double>(quotient) + band.offset)
                                : quotient + static_cast<float>(band.offset);
    return Carrier{frequency, band.label};
  }
  return std::nullopt;
}

std::optional<Carrier> gsm_carrier(int arfcn, int band_indicator) {
  for (const GsmBand &band : kGsmBands) {
    if (arfcn < band.first || arfcn > band.last) continue;
    if (band.indicator != kAnyIndicator && band.indicator != band_indicator) continue;
    const double uplink = 0.2 * (arfcn - band.base_channel) + band.base;
    return Carrier{static_cast<float>(uplink + band.duplex), band.label};
  }
  return std::nullopt;
}

int parse_band_report(const char *reply, BandReport *report) {
  *report = BandReport{};
  const char *line = report_line(reply);
  if (without_service(line)) {
    report->band = NO_SERVICE_MARK;
    report->frequency = 3.0f;
    return 0;
  }
  if (line == nullptr) return -1;
  const bool wcdma = line_contains(line, "\"WCDMA\"");
  const bool gsm = !wcdma && line_contains(line, "\"GSM\"");
  const bool lte = !wcdma && !gsm && line_contains(line, "\"LTE\"");
  if (!(wcdma || gsm || lte)) return -1;

  std::optional<Carrier> carrier;
  if (wcdma) {
    // The eighth field: the UARFCN.
    Fields fields = Fields::after(line, kReport);
    int number = 0, uarfcn = 0;
    std::uint32_t code = 0;
    if (!fields.skip(3) || !fields.number(number) || !fields.number(number) || !fields.hex(code) ||
        !fields.hex(code) || !fields.number(uarfcn)) {
      return -1;
    }
    carrier = wcdma_carrier(uarfcn);
  } else if (gsm) {
    // The ninth and tenth fields: the ARFCN and the band indicator.
    Fields fields = Fields::after(line, kReport);
    int number = 0, arfcn = 0, indicator = 0;
    std::uint32_t code = 0;
    if (!fields.skip(3) || !fields.number(number) || !fields.number(number) || !fields.hex(code) ||
        !fields.hex(code) || !fields.number(number) || !fields.number(arfcn) ||
        !fields.number(indicator)) {
      return -1;
    }
    carrier = gsm_carrier(arfcn, indicator);
  } else {
    // The ninth field, the EARFCN, and the eleventh and twelfth, the uplink
    // and downlink bandwidths. A channel in no known band is no failure.
    Fields fields = Fields::after(line, kReport);
    int number = 0, earfcn = 0, ul = 0, dl = 0;
    std::uint32_t code = 0;
    if (!fields.skip(4) || !fields.number(number) || !fields.number(number) || !fields.hex(code) ||
        !fields.number(number) || !fields.number(earfcn) || !fields.number(number) ||
        !fields.number(ul) || !fields.number(dl)) {
      return -1;
    }
    report->ul_bandwidth = ul;
    report->dl_bandwidth = dl;
    if (const auto found = lte_carrier(earfcn)) {
      report->frequency = found->frequency;
      report->band = found->band;
    }
    return 0;
  }
  if (!carrier) return -1;
  report->frequency = carrier->frequency;
  report->band = carrier->band;
  return 0;
}

// ------------------------------------------------------- module health --

int parse_temperatures(const char *reply, int *temperature1, int *temperature2, int *temperature3) {
  const char *line = find_line(reply, "+QTEMP:");
  if (line == nullptr) return -1;
  // Each temperature is written as it is read, also when a later one is
  // missing: callers see how far the line went.
  Fields fields = Fields::after(line, "+QTEMP:");
  return fields.number(*temperature1) && fields.number(*temperature2) &&
                 fields.number(*temperature3)
             ? 0
             : -1;
}

int parse_voltage(const char *reply, float *voltage) {
  const char *line = find_line(reply, "+QADC:");
  if (line == nullptr) {
    *voltage = 0.0f;
    return -1;
  }
  // +QADC: <status>,<value>; the status is not used.
  Fields fields = Fields::after(line, "+QADC:");
  int status = -1, value = -1;
  if (!fields.number(status) || !fields.number(value)) return -1;
  *voltage = static_cast<float>(value * 0.00734);
  return 0;
}

// ----------------------------------------------------------- operations --

namespace {

// clang-format off
constexpr NumberQuery kRegistration    {"AT+CREG?",  200, {"+CREG:", 1},
                                        PortNotice::standard, -1, Fallback::when_value_missing};
constexpr NumberQuery kDataRegistration{"AT+CGREG?", 200, {"+CGREG:", 1},
                                        PortNotice::standard, -1, Fallback::when_value_missing};
// clang-format on

// The serving-cell report as a record, for the queries that pick words out
// of it: 0 with the record and the words it carried, -1 when the reply did
// not complete (nothing written) or could not be parsed.
struct CellReport {
  bool completed = false;
  int parsed = -1;
  ServingCellInfo cell{};
  CellWords carried = 0;

  bool carries(int index) const { return (carried & word_bit(index)) != 0; }
};

CellReport read_serving_cell() {
  CellReport report;
  const auto reply = transact<255>(kServingCell, read_reply());
  report.completed = reply.completed();
  if (report.completed)
    report.parsed = parse_serving_cell(reply.text, &report.cell, &report.carried);
  return report;
}

}  // namespace

int getSignalLevel2G(int *rssi, int *ber) {
  if (rssi == nullptr || ber == nullptr) {
    return refuse("Erro: parametro rssi invalido: ponteiro NULL");
  }
  const auto reply = transact<255>("AT+CSQ", read_reply());
  if (!reply.completed()) return -1;
  return parse_signal_quality(reply.text, rssi, ber);
}

int getSignalLevel3G(int *rssi) {
  if (rssi == nullptr) return refuse("Erro: parametro rssi invalido: ponteiro NULL");
  const auto reply = transact<255>(kServingCell, read_reply());
  if (!reply.completed()) return -1;
  return parse_3g_level(reply.text, rssi);
}

int getSignalLevel2G_3G(int *stat) {
  if (stat == nullptr) return refuse(kNullStat);
  const CellReport report = read_serving_cell();
  if (!report.completed) return -1;
  int signal = -1;
  switch (report.cell.technology) {
    case 1:
    case 2:
      signal = kSignalWord;
      break;
    case 3:
      signal = kLteSignalWord;
      break;
  }
  if (report.parsed != 0 || (signal != -1 && !report.carries(signal))) {
    *stat = NO_SERVICE_MARK;
    return -1;
  }
  *stat = signal == -1 ? NO_SERVICE_MARK : word(report.cell, signal);
  return 0;
}

int getLevelQuality(int *stat) {
  if (stat == nullptr) return refuse(kNullStat);
  const CellReport report = read_serving_cell();
  if (!report.completed) return -1;
  if (report.parsed != 0) {
    *stat = 0;
    return -1;
  }
  int quality = -1;
  switch (report.cell.technology) {
    case 1:
      return 0;  // GSM reports no quality here: stat stays as it was
    case 2:
      quality = kEcioWord;
      break;
    case 3:
      quality = kRsrqWord;
      break;
  }
  if (quality != -1 && !report.carries(quality)) {
    *stat = 0;
    return -1;
  }
  *stat = quality == -1 ? 0 : word(report.cell, quality);
  return 0;
}

int getCellIdAndLac(int *cell_id, int *lac) {
  if (cell_id == nullptr) return refuse("invalid ponteir: \"cell_id\" is NULL");
  if (lac == nullptr) return refuse("invalid ponteir: \"lac\" is NULL");
  const CellReport report = read_serving_cell();
  if (!report.completed || report.parsed != 0) return -1;
  int area = -1;
  switch (report.cell.technology) {
    case 1:
    case 2:
      area = kAreaCodeWord;
      break;
    case 3:
      area = kTacWord;
      break;
  }
  if (!report.carries(kCellIdWord) || (area != -1 && !report.carries(area))) return -1;
  *cell_id = report.cell.cellId;
  *lac = area == -1 ? 0 : word(report.cell, area);
  return 0;
}

int getInfoTdd(ServingCellInfo *stat) {
  if (stat == nullptr) return refuse(kNullStat);
  const auto reply = transact<255>(kServingCell, read_reply());
  if (!reply.completed()) return -1;
  return parse_serving_cell(reply.text, stat);
}

int getStatusRegister(int *stat) {
  if (stat == nullptr) return refuse(kNullStat);
  return query(kRegistration, stat);
}

int getStatusDataRegister(int *stat) {
  if (stat == nullptr) return refuse(kNullStat);
  return query(kDataRegistration, stat);
}

int getStatusDataConnection(int *status) {
  if (status == nullptr) return refuse("Erro: parametro status invalido: ponteiro NULL");
  *status = -1;
  const auto reply = transact<500>("AT+CGACT?", read_response(30));
  if (!reply.ended_well_or_silent()) return -1;
  return parse_context_state(reply.text, status);
}

int getAccessTecnology(char *tecnology) {
  if (tecnology == nullptr) return refuse("Erro: parametro tecnology invalido: ponteiro NULL");
  const auto reply = transact<255>("AT+QNWINFO", read_reply());
  if (!reply.completed()) return -1;
  return parse_access_technology(reply.text, tecnology);
}

int getTechnology(char *rat) {
  if (rat == nullptr) return refuse("Erro: parametro rat invalido: ponteiro NULL");
  // Whatever arrived before the reader returned is used, complete or not;
  // the failure mark is written once the lock is released.
  const int result = parse_technology(transact<400>(kServingCell, read_reply()).text, rat);
  if (result != 0) put_text(rat, "----");
  return result;
}

int getFrequencyBand(float *frequency, int *band, int *ulBandwidth, int *dlBandwidth) {
  if (frequency == nullptr || band == nullptr || ulBandwidth == nullptr || dlBandwidth == nullptr) {
    std::fputs("Erro: parametro invalido: ponteiro NULL\n", stderr);
    return refuse();
  }
  *frequency = 0.0f;
  *band = *ulBandwidth = *dlBandwidth = 0;
  const auto reply = transact<255>(kServingCell, read_reply(), PortNotice::band_report);
  if (!reply.completed()) return -1;
  BandReport report;
  const int result = parse_band_report(reply.text, &report);
  *frequency = report.frequency;
  *band = report.band;
  *ulBandwidth = report.ul_bandwidth;
  *dlBandwidth = report.dl_bandwidth;
  return result;
}

int getTemperature(int *temperature1, int *temperature2, int *temperature3) {
  if (temperature1 == nullptr || temperature2 == nullptr || temperature3 == nullptr) {
    return refuse("Erro: parametro invalido: ponteiro NULL");
  }
  // Whatever arrived before the reader returned is used, complete or not.
  const auto reply = transact<100>("AT+QTEMP", read_reply());
  return parse_temperatures(reply.text, temperature1, temperature2, temperature3);
}

int getVoltageModule(float *voltage) {
  if (voltage == nullptr) return refuse("Erro: parametro voltage invalido: ponteiro NULL");
  const auto reply = transact<255>("AT+QADC=1", read_reply(), PortNotice::none);
  if (!reply.completed()) return -1;
  return parse_voltage(reply.text, voltage);
}

}  // namespace quorvel::ops
