// What the operations share: the number of a setting reply, a value found
// by its form, the check of caller text for a quoted field, and the decimal
// reader.
#include "ops/common.hpp"
#include "fuzz.hpp"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const char *reply = input.c_str();

  int value = 0;
  ops::parse_setting_value(reply, {"+QNVFR:"}, &value);
  ops::parse_setting_value(reply, {"+QCFG:", 1, true}, &value);
  ops::read_number(reply, {"+CREG:", 1}, &value);

  if (ops::fits_quotes(reply, 64)) {
    require(std::strlen(reply) <= 64);
    for (const char *c = reply; *c != '\0'; ++c) {
      require(*c != '"' && static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f);
    }
  }

  // A value found by its form is a line of the reply, its quotes left out.
  constexpr ops::ValueForm kDigits{ops::all_digits, 20, true};
  if (const auto value = ops::find_by_form(reply, "+QCCID:", kDigits)) {
    require(value->data() >= reply && value->data() + value->size() <= reply + size);
    require(ops::all_digits(*value) && value->size() <= 20);
  }

  std::uint64_t number = 0;
  if (ops::decimal_value(input.view(), &number)) require(ops::all_digits(input.view()));
  return 0;
}
