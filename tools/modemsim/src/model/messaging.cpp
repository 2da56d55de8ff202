// Messages: the message format and character set, the service centre, the
// two message stores ("SM" on the SIM, "ME" in the module) and the memories
// +CPMS chooses among them, listing, reading and deleting (+CMGL, +CMGR,
// +CMGD), in text and in PDU mode, how +CNMI announces new messages, and
// the family's table, state keys and control commands. Sending and storing
// is in messaging_sending.cpp, how a stored message reads in
// messaging_views.cpp, what the network sends by itself in
// messaging_network.cpp.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/messaging.hpp"
#include "model/support.hpp"
#include "sms/charset.hpp"
#include "sms/pdu.hpp"
#include "text.hpp"

namespace modemsim::detail {
namespace messaging {

// Tells why the message commands can't run now, or nullopt when they can. The card and PUK checks
// must come before the PIN state: pin_state() returns an empty string for both cases, which
// matches neither comparison below and would pass as usable. No memory is asked for, so a locked
// card blocks "ME" as well as "SM".
std::optional<Reply> store_unusable(const Model &m) {
  if (!m.sim_inserted) return cms(kSmsSimNotInserted);
  if (m.puk_attempts_left <= 0) return cms(kSmsSimFailure);
  const std::string state = m.pin_state();
  if (state == "SIM PIN") return cms(kSmsSimPinRequired);
  if (state == "SIM PUK") return cms(kSmsSimPukRequired);
  return std::nullopt;
}

// Accepts a non-empty string made only of digits, '+', '*' and '#'. An empty string needs its own
// test because find_first_not_of finds nothing wrong in it.
bool is_address(std::string_view address) {
  return !address.empty() && address.find_first_not_of("+0123456789*#") == std::string_view::npos;
}

// Matches on the prefix, so "REC UNREAD" and "REC READ" both count and the two "STO" statuses
// don't.
bool is_received(const StoredMessage &message) {
  return message.status.starts_with("REC");
}

// Any name other than "ME" gets the SIM's capacity, so callers that take a name from the host
// check it with is_memory first.
int capacity(const Model &m, std::string_view memory) {
  return memory == "ME" ? m.module_message_capacity : m.message_capacity;
}

// Finds a message by store and place together, since "SM" and "ME" each number their places from
// 1. The result points into m.messages and must not be kept across an insertion or deletion there;
// nullptr means the place is empty.
const StoredMessage *stored_at(const Model &m, std::string_view memory, int index) {
  const auto found = std::find_if(m.messages.begin(), m.messages.end(), [&](const auto &message) {
    return message.memory == memory && message.index == index;
  });
  return found == m.messages.end() ? nullptr : &*found;
}

// The writable form reuses the const search. std::as_const picks the other overload, without which
// this would call itself forever, and casting const away is allowed because the caller's model is
// not const.
StoredMessage *stored_at(Model &m, std::string_view memory, int index) {
  return const_cast<StoredMessage *>(stored_at(std::as_const(m), memory, index));
}

// The lowest empty place, so gaps left by deletions are filled first: with 1 and 3 taken the
// answer is 2. Places start at 1, which leaves 0 free to mean that the store is full.
int free_place(const Model &m, std::string_view memory) {
  for (int index = 1; index <= capacity(m, memory); ++index) {
    if (stored_at(m, memory, index) == nullptr) return index;
  }
  return 0;
}

// Counts the gaps place by place instead of subtracting used() from the capacity, so a message
// whose index lies above the capacity doesn't lower the result.
int free_places(const Model &m, std::string_view memory) {
  int free = 0;
  for (int index = 1; index <= capacity(m, memory); ++index)
    free += stored_at(m, memory, index) == nullptr ? 1 : 0;
  return free;
}

// The model holds its texts as UTF-8; they are converted only on the way out, so a later AT+CSCS
// changes how the same message reads without touching it.
std::string in_set(const Model &m, std::string_view utf8) {
  return sms::to_set(utf8, m.character_set);
}

// The local time in the form of an SMS time stamp, "yy/MM/dd,hh:mm:ss" and the zone. The zone
// counts quarter hours, not hours.
std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[80];
  // tm_year counts from 1900, so 2024 is 124 and % 100 gives 24; tm_mon counts from 0, hence the +
  // 1. For UTC-3 the offset is -10800 seconds, divided by 900 gives -12, and %+03ld keeps the sign
  // and two digits: "-12", or "+04" for UTC+1.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d,%02d:%02d:%02d%+03ld", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(local.tm_gmtoff / (15 * 60)));
  return text;
}

sms::Address service_centre(const Model &m) {
  return {m.service_centre, m.service_centre_type};
}

}  // namespace messaging

