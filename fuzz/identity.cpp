// The identity family's parser: the home network's codes from an IMSI.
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
  return 0;
}
