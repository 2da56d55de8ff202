// The module's GNSS engine: switching it on and off, stopping its NMEA
// output, and the position and time of its current fix.
//
// Position and time come from the fix line that "AT+QGPSLOC?" answers. The
// engine may take its time: the reply is read until the module has been
// silent for 240 idle ticks (about 144 s). Without a fix the module answers
// "+CME ERROR: 516" at once, which fails the attempt.
#include "ops/gps.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

constexpr int kReplySize = 255;

// The engine's switches: any final result code will do, an error (the
// engine already on, or already off) included.
// clang-format off
constexpr Setting kEngineOn {"AT+QGPS=1",  kReplySize, Success::completed};
constexpr Setting kEngineOff{"AT+QGPSEND", kReplySize, Success::completed};
// clang-format on

constexpr char kNmeaOutputOff[] = "AT+QGPSCFG=\"outport\",\"none\"";
constexpr char kFixQuery[] = "AT+QGPSLOC?";
constexpr Read kFixRead = read_response(240);

constexpr std::string_view kFixKey = "+QGPSLOC:";

// Where each field of the fix line goes, in the line's order.
struct FixField {
  char (Fix::*text)[Fix::kFieldSize];
  int Fix::*number;
};
constexpr FixField kFixFields[] = {
    {&Fix::utc, nullptr},    {&Fix::latitude, nullptr},   {&Fix::longitude, nullptr},
    {&Fix::hdop, nullptr},   {&Fix::altitude, nullptr},   {nullptr, &Fix::fix_mode},
    {&Fix::course, nullptr}, {&Fix::speed_kmh, nullptr},  {&Fix::speed_knots, nullptr},
    {&Fix::date, nullptr},   {nullptr, &Fix::satellites},
};

// A whole field of at most nine decimal digits (no int overflows), without
// sign.
bool read_number(std::string_view text, int &value) {
  std::uint64_t read = 0;
  if (text.size() > 9 || !decimal_value(text, &read)) return false;
  value = static_cast<int>(read);
  return true;
}

// The two digits at `at` of a text known to hold digits there.
int two_digits(std::string_view text, std::size_t at) {
  int value = 0;
  read_number(slice(text, at, 2), value);
  return value;
}

// "ddmm.mmmm" or "dddmm.mmmm" (as many degree digits as `degree_digits`),
// then the hemisphere letter.
bool parse_coordinate(std::string_view field, std::size_t degree_digits, char positive,
                      char negative, double &degrees) {
  const std::size_t minutes_at = degree_digits;
  const std::size_t letter_at = minutes_at + 7;
  if (field.size() != letter_at + 1) return false;
  const std::string_view whole = slice(field, 0, minutes_at + 2);
  const std::string_view fraction = slice(field, minutes_at + 3, 4);
  if (!all_digits(whole) || field[minutes_at + 2] != '.' || !all_digits(fraction)) return false;
  const char letter = field[letter_at];
  if (letter != positive && letter != negative) return false;

  // The minutes in ten-thousandths, divided once: the quotient is the double
  // nearest to the minutes as written, whatever the caller's locale.
  int whole_degrees = 0, whole_minutes = 0, ten_thousandths = 0;
  read_number(slice(field, 0, degree_digits), whole_degrees);
  read_number(slice(field, minutes_at, 2), whole_minutes);
  read_number(fraction, ten_thousandths);
  // Minutes are below 60, and a latitude reaches 90 degrees, a longitude
  // 180, at most.
  const int most_degrees = degree_digits == 2 ? 90 : 180;
  if (whole_minutes >= 60 || whole_degrees > most_degrees ||
      (whole_degrees == most_degrees && (whole_minutes > 0 || ten_thousandths > 0))) {
    return false;
  }
  const double minutes = (whole_minutes * 10000 + ten_thousandths) / 10000.0;
  const double value = whole_degrees + minutes / 60.0;
  degrees = letter == negative ? -value : value;
  return true;
}

bool is_leap_year(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The fix of the module's answer, as far as the answer carried one.
FixRead read_fix(Fix &fix) {
  const auto reply = transact<kReplySize>(kFixQuery, kFixRead);
  // A module that says nothing at all leaves an empty reply to parse.
  if (!reply.ended_well_or_silent()) return FixRead::no_line;
  return parse_fix(reply.text, fix);
}

void print_fix(const Fix &fix) {
  std::printf(
      "\n UTC: %s Latitude: %s Longitude: %s Hdop: %s Altitude: %s Fix: %d Cog: %s Spkm: %s "
      "Spkn: %s \n Date: %s Nsat: %d \n",
      fix.utc, fix.latitude, fix.longitude, fix.hdop, fix.altitude, fix.fix_mode, fix.course,
      fix.speed_kmh, fix.speed_knots, fix.date, fix.satellites);
}

}  // namespace