namespace {

using namespace messaging;

// The names that AT+CPMS and the state keys accept. storage_memories and the error texts spell
// them out again, so a new store has to be added there and in capacity() too.
constexpr std::string_view kMemories[] = {"SM", "ME"};

// An exact, case-sensitive match against kStatuses. "ALL" is not a status but a filter, so
// listing() tests for it separately.
bool is_status(std::string_view status) {
  return std::find(std::begin(kStatuses), std::end(kStatuses), status) != std::end(kStatuses);
}

bool is_memory(std::string_view memory) {
  return std::find(std::begin(kMemories), std::end(kMemories), memory) != std::end(kMemories);
}

// Counts by store name alone, so messages above the current capacity are included.
int used(const Model &m, std::string_view memory) {
  return static_cast<int>(
      std::count_if(m.messages.begin(), m.messages.end(),
                    [&](const auto &message) { return message.memory == memory; }));
}

// ------------------------------------------------------------- settings --

Reply format_query(Request &r) {
  return line_ok(std::string("+CMGF: ") + (r.model.text_mode ? "1" : "0"));
}

// 1 is text mode and 0 PDU mode. The mode decides how +CMGL and +CMGR parse their arguments and
// print messages, while the stored messages stay as they are.
Reply format_set(Request &r) {
  const std::optional<int> mode = parse_int(trim(r.args));
  if (!mode || *mode < 0 || *mode > 1) return error();
  r.model.text_mode = *mode == 1;
  return ok();
}

Reply format_modes(Request &) {
  return line_ok("+CMGF: (0,1)");
}

Reply header_query(Request &r) {
  return line_ok(std::string("+CSDH: ") + (r.model.text_header_values ? "1" : "0"));
}

// AT+CSDH=[<show>]: an omitted value is 0.
Reply header_set(Request &r) {
  const std::string_view arg = trim(r.args);
  // Three outcomes meet here: no argument gives 0, a number gives its value, and anything else
  // gives nullopt, which the next line turns into an error.
  const std::optional<int> show = arg.empty() ? 0 : parse_int(arg);
  if (!show || *show < 0 || *show > 1) return error();
  r.model.text_header_values = *show == 1;
  return ok();
}

// AT+CSDH without "=" does the same as AT+CSDH=0.
Reply header_reset(Request &r) {
  r.model.text_header_values = false;
  return ok();
}

Reply parameters_query(Request &r) {
  const std::array<int, 4> &p = r.model.text_parameters;
  return line_ok("+CSMP: " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                 std::to_string(p[2]) + "," + std::to_string(p[3]));
}

// AT+CSMP=[<fo>[,<vp>[,<pid>[,<dcs>]]]]: omitted values keep theirs. The
// first octet must be an SMS-SUBMIT's, the coding one the module takes.
Reply parameters_set(Request &r) {
  // The values are merged into a copy, and the model changes only once the whole set has passed,
  // so a bad last value doesn't leave the first ones applied.
  std::array<int, 4> wanted = r.model.text_parameters;
  const std::vector<std::string> values = split_args(r.args);
  if (values.size() > wanted.size()) return error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // An empty field keeps the old value: AT+CSMP=,,0 changes only the third one.
    if (values[i].empty()) continue;
    const std::optional<int> value = parse_int(values[i]);
    if (!value || *value < 0 || *value > 255) return error();
    wanted[i] = *value;
  }
  // Checked on the merged values, so kept ones count too. The low two bits of the first octet are
  // the message type, and 01 is SMS-SUBMIT: 17 & 3 is 1 and passes, 4 & 3 is 0 and is refused.
  if ((wanted[0] & 3) != 1 || !sms::alphabet_of(wanted[3])) return error();
  r.model.text_parameters = wanted;
  return ok();
}

Reply header_choices(Request &) {
  return line_ok("+CSDH: (0,1)");
}

Reply character_set_query(Request &r) {
  return line_ok("+CSCS: \"" + r.model.character_set + "\"");
}

// The name must match one of sms::kCharacterSets exactly, capitals included. On an unknown name
// the current set stays in use.
Reply character_set_set(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.size() != 1) return error();
  for (const std::string_view known : sms::kCharacterSets) {
    if (args[0] == known) {
      r.model.character_set = std::string(known);
      return ok();
    }
  }
  return error();
}

// The list is written out here, whereas AT+CSCS= checks against sms::kCharacterSets; the two have
// to be kept in step, as does the word list of the character_set state key.
Reply character_sets(Request &) {
  return line_ok("+CSCS: (\"GSM\",\"IRA\",\"UCS2\",\"8859-1\")");
}

