// Identity of the module and of the SIM: IMEI, serial number, the home
// network from the IMSI, ICCID, firmware revision and the SIM's own number.
//
// Each query is one command. The IMEI and the IMSI carry no response
// prefix: each is the first line after the module's echo of the command that
// has its form (15 digits; 6 to 15 digits), whatever lines stand between
// ("RDY", "+CPIN: READY"). The ICCID is found by its form after "+QCCID:".
#include "ops/identity.hpp"

#include <cstdio>

#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/result_codes.hpp"
#include "transport/session.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

// Caller buffers as the header sizes them: every value below is shorter
// than its row's reply buffer, and so fits the caller's.
static_assert(QUORVEL_IMEI_SIZE == 256 && QUORVEL_SERIAL_NUMBER_SIZE == 256);
static_assert(QUORVEL_ICCID_SIZE == 200 && QUORVEL_VERSION_SIZE == 200);
static_assert(QUORVEL_SIM_NUMBER_SIZE == 256);

// Mobile countries whose network codes have two digits.
constexpr int kTwoDigitMncCountries[] = {724, 334, 363, 368, 372, 704, 706, 708,
                                         710, 712, 714, 716, 730, 736, 744};

// An IMEI: 15 digits.
bool is_imei(std::string_view line) {
  return line.size() == 15 && all_digits(line);
}
// An IMSI: 6 to 15 digits (MCC, MNC and at least the start of the MSIN).
bool is_imsi(std::string_view line) {
  return line.size() >= 6 && line.size() <= 15 && all_digits(line);
}

constexpr ValueForm kImeiForm{is_imei, 15};
constexpr ValueForm kImsiForm{is_imsi, 15};
// Some modules answer the ICCID in double quotes.
constexpr ValueForm kIccidForm{is_iccid, 20, true};

// Each query is one command whose value is one field of the reply, scanned
// at a key straight into the caller's buffer, or found there by its form.
// clang-format off
constexpr TextQuery kImei        {"AT+GSN",      255, "AT+GSN",    kImeiForm,
                                  PortNotice::none,     "----",           Fallback::when_value_missing};
constexpr TextQuery kSerialNumber{"AT+EGMR=0,5", 255, "+EGMR:",    {TextField::Kind::word, 255},
                                  PortNotice::standard, "----",           Fallback::when_value_missing};
constexpr TextQuery kIccid       {"AT+QCCID",    200, "+QCCID:",   kIccidForm,
                                  PortNotice::none};
constexpr TextQuery kRevision    {"ATI",         200, "Revision:", {TextField::Kind::word, 199},
                                  PortNotice::standard, "----",           Fallback::on_any_failure};
// +CNUM: <alpha>,<number>,<type>: the number keeps its double quotes.
constexpr TextQuery kOwnNumber   {"AT+CNUM",     255, "+CNUM:",    {TextField::Kind::field, 255, 1},
                                  PortNotice::standard, "Não disponível", Fallback::when_value_missing};
// clang-format on

// The number that `count` digits of an IMSI, from `at` on, stand for.
int imsi_digits(std::string_view imsi, std::size_t at, std::size_t count) {
  std::uint64_t value = 0;
  decimal_value(slice(imsi, at, count), &value);
  return static_cast<int>(value);
}

}  // namespace

bool is_iccid(std::string_view line) {
  if (line.size() < 19 || line.size() > 20) return false;
  for (const char c : line) {
    if (hex_digit(c) < 0) return false;
  }
  return true;
}

bool has_two_digit_mnc(int mcc) {
  for (const int country : kTwoDigitMncCountries) {
    if (country == mcc) return true;
  }
  return false;
}

int parse_home_network(const char *reply, int *mcc, int *mnc) {
  *mcc = -1;
  *mnc = -1;
  if (std::strstr(reply, "AT+CIMI") == nullptr) return -1;
  // Lines of other forms ("RING", "+CPIN: READY") may stand between the echo
  // and the IMSI; without a SIM the module answers "+CME ERROR: 10" instead.
  const std::optional<std::string_view> imsi = find_by_form(reply, "AT+CIMI", kImsiForm);
  if (!imsi) return -1;
  *mcc = imsi_digits(*imsi, 0, 3);
  *mnc = imsi_digits(*imsi, 3, has_two_digit_mnc(*mcc) ? 2 : 3);
  return 0;
}

int getIMEI(char *IMEI) {
  if (IMEI == nullptr) return refuse("Erro: parametro IMEI invalido: ponteiro NULL");
  return query(kImei, IMEI);
}

int getSerialNumber(char *SN) {
  if (SN == nullptr) return refuse("Erro: parametro SN invalido: ponteiro NULL");
  const int result = query(kSerialNumber, SN);
  if (result == 0) std::printf("\n SN: %s", SN);
  return result;
}

int getCIMI_IMSI(int *mnc, int *mcc) {
  if (mnc == nullptr || mcc == nullptr) {
    return refuse("Erro: parametro mnc ou mcc invalido: ponteiro NULL");
  }
  const auto reply = transact<255>("AT+CIMI", read_reply());
  if (!reply.completed()) return -1;
  return parse_home_network(reply.text, mcc, mnc);
}

int getICCID(char *iccid) {
  if (iccid == nullptr) return refuse();
  return query(kIccid, iccid);
}

int getVersionModule(char *version) {
  if (version == nullptr) return refuse("Erro: parametro version invalido: ponteiro NULL");
  return query(kRevision, version);
}

int getSimNumber(char *number) {
  if (number == nullptr) return refuse("Erro: parametro number invalido: ponteiro NULL");
  return query(kOwnNumber, number);
}

}  // namespace quorvel::ops
