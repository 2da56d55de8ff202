// The phonebooks (3GPP TS 27.007 8.11 to 8.14): choosing one (+CPBS),
// reading entries by place (+CPBR), writing and deleting them (+CPBW) and
// finding them by name (+CPBF). Names travel in the +CSCS character set.
// The card's book needs the card unlocked.
#include <algorithm>
#include <string>
#include <vector>

#include "model/support.hpp"
#include "sms/charset.hpp"
#include "text.hpp"

namespace modemsim::detail {
namespace {

// +CME ERROR codes of TS 27.007 for the phonebook.
constexpr int kMemoryFull = 20;
constexpr int kInvalidIndex = 21;
constexpr int kNotFound = 22;
constexpr int kTextTooLong = 24;
constexpr int kInvalidCharacters = 25;  // in a text string: one the set cannot carry
constexpr int kDialStringTooLong = 26;

constexpr std::size_t kNumberLength = 40;
constexpr std::size_t kNameLength = 30;

// Only the card's book depends on the SIM state; "ME" stays usable with the card locked or
// missing. An empty result means the command may go on.
std::optional<Reply> book_unusable(const Model &m) {
  if (m.phonebook == "SM") return sim_not_ready(m);
  return std::nullopt;
}

// Returns a reference into the model, so changes made through it are stored. The map's operator[]
// would create an empty book under an unknown name, which is why book_set checks the name before
// selecting it.
std::vector<PhonebookEntry> &book(Model &m) {
  return m.phonebooks[m.phonebook];
}

// Shared by +CPBR and +CPBF. The name is converted on output, so the same entry reads differently
// once +CSCS changes.
std::string entry_line(const Model &m, const char *prefix, const PhonebookEntry &e) {
  return std::string(prefix) + std::to_string(e.index) + ",\"" + e.number + "\"," +
         std::to_string(e.type) + ",\"" + sms::to_set(e.name, m.character_set) + "\"";
}

Reply book_query(Request &r) {
  if (auto failure = book_unusable(r.model)) return *failure;
  return line_ok("+CPBS: \"" + r.model.phonebook + "\"," + std::to_string(book(r.model).size()) +
                 "," + std::to_string(r.model.phonebook_capacity));
}

// Selecting "SM" succeeds even while the card is locked; the commands that then use the book
// report the SIM error.
Reply book_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1 || !r.model.phonebooks.contains(args[0])) return cme(kOperationNotAllowed);
  r.model.phonebook = args[0];
  return ok();
}

Reply books(Request &) {
  return line_ok("+CPBS: (\"SM\",\"ME\")");
}

// AT+CPBR=<index1>[,<index2>]: the entries in that range of places.
Reply read_entries(Request &r) {
  Model &m = r.model;
  if (auto failure = book_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2) return error();
  const std::optional<int> first = parse_int(args[0]);
  // A single index reads as a range of one place: "3" gives 3 to 3.
  const std::optional<int> last = args.size() == 2 ? parse_int(args[1]) : first;
  // Since first is at least 1 and last is not below first, checking last against the capacity
  // bounds both.
  if (!first || !last || *first < 1 || *last < *first || *last > m.phonebook_capacity) {
    return cme(kInvalidIndex);
  }
  // Sorts a copy, because the stored vector is in order of insertion and reading must not
  // rearrange it.
  std::vector<PhonebookEntry> entries = book(m);
  std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.index < b.index; });
  Reply reply;
  for (const PhonebookEntry &e : entries) {
    if (e.index >= *first && e.index <= *last) reply.line(entry_line(m, "+CPBR: ", e));
  }
  // Empty places are skipped, so a valid range without entries answers a plain OK, unlike a search
  // that finds nothing.
  return reply.ok();
}

Reply read_choices(Request &r) {
  return line_ok("+CPBR: (1-" + std::to_string(r.model.phonebook_capacity) + ")," +
                 std::to_string(kNumberLength) + "," + std::to_string(kNameLength));
}

// Refuses an empty string, so a number that passes has a first character from which write_entry
// can derive the type.
bool is_number(std::string_view number) {
  return !number.empty() &&
         number.find_first_not_of("+0123456789*#", number.starts_with('+') ? 1 : 0) ==
             std::string_view::npos;
}