// AT+CSCA? and AT+CSCA="<sca>"[,<tosca>]: the service centre, kept on the
// card.
Reply service_centre_query(Request &r) {
  if (auto failure = store_unusable(r.model)) return *failure;
  return line_ok("+CSCA: \"" + r.model.service_centre + "\"," +
                 std::to_string(r.model.service_centre_type));
}

Reply service_centre_set(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2 || !is_address(args[0])) return error();
  // Without a type the number's form decides: 145 (international) with a leading '+', else 129
  // (unknown). An explicit type is taken as given, even if it disagrees with the '+'.
  const std::optional<int> type =
      args.size() == 2 ? parse_int(args[1]) : (args[0].starts_with('+') ? 145 : 129);
  // A type-of-address octet has its top bit set, which leaves 128 to 255.
  if (!type || *type < 128 || *type > 255) return error();
  m.service_centre = args[0];
  m.service_centre_type = *type;
  return ok();
}

// ---------------------------------------------------------------- store --

std::string storage_counts(const Model &m, std::string_view memory) {
  return std::to_string(used(m, memory)) + "," + std::to_string(capacity(m, memory));
}

// +CPMS: "<mem1>",<used>,<total>,"<mem2>",...,"<mem3>",...
Reply storage_query(Request &r) {
  const Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  std::string text = "+CPMS: ";
  // The same store can stand in several of the three roles and is then reported each time: with 3
  // of 50 places used in "SM" and an empty "ME" of 50, SM,SM,ME reads
  // "SM",3,50,"SM",3,50,"ME",0,50.
  for (std::size_t i = 0; i < m.message_memories.size(); ++i) {
    const std::string &memory = m.message_memories[i];
    text += (i > 0 ? ",\"" : "\"") + memory + "\"," + storage_counts(m, memory);
  }
  return line_ok(text);
}

// AT+CPMS="<mem1>"[,"<mem2>"[,"<mem3>"]] chooses the memories and answers
// with their counts.
Reply storage_set(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 3) return error();
  // All names are checked before any is copied, so one unknown store leaves the whole choice
  // unchanged.
  for (const std::string &memory : args) {
    if (!is_memory(memory)) return cms(kSmsOperationNotAllowed);
  }
  // Only the memories given are overwritten: AT+CPMS="ME" moves <mem1> and leaves the other two.
  // The limit of three above keeps the copy inside the array.
  std::copy(args.begin(), args.end(), m.message_memories.begin());
  std::string text = "+CPMS: ";
  for (std::size_t i = 0; i < m.message_memories.size(); ++i) {
    text += (i > 0 ? "," : "") + storage_counts(m, m.message_memories[i]);
  }
  return line_ok(text);
}

Reply storage_memories(Request &) {
  return line_ok("+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")");
}

// The number PDU mode uses for a status is its position in kStatuses, and listing() goes the other
// way with kStatuses[number]. Reordering that table would change what the host sees and asks for.
// A status not in the table gives the table's size.
int status_number(std::string_view status) {
  return static_cast<int>(std::find(std::begin(kStatuses), std::end(kStatuses), status) -
                          std::begin(kStatuses));
}

// Statuses must match in full, so "REC READ" doesn't take in unread messages.
bool is_listed(std::string_view wanted, const Model::StoredMessage &message) {
  return wanted == "ALL" || wanted == message.status;
}

// A received message has been read once the host has seen it.
void mark_read(Model::StoredMessage &message) {
  if (message.status == "REC UNREAD") message.status = "REC READ";
}

