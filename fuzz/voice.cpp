// The voice family's parsers: one entry of the call list and the scans.
#include "ops/voice.hpp"
#include "fuzz.hpp"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

namespace {

// A number taken from the reply points into it.
void inside(const ops::CallEntry &entry, std::string_view reply) {
  if (!entry.number.empty()) {
    require(entry.number.data() >= reply.data() &&
            entry.number.data() + entry.number.size() <= reply.data() + reply.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const std::string_view reply = input.view();

  ops::CallEntry entry;
  if (ops::parse_call_entry(quorvel::fuzz::first_line(reply), entry)) inside(entry, reply);
  if (const auto call = ops::find_voice_call(reply)) {
    require(call->mode == ops::kVoiceMode);
    inside(*call, reply);
  }
  for (const int index : {1, 2, 7}) {
    if (const auto call = ops::find_voice_call_at(reply, index)) {
      require(call->index == index && call->mode == ops::kVoiceMode);
      inside(*call, reply);
    }
  }
  return 0;
}