// AT+CPBW=[<index>][,"<number>"[,<type>[,"<text>"]]]: writes an entry at
// its place (the first free one when none is given); an index alone
// deletes that entry.
Reply write_entry(Request &r) {
  Model &m = r.model;
  if (auto failure = book_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 4) return error();
  std::vector<PhonebookEntry> &entries = book(m);
  // Searches the book itself rather than a copy, so the iterator can be used to erase or overwrite
  // the entry.
  const auto at = [&](int index) {
    return std::find_if(entries.begin(), entries.end(),
                        [index](const PhonebookEntry &e) { return e.index == index; });
  };
  // An omitted index and an unreadable one both end up as nullopt; the next check tells them apart
  // by looking at the field again.
  std::optional<int> index = args[0].empty() ? std::nullopt : parse_int(args[0]);
  if (!args[0].empty() && (!index || *index < 1 || *index > m.phonebook_capacity)) {
    return cme(kInvalidIndex);
  }
  if (args.size() == 1) {
    if (!index) return error();
    // Deleting a place that is already empty still answers OK.
    if (auto found = at(*index); found != entries.end()) entries.erase(found);
    return ok();
  }
  if (!index) {
    // Takes the lowest free place: with 1, 2 and 4 in use the new entry goes to 3. The loop ends
    // as soon as index is set.
    for (int place = 1; place <= m.phonebook_capacity && !index; ++place) {
      if (at(place) == entries.end()) index = place;
    }
    if (!index) return cme(kMemoryFull);
  }
  const std::string &number = args[1];
  // Length is tested before the characters, so an overlong number gets its own error code whatever
  // it contains.
  if (number.size() > kNumberLength) return cme(kDialStringTooLong);
  if (!is_number(number)) return error();
  // Without a type, a leading "+" selects 145 (international) and anything else 129: "+4912" gets
  // 145, "112" gets 129.
  const std::optional<int> type =
      args.size() >= 3 && !args[2].empty() ? parse_int(args[2]) : (number[0] == '+' ? 145 : 129);
  if (!type || *type < 128 || *type > 255) return error();
  // A missing text gives an empty name, while nullopt means that the text could not be converted.
  const std::optional<std::string> name =
      args.size() == 4 ? sms::from_set(args[3], m.character_set) : std::string();
  if (!name) return cme(kInvalidCharacters);
  // The limit applies to the converted name, not to the text as it was sent.
  if (name->size() > kNameLength) return cme(kTextTooLong);
  PhonebookEntry entry{*index, number, *type, *name};
  // Overwriting keeps one entry per place. Every check comes before this, so a refused command
  // leaves the book unchanged.
  if (auto found = at(*index); found != entries.end()) {
    *found = std::move(entry);
  } else {
    entries.push_back(std::move(entry));
  }
  return ok();
}

Reply write_choices(Request &r) {
  return line_ok("+CPBW: (1-" + std::to_string(r.model.phonebook_capacity) + ")," +
                 std::to_string(kNumberLength) + ",(129,145)," + std::to_string(kNameLength));
}

// AT+CPBF="<text>": the entries whose name begins with the text, in any
// case.
Reply find_entries(Request &r) {
  Model &m = r.model;
  if (auto failure = book_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1) return error();
  // Stored names are already converted, so the search text must be too before they are compared.
  const std::optional<std::string> wanted = sms::from_set(args[0], m.character_set);
  if (!wanted) return cme(kInvalidCharacters);
  std::vector<PhonebookEntry> entries = book(m);
  std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.index < b.index; });
  Reply reply;
  bool found = false;
  for (const PhonebookEntry &e : entries) {
    if (!starts_with_nocase(e.name, *wanted)) continue;
    reply.line(entry_line(m, "+CPBF: ", e));
    found = true;
  }
  if (!found) return cme(kNotFound);
  return reply.ok();
}

Reply find_choices(Request &) {
  return line_ok("+CPBF: " + std::to_string(kNumberLength) + "," + std::to_string(kNameLength));
}

// clang-format off
const Command kCommands[] = {
    {"AT+CPBS?",  Match::exact,  book_query},
    {"AT+CPBS=?", Match::exact,  books},
    {"AT+CPBS=",  Match::prefix, book_set},
    {"AT+CPBR=?", Match::exact,  read_choices},
    {"AT+CPBR=",  Match::prefix, read_entries},
    {"AT+CPBW=?", Match::exact,  write_choices},
    {"AT+CPBW=",  Match::prefix, write_entry},
    {"AT+CPBF=?", Match::exact,  find_choices},
    {"AT+CPBF=",  Match::prefix, find_entries},
};
// clang-format on

// phonebook_entry = <book>,<index>,"<number>",<type>,"<name>": an entry in
// place of the one at that index; "none" empties both books.
std::string set_entry(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) == "none") {
    // Empties the lists but keeps the map's keys, so both books can still be selected.
    for (auto &[name, entries] : m.phonebooks)
      entries.clear();
    return "";
  }
  const std::vector<std::string> fields = split_args(value);
  // The field count guards the indexing; with any other count both values stay empty and the
  // condition below stops before it reads a field.
  const std::optional<int> index = fields.size() == 5 ? parse_int(fields[1]) : std::nullopt;
  const std::optional<int> type = fields.size() == 5 ? parse_int(fields[3]) : std::nullopt;
  if (!index || !type || !m.phonebooks.contains(fields[0]) || *index < 1 ||
      *index > m.phonebook_capacity || !is_number(fields[2])) {
    return "expected SM|ME,<index>,\"<number>\",<type>,\"<name>\"";
  }
  std::vector<PhonebookEntry> &entries = m.phonebooks[fields[0]];
  // Removing first and appending after replaces the entry but moves it to the end of the vector,
  // so readers have to sort.
  std::erase_if(entries, [&](const PhonebookEntry &e) { return e.index == *index; });
  // The name is stored as given, without the +CSCS conversion that write_entry applies.
  entries.push_back({*index, fields[2], *type, fields[4]});
  return "";
}

// Writes each entry in the form set_entry reads, with the name as stored.
std::vector<std::string> entries(const Model &m, const Interpreter &) {
  std::vector<std::string> out;
  for (const auto &[name, book] : m.phonebooks) {
    for (const PhonebookEntry &e : book) {
      out.push_back(name + "," + std::to_string(e.index) + ",\"" + e.number + "\"," +
                    std::to_string(e.type) + ",\"" + e.name + "\"");
    }
  }
  return out;
}

// The entry row has no show function because its values come one by one from entries.
const StateKey kState[] = {
    word_key<&Model::phonebook, "SM|ME">("phonebook"),
    {"phonebook_entry", "SM|ME,<index>,\"<number>\",<type>,\"<name>\"|none", set_entry, nullptr,
     entries},
};

}  // namespace

// Family holds spans, not copies; they stay valid because both tables have static storage.
Family phonebook_family() {
  return {"phonebook", kCommands, kState};
}

}  // namespace modemsim::detail