// AT+CMGL="<stat>" (AT+CMGL alone lists the unread ones): each message of
// <mem1> as a header line and its text, each ended by CR LF, then OK.
// Listing a received message marks it read.
Reply listing(Model &m, std::string_view args) {
  if (auto failure = store_unusable(m)) return *failure;
  // The length test keeps a single '"' from passing as both the opening and the closing quote,
  // which would make the substr below ask for a wrapped-around length.
  const bool quoted = args.size() >= 2 && args.front() == '"' && args.back() == '"';
  std::string_view wanted;
  if (m.text_mode) {
    if (!quoted) return cms(kInvalidTextModeParameter);
    wanted = args.substr(1, args.size() - 2);
    if (wanted != "ALL" && !is_status(wanted)) return cms(kInvalidTextModeParameter);
  } else {
    // PDU mode takes the status as its number, 4 for all.
    const std::optional<int> number = parse_int(args);
    if (!number || *number < 0 || *number > kAllStatuses) return cms(kInvalidPduModeParameter);
    // The range check above has to come first, because the number is used directly as an index;
    // kAllStatuses itself has no entry in the table.
    wanted = *number == kAllStatuses ? "ALL" : kStatuses[*number];
  }

  // Pointers rather than copies, because mark_read below must reach the stored messages. They stay
  // good since nothing is added to or removed from m.messages in this function.
  std::vector<Model::StoredMessage *> listed;
  for (Model::StoredMessage &message : m.messages) {
    if (message.memory == m.message_memories[0] && is_listed(wanted, message)) {
      listed.push_back(&message);
    }
  }
  // m.messages is in order of arrival, and a message placed in a gap comes late in it, so the
  // listing is put in order of place here.
  std::sort(listed.begin(), listed.end(),
            [](const auto *a, const auto *b) { return a->index < b->index; });
  std::string bytes;
  for (Model::StoredMessage *message : listed) {
    if (m.text_mode) {
      // The qualifier is needed: the local vector named listed hides the function of the same
      // name.
      bytes += messaging::listed(m, *message);
    } else {
      // +CMGL: <index>,<stat>,[<alpha>],<length> and the PDU
      const sms::Encoded pdu = pdu_of(m, *message);
      bytes += "+CMGL: " + std::to_string(message->index) + "," +
               std::to_string(status_number(message->status)) + ",," +
               std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex + "\r\n";
    }
    // Marked only after the message has been written out, so the first listing still shows "REC
    // UNREAD" (or 0) and the next one shows it as read.
    mark_read(*message);
  }
  Reply reply;
  // With nothing to list the leading CR LF is left out as well, and the answer is OK alone.
  if (!bytes.empty()) reply.raw("\r\n" + bytes);
  return reply.ok();
}

Reply list_messages(Request &r) {
  return listing(r.model, trim(r.args));
}

Reply list_unread(Request &r) {
  // The default filter has to be in the form listing() expects for the mode: a quoted name in text
  // mode, the number of "REC UNREAD" in PDU mode.
  return listing(r.model, r.model.text_mode ? "\"REC UNREAD\"" : "0");
}

Reply list_statuses(Request &r) {
  if (!r.model.text_mode) return line_ok("+CMGL: (0-4)");
  return line_ok("+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")");
}

// AT+CMGR=<index>: one message of <mem1>, its header and its text, then
// OK; reading a received message marks it read. An empty place is answered
// with OK alone.
//   +CMGR: "REC UNREAD","+5521912345678",,"24/01/05,10:05:00-12"
//   OK
Reply read_message(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::optional<int> index = parse_int(trim(r.args));
  const std::string &memory = m.message_memories[0];
  // Text that isn't a number gets the plain error, while a number outside the store gets the CMS
  // error for a bad index, as 0 does, because places start at 1.
  if (!index) return error();
  if (*index < 1 || *index > capacity(m, memory)) return cms(kInvalidMemoryIndex);
  // The model isn't const here, so this picks the writable overload, which mark_read needs further
  // down.
  Model::StoredMessage *message = stored_at(m, memory, *index);
  if (message == nullptr) return ok();
  std::string answer;
  if (m.text_mode) {
    answer = read_out(m, *message);
  } else {
    // +CMGR: <stat>,[<alpha>],<length> and the PDU
    const sms::Encoded pdu = pdu_of(m, *message);
    answer = "+CMGR: " + std::to_string(status_number(message->status)) + ",," +
             std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex + "\r\n";
  }
  // As in the listing, the status changes after the answer is built, so this answer still carries
  // the old one.
  mark_read(*message);
  return Reply().raw("\r\n" + answer).ok();
}

// Which messages a delete flag of AT+CMGD takes besides the one index.
bool flag_deletes(int flag, const Model::StoredMessage &message) {
  // The flags widen step by step: 1 takes read messages, 2 also sent ones, 3 also unsent ones, and
  // 4 unread ones too. Flag 3 is written as "not unread", which covers the same statuses.
  switch (flag) {
    case 1:
      return message.status == "REC READ";
    case 2:
      return message.status == "REC READ" || message.status == "STO SENT";
    case 3:
      return message.status != "REC UNREAD";
    case 4:
      return true;
  }
  return false;
}

// AT+CMGD=<index>[,<delflag>]: flag 0 (or none) deletes that one place of
// <mem1>, 1 to 4 delete by status whatever the index.
Reply delete_messages(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2) return error();
  const std::optional<int> index = parse_int(args[0]);
  const std::optional<int> flag = args.size() == 2 ? parse_int(args[1]) : 0;
  const std::string &memory = m.message_memories[0];
  // The index must be a number even when a flag makes it meaningless. With a flag its range isn't
  // checked, so AT+CMGD=0,4 is valid and empties <mem1>.
  if (!index || !flag || *flag < 0 || *flag > 4) return error();
  if (*flag == 0 && (*index < 1 || *index > capacity(m, memory))) return cms(kInvalidMemoryIndex);

  std::erase_if(m.messages, [&](const Model::StoredMessage &message) {
    // The other store is spared first, whatever the flag says. Deleting a place that is already
    // empty removes nothing and is still answered with OK.
    if (message.memory != memory) return false;
    return *flag == 0 ? message.index == *index : flag_deletes(*flag, message);
  });
  return ok();
}

