// The user data of short messages: concatenation headers, TP-UD both ways,
// and the parts of a long text.
#include "sms_codec.hpp"

namespace quorvel::sms {
namespace {

// The information elements of a user data header, without its length
// octet; a concatenation element (8-bit or 16-bit reference) is kept, the
// others are stepped over.
std::optional<std::optional<Concatenation>> read_elements(std::string_view elements) {
  std::optional<Concatenation> part;
  for (std::size_t at = 0; at < elements.size();) {
    // An element starts with its identifier and its length. A single octet left over cannot be one
    // and makes the header malformed.
    if (elements.size() - at < 2) return std::nullopt;
    const unsigned id = octet(elements, at);
    const std::size_t length = octet(elements, at + 1);
    at += 2;
    // Compares with what remains, so an element that claims more octets than the header has is
    // refused before it is read.
    if (elements.size() - at < length) return std::nullopt;
    const std::string_view data = elements.substr(at, length);
    at += length;
    // A concatenation element of another length is stepped over like an unknown one. 00 03 2A 03
    // 01 reads as reference 42, three parts, the first of them; if several such elements occur,
    // the last one counts.
    if (id == 0 && length == 3) {
      part = Concatenation{static_cast<int>(octet(data, 0)), static_cast<int>(octet(data, 1)),
                           static_cast<int>(octet(data, 2))};
    } else if (id == 8 && length == 4) {
      part = Concatenation{static_cast<int>(octet(data, 0) << 8 | octet(data, 1)),
                           static_cast<int>(octet(data, 2)), static_cast<int>(octet(data, 3))};
    }
  }
  // The outer optional is set even when no concatenation was found. read_header() depends on that
  // to tell a header without one from a malformed header.
  return part;
}

// What a character costs in user data of the default alphabet (septets)
// or of UCS2 (octets).
std::size_t cost(char32_t point, bool septets) {
  if (!septets) return point < 0x10000 ? 2 : 4;
  std::string character;
  append_utf8(character, point);
  // The result is used unchecked, so `septets` may be true only for a text that the default
  // alphabet carries in full, which dcs_for() establishes for the callers.
  return to_septets(character)->size();
}

// How many of `points`, from `from` on, cost at most `room` together;
// their cost into `used`.
std::size_t fitting(std::u32string_view points, std::size_t from, bool septets, std::size_t room,
                    std::size_t &used) {
  std::size_t end = from;
  for (used = 0; end < points.size(); ++end) {
    const std::size_t price = cost(points[end], septets);
    // Stops before the first character that does not fit, so an escape and its code, or a
    // surrogate pair, stay together. `used` then holds the cost of the accepted characters only.
    if (used + price > room) break;
    used += price;
  }
  return end - from;
}

std::string utf8_of(std::u32string_view points) {
  std::string text;
  for (const char32_t point : points)
    append_utf8(text, point);
  return text;
}

}  // namespace

std::string header_of(const Concatenation &part, bool wide_reference) {
  std::string header;
  // A reference above 0xFF takes the 16-bit form even when it was not asked for. The first octet
  // counts those after it: five here, six in the wide form.
  if (!wide_reference && part.reference <= 0xFF) {
    header = {0x05, 0x00, 0x03, static_cast<char>(part.reference)};
  } else {
    header = {0x06, 0x08, 0x04, static_cast<char>(part.reference >> 8),
              static_cast<char>(part.reference & 0xFF)};
  }
  // Total and sequence get one octet each, so both must be at most 255.
  header += static_cast<char>(part.total);
  header += static_cast<char>(part.sequence);
  return header;
}

std::optional<HeaderElements> read_header(std::string_view header) {
  // The length octet has to account for the whole header: 05 00 03 2A 03 01 passes because 5 + 1
  // is 6.
  if (header.empty() || octet(header, 0) + 1u != header.size()) return std::nullopt;
  const auto part = read_elements(header.substr(1));
  if (!part) return std::nullopt;
  return HeaderElements{*part};
}

std::size_t header_septets(std::size_t octets) {
  // Rounds up to whole septets: 6 octets are 48 bits and take 7 septets, 7 octets are 56 bits and
  // take exactly 8.
  return (octets * 8 + 6) / 7;
}

std::optional<UserData> user_data(std::string_view utf8, Alphabet alphabet,
                                  std::string_view header) {
  UserData data{std::string(header), 0};
  switch (alphabet) {
    case Alphabet::gsm7: {
      const std::optional<std::string> septets = to_septets(utf8);
      if (!septets) return std::nullopt;
      const std::size_t taken = header.empty() ? 0 : header_septets(header.size());
      // The fill is the gap between the header's end and the next septet boundary: 49 - 48 = 1 bit
      // after 6 octets, 56 - 56 = 0 after 7.
      data.octets += pack_septets(*septets, static_cast<int>(taken * 7 - header.size() * 8));
      data.length = taken + septets->size();
      return data;
    }
    case Alphabet::ucs2: {
      const std::optional<std::string> units = to_ucs2(utf8);
      if (!units) return std::nullopt;
      data.octets += *units;
      break;
    }
    case Alphabet::eight_bit:
      data.octets += utf8;
      break;
  }
  // Reached for UCS2 and 8-bit data only, whose length counts octets with the header among them.
  data.length = data.octets.size();
  return data;
}

std::variant<ReadUserData, std::string> read_user_data(std::string_view octets, Alphabet alphabet,
                                                       bool has_header,
                                                       std::optional<std::size_t> septets) {
  ReadUserData read;
  std::size_t skip = 0;
  if (has_header) {
    if (octets.empty() || octet(octets, 0) + 1u > octets.size()) {
      return std::string("user data header cut short");
    }
    skip = octet(octets, 0) + 1u;
    read.header = std::string(octets.substr(0, skip));
    const std::optional<HeaderElements> elements = read_header(read.header);
    if (!elements) return std::string("malformed user data header");
    read.part = elements->part;
  }
  const std::string_view data = octets.substr(skip);
  switch (alphabet) {
    case Alphabet::gsm7: {
      const std::size_t taken = has_header ? header_septets(skip) : 0;
      std::size_t count = 0;
      if (septets) {
        // Checked before the subtraction, which is unsigned and would wrap round to a huge count.
        if (taken > *septets) return std::string("user data header longer than the user data");
        count = *septets - taken;
      } else {
        // The length is counted over all the octets, header included, hence the subtraction of its
        // septets: 140 octets hold 160, and 153 remain after a 6-octet header.
        const std::size_t held = octets.size() * 8 / 7;
        count = held > taken ? held - taken : 0;
      }
      // The same gap that user_data() leaves, so both directions agree on where the text starts.
      const int fill = static_cast<int>(taken * 7 - skip * 8);
      const std::optional<std::string> unpacked = unpack_septets(data, count, fill);
      if (!unpacked) return std::string("user data cut short");
      read.text = from_septets(*unpacked);
      break;
    }
    case Alphabet::ucs2: {
      const std::optional<std::string> text = from_ucs2(data);
      if (!text) return std::string("malformed UCS2 data");
      read.text = *text;
      break;
    }
    case Alphabet::eight_bit:
      read.text = std::string(data);
      break;
  }
  return read;
}

std::variant<ReadUserData, std::string> read_text_mode_data(std::string_view octets,
                                                            Alphabet alphabet, bool has_header) {
  if (alphabet != Alphabet::gsm7) return read_user_data(octets, alphabet, has_header);
  std::size_t held = octets.size() * 8 / 7;
  // A last septet in the last octet's top seven bits.
  if (held > 0 && held * 7 == octets.size() * 8) {
    // With 7 octets the count is 8 septets, yet seven characters packed into them leave the top
    // seven bits zero. Counted as a septet, those would read as a trailing '@'.
    const unsigned last = octet(octets, octets.size() - 1) >> 1;
    if (last == 0 || last == 0x0D) --held;
  }
  return read_user_data(octets, alphabet, has_header, held);
}

std::string first_message(std::string_view utf8) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points) return {};
  const bool septets = dcs_for(utf8) == 0;
  std::size_t used = 0;
  return utf8_of(points->substr(0, fitting(*points, 0, septets, septets ? 160 : 140, used)));
}

