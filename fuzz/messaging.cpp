// The messaging family: the commands and message fields built from caller
// text, and the answer to a USSD request. Caller text must never be able to
// end a command or the message text early.
#include "ops/messaging.hpp"
#include "fuzz.hpp"
#include "quorvel.h"
#include "transport/reply.hpp"

namespace ops = quorvel::ops;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const char *text = input.c_str();

  char command[ops::kDeleteCommandSize];
  if (ops::delete_command(text, command)) {
    require(std::memchr(command, '\0', sizeof command) != nullptr);
    for (const char *c = command; *c != '\0'; ++c)
      require(*c >= 0x20 && *c < 0x7f);
  }

  char field[ops::kMessageFieldSize];
  if (ops::message_field(text, field)) {
    const char *end = static_cast<const char *>(std::memchr(field, '\0', sizeof field));
    require(end != nullptr && end > field && end[-1] == '\x1a');
    // The one Ctrl-Z is the last byte; nothing else is a control character
    // but the line feed.
    for (const char *c = field; c < end - 1; ++c) {
      require(*c == '\n' || (*c >= 0x20 && *c < 0x7f));
    }
  }

  // The USSD answer as every ending of the exchange gives it.
  quorvel::fuzz::Out<QUORVEL_USSD_RESULT_SIZE> result;
  for (const quorvel::Outcome outcome :
       {quorvel::Outcome::ussd, quorvel::Outcome::cme_error, quorvel::Outcome::cut_off}) {
    const quorvel::Exchange answer{outcome, outcome == quorvel::Outcome::cme_error && size > 0
                                                ? static_cast<int>(data[0])
                                                : -1};
    if (ops::parse_ussd_answer(answer, text, result.get()) != -1) require(result.terminated());
  }
  return 0;
}