// +CMGD: (<the indexes in use>),(0-4)
Reply delete_choices(Request &r) {
  const Model &m = r.model;
  std::vector<int> indexes;
  for (const Model::StoredMessage &message : m.messages) {
    if (message.memory == m.message_memories[0]) indexes.push_back(message.index);
  }
  // Sorted for the same reason as the listing. With no messages the loop adds nothing and the
  // answer is "+CMGD: (),(0-4)".
  std::sort(indexes.begin(), indexes.end());
  std::string text = "+CMGD: (";
  for (std::size_t i = 0; i < indexes.size(); ++i)
    text += (i > 0 ? "," : "") + std::to_string(indexes[i]);
  return line_ok(text + "),(0-4)");
}

// ---------------------------------------------------------- new messages --

Reply indications_query(Request &r) {
  const Model::MessageIndications &i = r.model.message_indications;
  return line_ok("+CNMI: " + std::to_string(i.mode) + "," + std::to_string(i.mt) + "," +
                 std::to_string(i.bm) + "," + std::to_string(i.ds) + "," + std::to_string(i.bfr));
}

// "<mode>,<mt>,<bm>,<ds>,<bfr>" as AT+CNMI takes them: omitted values keep
// those of `current`.
std::optional<Model::MessageIndications> parse_indications(std::string_view args,
                                                           Model::MessageIndications current) {
  const std::vector<std::string> values = split_args(args);
  // The pointers lead into the function's own copy of the settings, so a refused value leaves the
  // caller's settings alone. This list and kHighest run in parallel and must keep the same order
  // and length.
  int *const fields[] = {&current.mode, &current.mt, &current.bm, &current.ds, &current.bfr};
  constexpr int kHighest[] = {2, 3, 2, 2, 1};
  if (values.size() > std::size(fields)) return std::nullopt;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty()) continue;
    const std::optional<int> value = parse_int(values[i]);
    // <bm> (index 2) takes 0 and 2 but not 1, a gap that an upper limit can't express.
    if (!value || *value < 0 || *value > kHighest[i] || (i == 2 && *value == 1)) {
      return std::nullopt;
    }
    *fields[i] = *value;
  }
  return current;
}

// AT+CNMI=[<mode>[,<mt>[,<bm>[,<ds>[,<bfr>]]]]]. Leaving <mode> 0 sends the
// indications the module kept (<bfr> 0) or drops them (<bfr> 1). Cell
// broadcasts and status reports are accepted and never come.
Reply indications_set(Request &r) {
  const std::optional<Model::MessageIndications> wanted =
      parse_indications(r.args, r.model.message_indications);
  if (!wanted) return cms(kSmsOperationNotAllowed);
  r.model.message_indications = *wanted;
  // OK is put in the reply first, so the indications that were held back come out after it.
  Reply reply = ok();
  if (wanted->mode != 0) {
    // The list is emptied in either case, so held indications are sent at most once. They are also
    // dropped when urcs_here says no. The explicit clear() is there because a moved-from vector
    // has no guaranteed contents.
    std::vector<std::string> held = std::move(r.interp.held_indications);
    r.interp.held_indications.clear();
    if (wanted->bfr == 0 && urcs_here(r.model)) {
      for (const std::string &indication : held)
        reply.raw(indication);
    }
  }
  return reply;
}