FixRead parse_fix(std::string_view reply, Fix &fix) {
  fix = Fix{};
  std::size_t at = reply.find(kFixKey);
  while (at != std::string_view::npos && at > 0 && reply[at - 1] != '\n')
    at = reply.find(kFixKey, at + 1);
  if (at == std::string_view::npos) return FixRead::no_line;

  std::string_view rest = slice(reply, at + kFixKey.size());
  rest = slice(rest, 0, rest.find('\n'));
  while (starts_with(rest, ' '))
    rest.remove_prefix(1);

  for (std::size_t i = 0; i < std::size(kFixFields); ++i) {
    if (i > 0) {
      if (!starts_with(rest, ',')) return FixRead::partial;
      rest.remove_prefix(1);
    }
    const std::string_view field = slice(rest, 0, rest.find(','));
    rest.remove_prefix(field.size());
    if (kFixFields[i].text != nullptr) {
      char(&text)[Fix::kFieldSize] = fix.*kFixFields[i].text;
      if (field.size() >= sizeof text) return FixRead::partial;
      std::memcpy(text, field.data(), field.size());
      text[field.size()] = '\0';
    } else if (!read_number(field, fix.*kFixFields[i].number)) {
      return FixRead::partial;
    }
  }
  return FixRead::whole;
}

bool parse_latitude(std::string_view field, double &degrees) {
  return parse_coordinate(field, 2, 'N', 'S', degrees);
}

bool parse_longitude(std::string_view field, double &degrees) {
  return parse_coordinate(field, 3, 'E', 'W', degrees);
}

bool parse_fix_time(std::string_view utc, std::string_view date, GpsTime &time) {
  if (utc.size() < 6 || !all_digits(slice(utc, 0, 6))) return false;
  if (date.size() != 6 || !all_digits(date)) return false;
  GpsTime local{.year = 2000 + two_digits(date, 4),
                .month = two_digits(date, 2),
                .day = two_digits(date, 0),
                .hour = two_digits(utc, 0),
                .minute = two_digits(utc, 2),
                .second = two_digits(utc, 4)};
  // A second of 60 is a leap second.
  if (local.hour > 23 || local.minute > 59 || local.second > 60) return false;
  if (local.month < 1 || local.month > 12) return false;
  if (local.day < 1 || local.day > days_in_month(local.month, local.year)) return false;

  local.hour -= kHoursBehindUtc;
  if (local.hour < 0) {
    local.hour += 24;
    if (--local.day == 0) {
      if (--local.month == 0) {
        local.month = 12;
        --local.year;
      }
      local.day = days_in_month(local.month, local.year);
    }
  }
  time = local;
  return true;
}

int enableGPS() {
  return apply(kEngineOn);
}

int disableGPS() {
  return apply(kEngineOff);
}

int cloneNmeaSentence() {
  const auto reply = transact<kReplySize>(kNmeaOutputOff, read_reply());
  if (!reply.written()) return -1;
  std::printf("lBuffer close_nmea_sentence: %s \n", reply.text);
  return reply.completed() ? 0 : -1;
}

int getLocal(double *latitude, double *longitude) {
  if (latitude == nullptr || longitude == nullptr) {
    return refuse("Erro: parametro latitude ou longitude: ponteiro NULL");
  }
  Fix fix;
  double north = 0, east = 0;
  if (read_fix(fix) != FixRead::whole || !parse_latitude(fix.latitude, north) ||
      !parse_longitude(fix.longitude, east)) {
    return -1;
  }
  *latitude = north;
  *longitude = east;
  return 0;
}

int getGpsTime(GpsTime *time) {
  if (time == nullptr) return refuse("Erro: parametro time ponteiro NULL");
  Fix fix;
  const FixRead read = read_fix(fix);
  if (read == FixRead::no_line) return -1;
  print_fix(fix);
  GpsTime local{};
  if (read != FixRead::whole || !parse_fix_time(fix.utc, fix.date, local)) return -1;
  *time = local;
  return 0;
}

}  // namespace quorvel::ops
