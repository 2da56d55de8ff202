// The table of result codes and the line walker, on any reply: every line
// the walker gives lies inside the reply, in order, and every final code
// found is one that the table knows on a line of its own.
#include "transport/result_codes.hpp"
#include "fuzz.hpp"

namespace rc = quorvel::result_codes;
using quorvel::fuzz::require;

namespace {

void walk(std::string_view reply, std::string_view echo) {
  rc::Lines lines(reply, echo);
  std::size_t end = 0;
  while (const auto line = lines.next()) {
    require(line->begin >= end && line->begin + line->text.size() <= reply.size());
    require(line->text.data() == reply.data() + line->begin);
    end = line->begin + line->text.size();
    rc::final_code(line->text);
    rc::is_unsolicited(line->text);
  }
  for (const int line_feeds : {1, 2}) {
    for (const std::size_t from : {std::size_t{0}, reply.size() / 2}) {
      if (const auto final = rc::find_final(reply, from, line_feeds, echo)) {
        require(quorvel::is_final(final->outcome));
      }
    }
  }
  rc::survey(reply, echo);
  rc::has_sms_prompt(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  quorvel::fuzz::Text input(data, size);
  const std::string_view reply = input.view();
  walk(reply, quorvel::fuzz::first_line(reply));
  walk(reply, {});

  for (const std::size_t out_size : {reply.size() + 1, reply.size() / 2 + 1}) {
    char *out = static_cast<char *>(std::malloc(out_size));
    if (const char *kept = rc::without_unsolicited(input.c_str(), out, out_size)) {
      require(kept == out && std::strlen(out) <= reply.size());
    }
    std::free(out);
  }
  return 0;
}
