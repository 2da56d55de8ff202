// The checked field reader: a line read field by field in an order the
// input chooses (its first byte), every read kept inside the line and every
// text left terminated inside its buffer.
#include <cstdint>
#include <string_view>

#include "fuzz.hpp"
#include "ops/fields.hpp"

using quorvel::fuzz::require;
using quorvel::ops::Fields;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t plan = data[0];
  quorvel::fuzz::Text input(data + 1, size - 1);
  const std::string_view text = input.view();
  const std::size_t line_end = text.find('\n');
  const std::string_view line = text.substr(0, line_end);  // the harness may use the C++ runtime
  Fields fields(line, line_end != std::string_view::npos);

  quorvel::fuzz::Out<8> small;
  for (int step = 0; step < 16 && !fields.at_end(); ++step) {
    const std::size_t before = fields.rest().size();
    std::int32_t signed_number = 0;
    std::uint16_t unsigned_number = 0;
    std::string_view token;
    bool moved = false;
    switch ((plan >> (step % 4 * 2)) & 3) {
      case 0:
        moved = fields.number(signed_number) ||
                fields.number(unsigned_number, std::uint16_t{1}, std::uint16_t{999});
        break;
      case 1:
        moved = fields.quoted(small.get(), 8);
        if (moved) require(small.terminated());
        break;
      case 2:
        moved = fields.token(token);
        if (moved)
          require(!token.empty() && token.data() >= line.data() &&
                  token.data() + token.size() <= line.data() + line.size());
        break;
      default:
        moved = fields.open_list() || fields.close_list() || fields.skip();
        break;
    }
    require(fields.rest().size() <= before);
    require(fields.rest().empty() ||
            (fields.rest().data() >= line.data() &&
             fields.rest().data() + fields.rest().size() == line.data() + line.size()));
    if (!moved) break;
  }
  return 0;
}