std::vector<std::string> split_message(std::string_view utf8, bool wide_reference) {
  // first_message() gives a beginning of the text, so equal sizes mean that all of it fits.
  // Invalid UTF-8 gives an empty beginning and goes on to split_parts(), which returns no parts.
  if (first_message(utf8).size() == utf8.size()) return {std::string(utf8)};
  return split_parts(utf8, {.octets = 140, .wide_reference = wide_reference});
}

std::vector<std::string> split_parts(std::string_view utf8, const PartRoom &room) {
  const std::optional<std::u32string> points = code_points(utf8);
  if (!points || points->empty()) return {};
  const bool septets = dcs_for(utf8) == 0;
  const std::size_t header = room.wide_reference ? 7 : 6;  // its length octet included
  const std::size_t taken = header_septets(header);
  // With 140 octets this is 160 - 7 = 153 septets, or 152 with the wide header, and 134 or 133
  // octets of UCS2. In 133 octets a part uses at most 132, as characters cost two or four.
  const std::size_t fits = septets ? room.octets * 8 / 7 - taken : room.octets - header;
  // Seven bits spare in the last octet: one septet more for a receiver
  // that counts them from the octets.
  const auto misread = [&](std::size_t used) {
    // Septets of header and text together: 7 + 152 = 159 leaves 7 over and is misread, 7 + 153 =
    // 160 fills its octets.
    return septets && room.septets_from_octets && (taken + used) % 8 == 7;
  };
  const auto cost_of = [&](std::size_t from, std::size_t to) {
    std::size_t used = 0;
    for (std::size_t at = from; at < to; ++at)
      used += cost((*points)[at], septets);
    return used;
  };

  std::vector<std::size_t> ends;  // where each part ends, in characters
  for (std::size_t from = 0; from < points->size();) {
    std::size_t used = 0;
    std::size_t end = from + fitting(*points, from, septets, fits, used);
    if (end == from) return {};  // a room smaller than one character
    // A part before the last gives its last characters to the next.
    while (end < points->size() && misread(used) && end - from > 1) {
      // Taking off one character, of one or two septets, brings the remainder from 7 down to 6 or
      // 5.
      used -= cost((*points)[--end], septets);
    }
    ends.push_back(end);
    from = end;
  }
  // The last part takes characters from the end of the one before it or,
  // where that does not do, gives its own last one to a part of its own.
  const std::size_t last = ends.size() - 1;
  const auto start_of = [&](std::size_t part) { return part == 0 ? 0 : ends[part - 1]; };
  const auto misread_part = [&](std::size_t part) {
    return misread(cost_of(start_of(part), ends[part]));
  };
  if (last > 0 && misread_part(last)) {
    // Kept so that the cut can be put back if moving characters does not help.
    const std::size_t greedy = ends[last - 1];
    // Moving the cut changes both parts, so both are tested each time. With 153 and 8 septets
    // after a 6-octet header, one move gives 152 and 9, where the first is now misread; a second
    // gives 151 and 10, which suits both.
    for (int moved = 0; moved < 4 && (misread_part(last) || misread_part(last - 1)) &&
                        ends[last - 1] - start_of(last - 1) > 1;
         ++moved) {
      --ends[last - 1];
    }
    if (misread_part(last) || misread_part(last - 1) ||
        cost_of(start_of(last), ends[last]) > fits) {
      ends[last - 1] = greedy;
    }
  }
  if (misread_part(last)) {
    if (ends[last] - start_of(last) < 2) return {};
    // The new end goes before the final one, so the old last part loses one character and that
    // character becomes a part of its own. This also serves a text that was a single part: eight
    // letters become seven and one.
    ends.insert(ends.end() - 1, ends[last] - 1);
  }
  std::vector<std::string> parts;
  // Each part begins where the previous one ends, so the parts joined in order give back the whole
  // text.
  for (std::size_t part = 0; part < ends.size(); ++part) {
    parts.push_back(
        utf8_of(std::u32string_view(*points).substr(start_of(part), ends[part] - start_of(part))));
  }
  return parts;
}

}  // namespace quorvel::sms