Reply indication_choices(Request &) {
  // Written by hand to match kHighest and the exception for <bm> in parse_indications; change them
  // together.
  return line_ok("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
}

// AT+CNMA=?: the kinds of acknowledgement PDU mode takes; text mode has
// only AT+CNMA.
Reply acknowledgement_modes(Request &r) {
  return r.model.text_mode ? ok() : line_ok("+CNMA: (0-2)");
}

// clang-format off
const Command kCommands[] = {
    {"AT+CMGF?",    Match::exact,  format_query},
    {"AT+CMGF=?",   Match::exact,  format_modes},
    {"AT+CMGF=",    Match::prefix, format_set},
    {"AT+CSDH",     Match::exact,  header_reset},
    {"AT+CSDH?",    Match::exact,  header_query},
    {"AT+CSDH=?",   Match::exact,  header_choices},
    {"AT+CSDH=",    Match::prefix, header_set},
    {"AT+CSMP?",    Match::exact,  parameters_query},
    {"AT+CSMP=",    Match::prefix, parameters_set},
    {"AT+CSCS?",    Match::exact,  character_set_query},
    {"AT+CSCS=?",   Match::exact,  character_sets},
    {"AT+CSCS=",    Match::prefix, character_set_set},
    {"AT+CSCA?",    Match::exact,  service_centre_query},
    {"AT+CSCA=",    Match::prefix, service_centre_set},
    {"AT+CPMS?",    Match::exact,  storage_query},
    {"AT+CPMS=?",   Match::exact,  storage_memories},
    {"AT+CPMS=",    Match::prefix, storage_set},
    {"AT+CMGL",     Match::exact,  list_unread},
    {"AT+CMGL=?",   Match::exact,  list_statuses},
    {"AT+CMGL=",    Match::prefix, list_messages},
    {"AT+CMGR=",    Match::prefix, read_message},
    {"AT+CMGD=?",   Match::exact,  delete_choices},
    {"AT+CMGD=",    Match::prefix, delete_messages},
    {"AT+CMGS=",    Match::prefix, send_message},
    {"AT+CMGW",     Match::exact,  write_empty},
    {"AT+CMGW=",    Match::prefix, write_message},
    {"AT+CMSS=",    Match::prefix, send_stored},
    {"AT+CNMI?",    Match::exact,  indications_query},
    {"AT+CNMI=?",   Match::exact,  indication_choices},
    {"AT+CNMI=",    Match::prefix, indications_set},
    {"AT+CSMS?",    Match::exact,  service_query},
    {"AT+CSMS=?",   Match::exact,  services},
    {"AT+CSMS=",    Match::prefix, service_set},
    {"AT+CNMA",     Match::exact,  acknowledge},
    {"AT+CNMA=?",   Match::exact,  acknowledgement_modes},
    {"AT+CNMA=",    Match::prefix, acknowledge},
};
// clang-format on

// ------------------------------------------------------------ state keys --

std::string message_entry(const Model::StoredMessage &message) {
  // The same field order that set_message reads, so an entry shown can be given back as a value.
  // The store is named only when it isn't "SM", the default there.
  std::string entry = std::to_string(message.index) + ",\"" + message.status + "\",\"" +
                      message.address + "\",\"" + message.timestamp + "\",\"" + message.text + "\"";
  if (message.memory != "SM") entry += ",\"" + message.memory + "\"";
  return entry;
}

// message = <index>,"<stat>","<address>","<timestamp>","<text>"[,"<mem>"]:
// a message in a store ("SM" unless named), in place of one at that index.
std::string set_message(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) == "none") {
    // Empties both stores, including the messages kept as PDUs.
    m.messages.clear();
    return "";
  }
  const std::vector<std::string> fields = split_args(value);
  if (fields.size() < 5 || fields.size() > 6) {
    return "expected <index>,\"<stat>\",\"<address>\",\"<timestamp>\",\"<text>\"[,\"<mem>\"]";
  }
  Model::StoredMessage message{0, fields[1], fields[2], fields[3], fields[4]};
  if (fields.size() == 6) message.memory = fields[5];
  // The store has to be known before the index can be checked, because the two capacities can
  // differ.
  if (!is_memory(message.memory)) return "the stores are SM and ME";
  const std::optional<int> index = parse_int(fields[0]);
  if (!index || *index < 1 || *index > capacity(m, message.memory)) {
    return "the index must be a place of the store, 1 to " +
           std::to_string(capacity(m, message.memory));
  }
  if (!is_status(message.status))
    return "the status is REC UNREAD, REC READ, STO UNSENT or STO SENT";
  message.index = *index;
  // Removing the old message first keeps one message per place, which stored_at and free_place
  // rely on. It runs only after all checks, so a refused value deletes nothing.
  std::erase_if(m.messages, [&](const auto &old) {
    return old.memory == message.memory && old.index == message.index;
  });
  m.messages.push_back(std::move(message));
  return "";
}

std::vector<std::string> message_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const Model::StoredMessage &message : m.messages)
    entries.push_back(message_entry(message));
  return entries;
}

// message_memories = SM,SM,ME
std::string set_memories(Model &m, Interpreter &, std::string_view value) {
  const std::vector<std::string> memories = split_args(value);
  // Unlike AT+CPMS, which may leave some out, the state key needs all three stores.
  if (memories.size() != 3 || !std::all_of(memories.begin(), memories.end(), is_memory)) {
    return "expected three stores, SM or ME: SM,SM,SM";
  }
  std::copy(memories.begin(), memories.end(), m.message_memories.begin());
  return "";
}

