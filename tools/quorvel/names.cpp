/*
 * Turns numeric codes into words and numbers into text. The code tables are indexed directly by
 * the code and share one lookup, which falls back to "code N" so that an unexpected value still
 * shows. The helpers at the end format, round and unquote single values and keep no state.
 */
#include "names.hpp"

#include <cstdio>
#include <cstdlib>

namespace quorvel::cli {
namespace {

// `count` must be the length of `names`: too small hides the last names, too large reads past the
// table. With six names, 5 gives the last one and 6 gives "code 6".
std::string coded(int code, const char *const *names, int count) {
  if (code >= 0 && code < count) return names[code];
  return "code " + std::to_string(code);
}

}  // namespace

std::string registration_name(int state) {
  static const char *const names[] = {
      "not registered",
      "registered, home network",
      "not registered, searching",
      "registration denied",
      "unknown",
      "registered, roaming",
  };
  return coded(state, names, 6);
}

std::string call_direction_name(int direction) {
  static const char *const names[] = {"mobile originated", "mobile terminated"};
  return coded(direction, names, 2);
}

std::string call_state_name(int state) {
  static const char *const names[] = {"active",   "held",     "dialing",
                                      "alerting", "incoming", "waiting"};
  return coded(state, names, 6);
}

std::string ussd_status_name(int status) {
  static const char *const names[] = {
      "no further user action required",  "further user action required", "terminated by network",
      "other local client has responded", "operation not supported",      "network time out",
  };
  return coded(status, names, 6);
}

std::string cell_technology_name(int technology) {
  static const char *const names[] = {"none", "GSM", "WCDMA", "LTE"};
  return coded(technology, names, 4);
}

std::string cell_state_name(int state) {
  static const char *const names[] = {"SEARCH (searching)", "LIMSRV (limited service)",
                                      "NOCONN (camped, idle)", "CONNECT (connected)", "other"};
  return coded(state, names, 5);
}

std::string sim_card_name(int status) {
  static const char *const names[] = {"removed", "inserted", "unknown"};
  return coded(status, names, 3);
}

std::string band_label_text(int label) {
  if (label == 3838) return "TDD band 38";
  if (label == 4141) return "TDD band 41";
  return std::to_string(label) + " MHz band";
}

// The code is the index, so 3 gives 10 MHz; -1 and 6 give no value, which a caller can tell from a
// real width.
std::optional<double> lte_bandwidth_mhz(int code) {
  static const double mhz[] = {1.4, 3, 5, 10, 15, 20};
  if (code >= 0 && code < 6) return mhz[code];
  return std::nullopt;
}

std::string with_unit(int value, std::string_view unit) {
  return std::to_string(value) + " " + std::string(unit);
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The double 2.675 lies just below its decimal form, so two places give 2.67 here and in the text
// alike.
double rounded(double value, int decimals) {
  // Through the decimal text, which rounds as the text output does.
  return std::strtod(fixed(value, decimals).c_str(), nullptr);
}

// The conversion reads the bits as unsigned: -1 comes out as sixteen F digits.
std::string hex(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", value);
  return text;
}

// The size test keeps a lone quote whole, since it would be both front and back; a pair with
// nothing inside gives "".
std::string unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

}  // namespace quorvel::cli
