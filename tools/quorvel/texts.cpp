/*
 * Plans how a UTF-8 text leaves through the send export, and reads the module's hexadecimal
 * answers back into UTF-8. plan_text chooses the form, and the functions that give the text, the
 * number, the character set and the coding branch on that plan, so all of them must be asked with
 * the same one. In the other direction the coding decides how data is decoded, and join_parts then
 * puts concatenated messages together. Nothing is kept between calls.
 */
#include "texts.hpp"

#include <variant>

#include "sms_codec.hpp"

namespace quorvel::cli {
namespace {

namespace sms = quorvel::sms;

// ASCII that the export passes on as it is: printable, or a line feed.
bool plain_ascii(std::string_view utf8) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of a character beyond ASCII are 0x80 or more and fail here, as do tabs and carriage
    // returns.
    if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

std::size_t ucs2_units(std::string_view utf8) {
  // Two octets make a unit, so a character beyond U+FFFF counts as two. Text that does not convert
  // counts as none.
  return sms::to_ucs2(utf8).value_or("").size() / 2;
}

}  // namespace

std::string to_ucs2_hex(std::string_view utf8) {
  return sms::to_hex(sms::to_ucs2(utf8).value_or(""));
}

bool ussd_in_ucs2(std::string_view code) {
  return ucs2_units(code) <= kUssdUcs2Most;
}

std::optional<TextPlan> plan_text(std::string_view utf8, std::string_view number) {
  const std::optional<std::u32string> points = sms::code_points(utf8);
  if (!points) return std::nullopt;
  TextPlan plan;
  plan.characters = points->size();
  const std::optional<std::string> septets = sms::to_septets(utf8);
  // One character outside the default alphabet puts the whole text in UCS2.
  plan.ucs2 = !septets;
  const std::size_t units = ucs2_units(utf8);
  if (septets && septets->size() <= kIraMessage && plain_ascii(utf8)) {
    plan.form = TextForm::ira;
  } else if (septets && units <= kHexMessage && number.size() * 4 <= QUORVEL_SMS_NUMBER_MAX) {
    // In this set the number takes four digits a character as well. One that no longer fits its
    // field sends even a short text to the parts form, where the number stays plain.
    plan.form = TextForm::ucs2_set;
  } else if (!septets && units <= kHexMessage) {
    plan.form = TextForm::ucs2_data;
  } else {
    // An ASCII text of 161 septets ends here: it is over 160 for the first form, and its 161 units
    // are over 62 for the second.
    plan.form = TextForm::parts;
    plan.parts = sms::split_parts(
        utf8, {.octets = kPartOctets, .wide_reference = false, .septets_from_octets = true});
    return plan;
  }
  plan.parts = {std::string(utf8)};
  return plan;
}

std::string export_text(const TextPlan &plan, std::size_t part, int reference) {
  // at throws for a part number outside the plan.
  const std::string &text = plan.parts.at(part);
  switch (plan.form) {
    case TextForm::ira:
      return text;
    case TextForm::ucs2_set:
    case TextForm::ucs2_data:
      return to_ucs2_hex(text);
    case TextForm::parts:
      break;
  }
  // Parts count from 0 here but from 1 in the header, so part 0 of three is announced as 1 of 3.
  const std::string header =
      sms::header_of({reference, static_cast<int>(plan.parts.size()), static_cast<int>(part) + 1});
  const auto data =
      sms::user_data(text, plan.ucs2 ? sms::Alphabet::ucs2 : sms::Alphabet::gsm7, header);
  return sms::to_hex(data ? data->octets : "");
}

std::string export_number(const TextPlan &plan, std::string_view number) {
  return plan.form == TextForm::ucs2_set ? to_ucs2_hex(number) : std::string(number);
}

const char *character_set(const TextPlan &plan) {
  return plan.form == TextForm::ucs2_set ? "UCS2" : "IRA";
}

int coding(const TextPlan &plan) {
  return plan.ucs2 ? 8 : 0;
}

bool with_header(const TextPlan &plan) {
  return plan.form == TextForm::parts;
}

const char *alphabet_name(const TextPlan &plan) {
  return plan.ucs2 ? "UCS2" : "the default alphabet";
}

std::size_t most_characters(const TextPlan &plan) {
  switch (plan.form) {
    case TextForm::ira:
      return kIraMessage;
    case TextForm::ucs2_set:
    case TextForm::ucs2_data:
      return kHexMessage;
    case TextForm::parts:
      break;
  }
  // Of a part's 124 octets the header takes six. That leaves 59 units of two octets, or 134
  // septets: 124 octets hold 141, and the header uses up the room of seven.
  return plan.ucs2 ? kUcs2Part : kSeptetPart;
}

std::optional<std::string> from_ucs2_hex(std::string_view hex) {
  // A UTF-16 unit is four digits, so "00410042" reads as AB and a string of six digits is refused.
  if (hex.size() % 4 != 0) return std::nullopt;
  const std::optional<std::string> octets = sms::from_hex(hex);
  if (!octets) return std::nullopt;
  return sms::from_ucs2(*octets);
}

std::optional<HexData> read_hex_data(std::string_view hex, int first_octet, int dcs) {
  const std::optional<std::string> octets = sms::from_hex(hex);
  const std::optional<sms::Alphabet> alphabet = sms::alphabet_of(dcs);
  if (!octets || !alphabet) return std::nullopt;
  // Bit 0x40 of the first octet says that a user data header precedes the text: 81 has it, 17 does
  // not.
  auto read = sms::read_text_mode_data(*octets, *alphabet, (first_octet & 0x40) != 0);
  const auto *data = std::get_if<sms::ReadUserData>(&read);
  if (data == nullptr) return std::nullopt;
  HexData out;
  out.part = data->part;
  out.text_in_hex = *alphabet == sms::Alphabet::eight_bit;
  out.text = out.text_in_hex ? sms::to_hex(data->text) : data->text;
  return out;
}

UssdText read_ussd_text(std::string_view shown, std::optional<int> dcs, bool in_ucs2) {
  // Without a coding the string is of the default alphabet (TS 27.007 7.15).
  const std::optional<sms::Alphabet> alphabet =
      dcs ? sms::cbs_alphabet_of(*dcs) : sms::Alphabet::gsm7;
  const std::optional<std::string> units = from_ucs2_hex(shown);
  if (alphabet == sms::Alphabet::ucs2 && units) return {*units, "ucs2"};
  // A coding with no known alphabet also differs from gsm7, so its text stays as it came.
  if (alphabet != sms::Alphabet::gsm7 || !in_ucs2) return {std::string(shown), ""};
  // Ten digits such as E8329BFD06 are no whole number of units, so they fall through to the packed
  // reading below.
  if (units && sms::to_septets(*units)) return {*units, "gsm7"};
  const std::optional<std::string> octets = sms::from_hex(shown);
  if (octets && !octets->empty()) {
    auto read = sms::read_text_mode_data(*octets, sms::Alphabet::gsm7, false);
    if (const auto *data = std::get_if<sms::ReadUserData>(&read)) return {data->text, "packed"};
  }
  return {std::string(shown), ""};
}

bool JoinedText::complete() const {
  for (const std::optional<int> &index : indexes) {
    if (!index) return false;
  }
  return true;
}

std::vector<JoinedText> join_parts(const std::vector<ListedText> &listed) {
  struct Group {
    const ListedText *first;
    std::vector<const ListedText *> parts;  // at their places; null where missing
  };
  std::vector<Group> groups;
  const auto same_message = [](const ListedText &a, const ListedText &b) {
    return a.part && b.part && a.part->reference == b.part->reference &&
           a.part->total == b.part->total && a.message.address == b.message.address;
  };
  for (const ListedText &text : listed) {
    // A part needs a total above 1 and a place within it; any other text gets a group of one.
    const bool in_place = text.part && text.part->total > 1 && text.part->sequence >= 1 &&
                          text.part->sequence <= text.part->total;
    Group *joined = nullptr;
    for (Group &group : groups) {
      if (in_place && same_message(*group.first, text) &&
          group.parts[static_cast<std::size_t>(text.part->sequence) - 1] == nullptr) {
        joined = &group;
        break;
      }
    }
    if (joined == nullptr) {
      groups.push_back({&text, {}});
      // Taken after push_back, which may move the groups; the pointer is used only within this
      // round.
      joined = &groups.back();
      joined->parts.assign(in_place ? static_cast<std::size_t>(text.part->total) : 1, nullptr);
    }
    joined->parts[in_place ? static_cast<std::size_t>(text.part->sequence) - 1 : 0] = &text;
  }

  std::vector<JoinedText> out;
  for (const Group &group : groups) {
    // The fields come from the part listed first, which need not be part 1.
    JoinedText joined{group.first->message, {}, {}};
    joined.message.text.clear();
    const std::size_t total = group.parts.size();
    for (std::size_t place = 0; place < total; ++place) {
      const ListedText *part = group.parts[place];
      // A gap shows only in indexes and shown_text; message.text joins the parts that are there
      // without a mark.
      if (part == nullptr) {
        joined.indexes.emplace_back();
        joined.shown_text +=
            "[part " + std::to_string(place + 1) + " of " + std::to_string(total) + " missing]";
        continue;
      }
      joined.indexes.emplace_back(part->message.index);
      joined.message.text += part->message.text;
      joined.shown_text += part->message.text;
      if (part->message.status == "REC UNREAD") joined.message.status = "REC UNREAD";
    }
    out.push_back(std::move(joined));
  }
  return out;
}

}  // namespace quorvel::cli