std::string show_memories(const Model &m, const Interpreter &) {
  return m.message_memories[0] + "," + m.message_memories[1] + "," + m.message_memories[2];
}

std::string set_indications(Model &m, Interpreter &, std::string_view value) {
  const std::optional<Model::MessageIndications> wanted =
      parse_indications(value, m.message_indications);
  if (!wanted) return "expected <mode>,<mt>,<bm>,<ds>,<bfr> as AT+CNMI takes them";
  // Only the settings change; indications already held by the interpreter are neither sent nor
  // dropped here, as AT+CNMI would do.
  m.message_indications = *wanted;
  return "";
}

std::string show_indications(const Model &m, const Interpreter &) {
  const Model::MessageIndications &i = m.message_indications;
  return std::to_string(i.mode) + "," + std::to_string(i.mt) + "," + std::to_string(i.bm) + "," +
         std::to_string(i.ds) + "," + std::to_string(i.bfr);
}

std::string set_service_centre(Model &m, Interpreter &, std::string_view value) {
  value = trim(value);
  if (!is_address(value)) return "expected a number such as +5511999990000";
  m.service_centre = std::string(value);
  // The key takes only a number, so the type is derived from it, by the same rule as AT+CSCA
  // without a type.
  m.service_centre_type = value.starts_with('+') ? 145 : 129;
  return "";
}

std::string show_service_centre(const Model &m, const Interpreter &) {
  return m.service_centre;
}

// sent: the messages handed to the network, oldest first, decoded, each
// with its reference: 7,"+5511912345678","Oi" and, for a part of a
// concatenated message, its reference, place and count: ,66,1,2. A
// concatenated message all of whose parts went is one entry, with the
// reference of the part sent first, the whole text, and the
// concatenation's reference and count: 7,"+5511912345678","...",66,3.
// Only "none" is taken, which forgets them.
std::string clear_sent(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) != "none") return "only none, which forgets the messages sent";
  m.sent.clear();
  return "";
}

// All three must agree, because a concatenation reference alone can recur: parts with reference 66
// to another number, or from a set of another size, belong to a different message.
bool same_message(const Model::SentMessage &a, const Model::SentMessage &b) {
  return a.destination == b.destination && a.concatenation == b.concatenation && a.parts == b.parts;
}

std::vector<std::string> sent_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  // Marks the parts already printed as a piece of an earlier entry, so the outer loop doesn't list
  // them again.
  std::vector<bool> joined(m.sent.size(), false);
  for (std::size_t i = 0; i < m.sent.size(); ++i) {
    if (joined[i]) continue;
    const Model::SentMessage &sent = m.sent[i];
    std::string text = sent.text;
    std::string tail;
    if (sent.parts > 0) {
      // Where each part went first, from this one on.
      std::vector<std::size_t> parts(static_cast<std::size_t>(sent.parts), m.sent.size());
      for (std::size_t j = i; j < m.sent.size(); ++j) {
        const Model::SentMessage &other = m.sent[j];
        // The range test on other.part protects the index into parts below, which is sized by the
        // number of parts.
        if (joined[j] || !same_message(sent, other) || other.part < 1 || other.part > sent.parts)
          continue;
        std::size_t &at = parts[static_cast<std::size_t>(other.part - 1)];
        // m.sent.size() is no valid position and stands for "not found yet". Only the first copy
        // of a part is taken: if part 1 went at positions 0 and 1 and part 2 at 2, parts becomes
        // 0,2 and position 1 later gets an entry of its own.
        if (at == m.sent.size()) at = j;
      }
      const bool whole = std::none_of(parts.begin(), parts.end(),
                                      [&](std::size_t at) { return at == m.sent.size(); });
      if (whole) {
        text.clear();
        // Joined in order of part number, not of sending, so the text reads right even if part 2
        // went before part 1.
        for (const std::size_t at : parts) {
          text += m.sent[at].text;
          joined[at] = true;
        }
      }
      // A complete message leaves out the place of the part: ",66,2" for the whole, but ",66,1,2"
      // when only the first of two parts went. Messages with a part count of 0 get no tail.
      tail = "," + std::to_string(sent.concatenation) + "," +
             (whole ? "" : std::to_string(sent.part) + ",") + std::to_string(sent.parts);
    }
    entries.push_back(std::to_string(sent.reference) + ",\"" + sent.destination + "\",\"" + text +
                      "\"" + tail);
  }
  return entries;
}

