// The IMS family's parsers and its checks of caller text.
#include "ops/ims.hpp"
#include "fuzz.hpp"
#include "ops/common.hpp"
#include "quorvel.h"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const char *reply = input.c_str();

  int selected = 0, present = 0;
  ops::parse_profile_list(reply, ops::profile_for(reply), &selected, &present);
  // Fixes the profile name, so the search for it runs whatever name the call above derived from
  // the input.
  ops::parse_profile_list(reply, "\"ZAV_Brasil_VoLTE\"", &selected, &present);
  ops::contains_ignoring_case(reply, "zav");

  int config = 0, state = 0;
  ops::parse_ims_setting(reply, &config, &state);
  quorvel::fuzz::Out<QUORVEL_IMS_ADDRESS_SIZE> address;
  if (ops::parse_ims_address(reply, address.get()) == 0) {
    // The order matters: the block starts filled with 'x', so strlen may run only after
    // terminated() has found a NUL within its 64 bytes.
    require(address.terminated() && std::strlen(address.get()) <= ops::kImsAddressLongest);
  }

  // An upload name never leaves the upload directory.
  if (ops::is_upload_name(reply, QUORVEL_MBN_NAME_MAX)) {
    require(std::strchr(reply, '/') == nullptr && std::strchr(reply, '"') == nullptr);
  }
  std::uint64_t value = 0;
  // The result is dropped, so only a crash or a sanitizer report can show a fault here.
  ops::decimal_value(reply, &value);
  return 0;
}
