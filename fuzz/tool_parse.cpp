// The command-line tool's parsers of the texts the library hands over, and
// its readers of the texts the module shows in hexadecimal.
#include "../tools/quorvel/parse.hpp"
#include "../tools/quorvel/texts.hpp"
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
  if (const auto answer = cli::parse_ussd_answer(text)) {
    for (const bool in_ucs2 : {false, true})
      cli::read_ussd_text(answer->text, answer->coding, in_ucs2);
  }
  cli::parse_message_coding(text);
  const int first_octet = size > 0 ? data[0] : 0x44;
  const int dcs = size > 1 ? data[1] : 0;
  if (const auto read = cli::read_hex_data(quorvel::fuzz::first_line(text), first_octet, dcs)) {
    require(read->text.size() <= 4 * text.size());
  }
  cli::from_ucs2_hex(text);
  cli::reply_lines(text, quorvel::fuzz::first_line(text));
  return 0;
}
