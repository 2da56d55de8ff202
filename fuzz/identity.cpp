// The identity family's parser and form: the home network's codes from an
// IMSI, and what counts as an ICCID.
#include "ops/identity.hpp"
#include "fuzz.hpp"

using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text reply(data, size);
  int mcc = -7, mnc = -7;
  if (quorvel::ops::parse_home_network(reply.c_str(), &mcc, &mnc) == 0) {
    require(mcc >= 0 && mcc <= 999 && mnc >= 0 && mnc <= 999);
  } else {
    require(mcc == -1 && mnc == -1);
  }
  const std::string_view line = quorvel::fuzz::first_line(reply.view());
  if (quorvel::ops::is_iccid(line)) require(line.size() >= 19 && line.size() <= 20);
  return 0;
}