// message_pdu = <index>,"<stat>","<pdu>"[,"<mem>"]: a message the module
// keeps as its TPDU, in hexadecimal behind the service centre prefix (a
// status report too), in place of one at that index; "none" drops those.
std::string set_message_pdu(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) == "none") {
    // Goes by the stored PDU, so messages set as plain text stay, unlike "none" for the message
    // key.
    std::erase_if(m.messages, [](const auto &message) { return !message.pdu.empty(); });
    return "";
  }
  const std::vector<std::string> fields = split_args(value);
  if (fields.size() < 3 || fields.size() > 4) {
    return "expected <index>,\"<stat>\",\"<pdu>\"[,\"<mem>\"]";
  }
  const std::string memory = fields.size() == 4 ? fields[3] : "SM";
  if (!is_memory(memory)) return "the stores are SM and ME";
  const std::optional<int> index = parse_int(fields[0]);
  if (!index || *index < 1 || *index > capacity(m, memory)) {
    return "the index must be a place of the store, 1 to " + std::to_string(capacity(m, memory));
  }
  if (!is_status(fields[1])) return "the status is REC UNREAD, REC READ, STO UNSENT or STO SENT";
  const std::optional<std::string> octets = sms::from_hex(fields[2]);
  if (!octets) return "the PDU is not hexadecimal";
  std::string why;
  // kept() turns the octets into a stored message and fills in why when it can't. The index isn't
  // passed to it and is set afterwards.
  std::optional<Model::StoredMessage> message = kept(*octets, fields[1], memory, why);
  if (!message) return "not a PDU: " + why;
  message->index = *index;
  // As in set_message, the place is cleared only once the new message is known to be good.
  std::erase_if(m.messages, [&](const auto &old) {
    return old.memory == message->memory && old.index == message->index;
  });
  m.messages.push_back(std::move(*message));
  return "";
}

// Lists only messages that have a PDU. They appear under the message key too; giving back this
// entry after that one replaces it at the same place and restores the PDU.
std::vector<std::string> message_pdu_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const Model::StoredMessage &message : m.messages) {
    if (message.pdu.empty()) continue;
    std::string entry =
        std::to_string(message.index) + ",\"" + message.status + "\",\"" + message.pdu + "\"";
    if (message.memory != "SM") entry += ",\"" + message.memory + "\"";
    entries.push_back(std::move(entry));
  }
  return entries;
}

// One hour in milliseconds, 3,600,000, the upper limit for the delays and the timeout below.
constexpr int kLongestDelay = 3600 * 1000;

// Keys that hold a list (message, sent, message_pdu) have nullptr where the others have the
// function showing a single value, and give a function returning all entries instead.
const StateKey kState[] = {
    {"message", "<index>,\"<stat>\",\"<address>\",\"<timestamp>\",\"<text>\"[,\"<mem>\"]|none",
     set_message, nullptr, message_entries},
    switch_key<&Model::text_mode>("text_mode"),
    switch_key<&Model::text_header_values>("text_header_values"),
    word_key<&Model::character_set, "GSM|IRA|UCS2|8859-1">("character_set"),
    {"sent", "none", clear_sent, nullptr, sent_entries},
    {"service_centre", "<number>", set_service_centre, show_service_centre},
    number_key<&Model::message_capacity, 1, 255>("message_capacity"),
    number_key<&Model::module_message_capacity, 1, 255>("module_message_capacity"),
    {"message_memories", "SM|ME,SM|ME,SM|ME", set_memories, show_memories},
    {"message_indications", "<mode>,<mt>,<bm>,<ds>,<bfr>", set_indications, show_indications},
    number_key<&Model::sms_answer_delay_ms, 0, kLongestDelay>("sms_answer_delay_ms"),
    {"message_pdu", "<index>,\"<stat>\",\"<pdu>\"[,\"<mem>\"]|none", set_message_pdu, nullptr,
     message_pdu_entries},
    number_key<&Model::message_service, 0, 1>("message_service"),
    number_key<&Model::acknowledgement_timeout_ms, 1, kLongestDelay>("acknowledgement_timeout_ms"),
    number_key<&Model::status_report_delay_ms, 0, kLongestDelay>("status_report_delay_ms"),
    word_key<&Model::status_report_outcome, "delivered|pending|failed|none">(
        "status_report_outcome"),
};

// ------------------------------------------------------ control commands --

const ControlCommand kControls[] = {
    {"deliver", "deliver [OPTION=VALUE]... SENDER TEXT", deliver,
     "a text message arrives from SENDER (in parts when it is long)"},
    {"report", "report [OUTCOME] [MR]", report,
     "the network reports on the last message sent (or MR) that asked for it"},
};

}  // namespace

// The last member is what due() in core.cpp runs with the current time, adding its reply to those
// of the other families; this is how messaging speaks without a command from the host.
Family messaging_family() {
  return {"messaging", kCommands, kState, kControls, network_due};
}

}  // namespace modemsim::detail
