// The command-line tool's parsers of the texts the library hands over.
#include "../tools/quorvel/parse.hpp"
#include "fuzz.hpp"

namespace cli = quorvel::cli;
using quorvel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const std::string_view text = input.view();

  // Every message walked, the whole listing or the ones before the walk
  // stopped, lies inside it.
  const cli::SmsListing listing = cli::parse_sms_listing(text);
  for (const cli::SmsMessage &message : listing.messages) {
    require(message.text.size() <= text.size());
    cli::sms_time_iso(message.timestamp);
  }
  cli::sms_time_iso(text);
  cli::parse_ussd_answer(text);
  cli::reply_lines(text, quorvel::fuzz::first_line(text));
  return 0;
}
