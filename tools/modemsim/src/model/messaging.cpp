// Messages and USSD: the message format and character set, the service
// centre, the two message stores ("SM" on the SIM, "ME" in the module) and
// the memories +CPMS chooses among them, listing, reading and deleting
// (+CMGL, +CMGR, +CMGD), sending (+CMGS, its prompt and the text up to
// Ctrl-Z), new messages from the network and how +CNMI announces them, the
// routing of unsolicited results (+QURCCFG) and USSD requests (+CUSD),
// whose answers come later as unsolicited lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"
#include "sms/charset.hpp"
#include "sms/pdu.hpp"
#include "text.hpp"

namespace modemsim::detail {
namespace {

// +CMS ERROR codes of 3GPP TS 27.005.
constexpr int kSmsOperationNotAllowed = 302;
constexpr int kInvalidPduModeParameter = 304;
constexpr int kInvalidTextModeParameter = 305;
constexpr int kSmsSimNotInserted = 310;
constexpr int kSmsSimPinRequired = 311;
constexpr int kSmsSimFailure = 313;
constexpr int kSmsSimPukRequired = 316;
constexpr int kInvalidMemoryIndex = 321;
constexpr int kMemoryFull = 322;
constexpr int kNoNetworkService = 331;

// +CME ERROR codes of a USSD request: no network (TS 27.007), and the
// module's own for a menu choice the network did not offer and for a
// service code it does not know.
constexpr int kNoNetwork = 30;
constexpr int kUnknownMenuChoice = 100;
constexpr int kUnknownServiceCode = 258;

constexpr int kUssdDataCodingScheme = 15;

// The statuses, in the order of their numbers in PDU mode (0 to 3; 4 is
// "ALL").
constexpr std::string_view kStatuses[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"};
constexpr int kAllStatuses = 4;
constexpr std::string_view kMemories[] = {"SM", "ME"};

Reply cms(int code) {
  return Reply().cms_error(code);
}

// The SMS commands need the card, unlocked: the errors of TS 27.005.
std::optional<Reply> store_unusable(const Model &m) {
  if (!m.sim_inserted) return cms(kSmsSimNotInserted);
  if (m.puk_attempts_left <= 0) return cms(kSmsSimFailure);
  const std::string state = m.pin_state();
  if (state == "SIM PIN") return cms(kSmsSimPinRequired);
  if (state == "SIM PUK") return cms(kSmsSimPukRequired);
  return std::nullopt;
}

bool is_status(std::string_view status) {
  return std::find(std::begin(kStatuses), std::end(kStatuses), status) != std::end(kStatuses);
}

bool is_memory(std::string_view memory) {
  return std::find(std::begin(kMemories), std::end(kMemories), memory) != std::end(kMemories);
}

int capacity(const Model &m, std::string_view memory) {
  return memory == "ME" ? m.module_message_capacity : m.message_capacity;
}

int used(const Model &m, std::string_view memory) {
  return static_cast<int>(
      std::count_if(m.messages.begin(), m.messages.end(),
                    [&](const auto &message) { return message.memory == memory; }));
}

Model::StoredMessage *stored_at(Model &m, std::string_view memory, int index) {
  const auto found = std::find_if(m.messages.begin(), m.messages.end(), [&](const auto &message) {
    return message.memory == memory && message.index == index;
  });
  return found == m.messages.end() ? nullptr : &*found;
}

// The first free place of a store, or 0 when it is full.
int free_place(Model &m, std::string_view memory) {
  for (int index = 1; index <= capacity(m, memory); ++index) {
    if (stored_at(m, memory, index) == nullptr) return index;
  }
  return 0;
}

// ------------------------------------------------------------- settings --

Reply format_query(Request &r) {
  return line_ok(std::string("+CMGF: ") + (r.model.text_mode ? "1" : "0"));
}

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
  const std::optional<int> show = arg.empty() ? 0 : parse_int(arg);
  if (!show || *show < 0 || *show > 1) return error();
  r.model.text_header_values = *show == 1;
  return ok();
}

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
  std::array<int, 4> wanted = r.model.text_parameters;
  const std::vector<std::string> values = split_args(r.args);
  if (values.size() > wanted.size()) return error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty()) continue;
    const std::optional<int> value = parse_int(values[i]);
    if (!value || *value < 0 || *value > 255) return error();
    wanted[i] = *value;
  }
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

bool is_address(std::string_view address) {
  return !address.empty() && address.find_first_not_of("+0123456789*#") == std::string_view::npos;
}

Reply service_centre_set(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 2 || !is_address(args[0])) return error();
  const std::optional<int> type =
      args.size() == 2 ? parse_int(args[1]) : (args[0].starts_with('+') ? 145 : 129);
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
  for (const std::string &memory : args) {
    if (!is_memory(memory)) return cms(kSmsOperationNotAllowed);
  }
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

// The type of an address (TS 24.008): 145 international, 129 otherwise.
int address_type(std::string_view address) {
  return address.starts_with('+') ? 145 : 129;
}

bool is_received(const Model::StoredMessage &message) {
  return message.status.starts_with("REC");
}

// The length of a text-mode message: its characters, as the UTF-8 text
// holds them.
int text_length(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The quoted time stamp of a received message, nothing for a stored one.
std::string stamp_field(const Model::StoredMessage &message) {
  return message.timestamp.empty() ? "" : "\"" + message.timestamp + "\"";
}

// A text of the model as the host reads it in the current character set.
std::string in_set(const Model &m, std::string_view utf8) {
  return sms::to_set(utf8, m.character_set);
}

// The data coding scheme a stored text is sent with.
int dcs_of(const Model::StoredMessage &message) {
  return sms::dcs_for(message.text);
}

// A stored message as the air interface carries it: an SMS-DELIVER from
// its sender through the service centre, or an SMS-SUBMIT to its
// destination for one stored to send.
sms::Encoded as_pdu(const Model &m, const Model::StoredMessage &message) {
  sms::Message pdu;
  pdu.deliver = is_received(message);
  const bool named = message.address.find_first_not_of("+0123456789") != std::string::npos;
  pdu.address = named ? sms::Address{message.address, 0xD0} : sms::address_of(message.address);
  pdu.dcs = dcs_of(message);
  pdu.text = message.text;
  if (pdu.deliver) {
    pdu.service_centre = sms::Address{m.service_centre, m.service_centre_type};
    pdu.time_stamp = message.timestamp;
  } else {
    pdu.validity = sms::RelativeValidity{167};
  }
  return sms::encode(pdu);
}

int status_number(std::string_view status) {
  return static_cast<int>(std::find(std::begin(kStatuses), std::end(kStatuses), status) -
                          std::begin(kStatuses));
}

// Whether a message fits one PDU: 160 septets, 140 octets of UCS2.
bool fits_one_message(std::string_view utf8) {
  if (const std::optional<std::string> septets = sms::to_septets(utf8)) {
    return septets->size() <= 160;
  }
  const std::optional<std::string> ucs2 = sms::to_ucs2(utf8);
  return ucs2 && ucs2->size() <= 140;
}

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
    wanted = *number == kAllStatuses ? "ALL" : kStatuses[*number];
  }

  std::vector<Model::StoredMessage *> listed;
  for (Model::StoredMessage &message : m.messages) {
    if (message.memory == m.message_memories[0] && is_listed(wanted, message)) {
      listed.push_back(&message);
    }
  }
  std::sort(listed.begin(), listed.end(),
            [](const auto *a, const auto *b) { return a->index < b->index; });
  std::string bytes;
  for (Model::StoredMessage *message : listed) {
    if (!m.text_mode) {
      // +CMGL: <index>,<stat>,[<alpha>],<length> and the PDU
      const sms::Encoded pdu = as_pdu(m, *message);
      bytes += "+CMGL: " + std::to_string(message->index) + "," +
               std::to_string(status_number(message->status)) + ",," +
               std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex + "\r\n";
      mark_read(*message);
      continue;
    }
    bytes += "+CMGL: " + std::to_string(message->index) + ",\"" + message->status + "\",\"" +
             in_set(m, message->address) + "\",,";
    if (m.text_header_values) {
      // +CMGL: <index>,<stat>,<oa/da>,<alpha>,<scts>,<tooa/toda>,<length>
      bytes += stamp_field(*message) + "," + std::to_string(address_type(message->address)) + "," +
               std::to_string(text_length(message->text));
    } else {
      bytes += "\"" + message->timestamp + "\"";
    }
    bytes += "\r\n" + in_set(m, message->text) + "\r\n";
    mark_read(*message);
  }
  Reply reply;
  if (!bytes.empty()) reply.raw("\r\n" + bytes);
  return reply.ok();
}

Reply list_messages(Request &r) {
  return listing(r.model, trim(r.args));
}

Reply list_unread(Request &r) {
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
  if (!index) return error();
  if (*index < 1 || *index > capacity(m, memory)) return cms(kInvalidMemoryIndex);
  Model::StoredMessage *message = stored_at(m, memory, *index);
  if (message == nullptr) return ok();
  if (!m.text_mode) {
    // +CMGR: <stat>,[<alpha>],<length> and the PDU
    const sms::Encoded pdu = as_pdu(m, *message);
    const Reply reply = Reply()
                            .raw("\r\n+CMGR: " + std::to_string(status_number(message->status)) +
                                 ",," + std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex + "\r\n")
                            .ok();
    mark_read(*message);
    return reply;
  }
  std::string header =
      "+CMGR: \"" + message->status + "\",\"" + in_set(m, message->address) + "\",";
  if (m.text_header_values) {
    // Received: <scts>,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>;
    // stored to send: <toda>,<fo>,<pid>,<dcs>,<vp>,<sca>,<tosca>,<length>.
    const bool received = is_received(*message);
    if (received) header += "," + stamp_field(*message);
    header += "," + std::to_string(address_type(message->address)) +
              (received ? ",4,0," : "," + std::to_string(m.text_parameters[0]) + ",0,") +
              std::to_string(dcs_of(*message)) +
              (received ? "," : "," + std::to_string(m.text_parameters[1]) + ",") + "\"" +
              m.service_centre + "\"," + std::to_string(m.service_centre_type) + "," +
              std::to_string(text_length(message->text));
  } else if (!message->timestamp.empty()) {
    header += ",\"" + message->timestamp + "\"";
  }
  const Reply reply =
      Reply().raw("\r\n" + header + "\r\n" + in_set(m, message->text) + "\r\n").ok();
  mark_read(*message);
  return reply;
}

// Which messages a delete flag of AT+CMGD takes besides the one index.
bool flag_deletes(int flag, const Model::StoredMessage &message) {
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
  if (!index || !flag || *flag < 0 || *flag > 4) return error();
  if (*flag == 0 && (*index < 1 || *index > capacity(m, memory))) return cms(kInvalidMemoryIndex);

  std::erase_if(m.messages, [&](const Model::StoredMessage &message) {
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
  std::sort(indexes.begin(), indexes.end());
  std::string text = "+CMGD: (";
  for (std::size_t i = 0; i < indexes.size(); ++i)
    text += (i > 0 ? "," : "") + std::to_string(indexes[i]);
  return line_ok(text + "),(0-4)");
}

// -------------------------------------------------------------- sending --

// The largest TPDU PDU mode takes: 164 octets of SMS-SUBMIT.
constexpr int kLongestTpdu = 164;

// What the prompt opens: in text mode AT+CMGS="<da>"[,<toda>] (AT+CMGW
// may leave out the address), in PDU mode AT+CMGS=<length> (AT+CMGW also
// <length>,<stat>). The text or PDU follows up to Ctrl-Z.
Reply open_message(Request &r, bool to_store) {
  Model &m = r.model;
  Interpreter &interp = r.interp;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  interp.message_to_store = to_store;
  interp.message_status = "STO UNSENT";
  if (!m.text_mode) {
    const std::optional<int> length = args.empty() ? std::nullopt : parse_int(args[0]);
    const std::optional<int> status = args.size() == 2 ? parse_int(args[1]) : 2;
    if (!length || *length < 1 || *length > kLongestTpdu || args.size() > (to_store ? 2u : 1u) ||
        !status || *status < 0 || *status >= kAllStatuses) {
      return cms(kInvalidPduModeParameter);
    }
    interp.message_length = *length;
    interp.message_status = kStatuses[*status];
    return Reply().prompt();
  }
  const std::optional<std::string> destination =
      args.empty() ? std::optional<std::string>("") : sms::from_set(args[0], m.character_set);
  if (args.size() > 2 || !destination || (!to_store && !is_address(*destination)) ||
      (!destination->empty() && !is_address(*destination))) {
    return cms(kInvalidTextModeParameter);
  }
  interp.message_length = -1;
  interp.message_destination = *destination;
  return Reply().prompt();
}

Reply send_message(Request &r) {
  return open_message(r, false);
}

Reply write_message(Request &r) {
  return open_message(r, true);
}

Reply write_empty(Request &r) {
  if (!r.model.text_mode) return cms(kInvalidPduModeParameter);
  return open_message(r, true);
}

// The network takes a message: its reference, and the message as sent.
int hand_to_network(Model &m, Interpreter &interp, Model::SentMessage sent) {
  const int reference = interp.next_message_reference;
  interp.next_message_reference = (reference + 1) % 256;
  sent.reference = reference;
  m.sent.push_back(std::move(sent));
  return reference;
}

// AT+CMSS=<index>[,"<da>"]: a stored message goes to the network, to its
// own destination or to the one given; it is then "STO SENT".
Reply send_stored(Request &r) {
  Model &m = r.model;
  if (auto failure = store_unusable(m)) return *failure;
  const std::vector<std::string> args = split_args(r.args);
  const std::optional<int> index = args.empty() ? std::nullopt : parse_int(args[0]);
  if (!index || args.size() > 3) return error();
  Model::StoredMessage *message = stored_at(m, m.message_memories[1], *index);
  if (message == nullptr) return cms(kInvalidMemoryIndex);
  std::string destination = message->address;
  if (args.size() >= 2) {
    const std::optional<std::string> given = sms::from_set(args[1], m.character_set);
    if (!given || !is_address(*given)) return cms(kInvalidTextModeParameter);
    destination = *given;
  }
  if (is_received(*message) || !is_address(destination)) return cms(kSmsOperationNotAllowed);
  if (!m.registered) return cms(kNoNetworkService);
  const int reference =
      hand_to_network(m, r.interp, {destination, message->text, 0, 0, 0, 0, dcs_of(*message)});
  message->status = "STO SENT";
  return line_ok("+CMSS: " + std::to_string(reference));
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
  int *const fields[] = {&current.mode, &current.mt, &current.bm, &current.ds, &current.bfr};
  constexpr int kHighest[] = {2, 3, 2, 2, 1};
  if (values.size() > std::size(fields)) return std::nullopt;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty()) continue;
    const std::optional<int> value = parse_int(values[i]);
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
  Reply reply = ok();
  if (wanted->mode != 0) {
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
  return line_ok("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)");
}

// ----------------------------------------------------------------- URCs --

// AT+QURCCFG="urcport"[,"<port>"]: where unsolicited results go.
Reply urc_port(Request &r) {
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args[0] != "urcport" || args.size() > 2) return error();
  if (args.size() == 1) return line_ok("+QURCCFG: \"urcport\",\"" + r.model.urc_port + "\"");
  if (args[1] != "uart1" && args[1] != "usbat") return error();
  r.model.urc_port = args[1];
  return ok();
}

// ----------------------------------------------------------------- USSD --

bool is_service_code(std::string_view code) {
  return code.size() >= 2 && (code.front() == '*' || code.front() == '#') && code.back() == '#' &&
         code.find_first_not_of("0123456789*#") == std::string_view::npos;
}

bool is_menu_choice(std::string_view code) {
  return !code.empty() && code.find_first_not_of("0123456789") == std::string_view::npos;
}

// The answer's text travels in the host's character set (UCS2 hex while
// AT+CSCS="UCS2").
std::string ussd_line(const Model &m, int status, const std::string &text) {
  return "+CUSD: " + std::to_string(status) + ",\"" + in_set(m, text) + "\"," +
         std::to_string(kUssdDataCodingScheme);
}

// The module takes the request with OK; the network answers later, on the
// port that unsolicited results go to, or not at all.
Reply ussd_answer(const Model &m, int status, const std::string &text) {
  Reply reply = ok();
  if (m.ussd_network_answers && urcs_here(m)) {
    reply.pause(std::chrono::milliseconds(m.ussd_answer_delay_ms)).line(ussd_line(m, status, text));
  }
  return reply;
}

// AT+CUSD=1,"<code>": a service code starts a session, a number answers
// the menu of the open one; AT+CUSD=2 ends the session. A request needs
// the card unlocked and the network.
Reply ussd_request(Request &r) {
  Model &m = r.model;
  const std::vector<std::string> args = split_args(r.args);
  if (args.empty() || args.size() > 3) return error();
  const std::optional<int> mode = parse_int(args[0]);
  if (!mode || *mode < 0 || *mode > 2) return error();
  if (*mode == 2) {
    m.ussd_open_menu.clear();
    return ok();
  }
  if (args.size() == 1) return ok();  // only the presentation of results
  if (auto failure = sim_not_ready(m)) return *failure;
  if (!m.registered) return cme(kNoNetwork);

  // The string comes in the host's character set.
  const std::optional<std::string> decoded = sms::from_set(args[1], m.character_set);
  if (!decoded) return cme(kUnknownServiceCode);
  const std::string &code = *decoded;
  if (is_service_code(code)) {
    const auto service = m.ussd_services.find(code);
    if (service == m.ussd_services.end()) return cme(kUnknownServiceCode);
    const bool menu = !service->second.options.empty();
    m.ussd_open_menu = menu ? code : "";
    return ussd_answer(m, menu ? 1 : 0, service->second.answer);
  }
  if (!is_menu_choice(code)) return cme(kUnknownServiceCode);
  // A choice with no menu open: the session has expired on the network.
  const auto menu = m.ussd_services.find(m.ussd_open_menu);
  m.ussd_open_menu.clear();
  if (menu == m.ussd_services.end()) return ussd_answer(m, 2, "UNKNOWN APPLICATION");
  const auto option = menu->second.options.find(code);
  if (option == menu->second.options.end()) return cme(kUnknownMenuChoice);
  return ussd_answer(m, 0, option->second);
}

Reply ussd_modes(Request &) {
  return line_ok("+CUSD: (0-2)");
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
    {"AT+QURCCFG=", Match::prefix, urc_port},
    {"AT+CUSD=?",   Match::exact,  ussd_modes},
    {"AT+CUSD=",    Match::prefix, ussd_request},
};
// clang-format on

// ------------------------------------------------------------ state keys --

std::string message_entry(const Model::StoredMessage &message) {
  std::string entry = std::to_string(message.index) + ",\"" + message.status + "\",\"" +
                      message.address + "\",\"" + message.timestamp + "\",\"" + message.text + "\"";
  if (message.memory != "SM") entry += ",\"" + message.memory + "\"";
  return entry;
}

// message = <index>,"<stat>","<address>","<timestamp>","<text>"[,"<mem>"]:
// a message in a store ("SM" unless named), in place of one at that index.
std::string set_message(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) == "none") {
    m.messages.clear();
    return "";
  }
  const std::vector<std::string> fields = split_args(value);
  if (fields.size() < 5 || fields.size() > 6) {
    return "expected <index>,\"<stat>\",\"<address>\",\"<timestamp>\",\"<text>\"[,\"<mem>\"]";
  }
  Model::StoredMessage message{0, fields[1], fields[2], fields[3], fields[4]};
  if (fields.size() == 6) message.memory = fields[5];
  if (!is_memory(message.memory)) return "the stores are SM and ME";
  const std::optional<int> index = parse_int(fields[0]);
  if (!index || *index < 1 || *index > capacity(m, message.memory)) {
    return "the index must be a place of the store, 1 to " +
           std::to_string(capacity(m, message.memory));
  }
  if (!is_status(message.status))
    return "the status is REC UNREAD, REC READ, STO UNSENT or STO SENT";
  message.index = *index;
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
  m.service_centre_type = value.starts_with('+') ? 145 : 129;
  return "";
}

std::string show_service_centre(const Model &m, const Interpreter &) {
  return m.service_centre;
}

// ussd_service = <code> <answer>: the network's answer to a service code
// (a new one, or in place of the one it had); "none" forgets them all.
std::string set_ussd_service(Model &m, Interpreter &, std::string_view value) {
  value = trim(value);
  if (value == "none") {
    m.ussd_services.clear();
    m.ussd_open_menu.clear();
    return "";
  }
  const std::string_view code = value.substr(0, value.find(' '));
  const std::string_view answer = trim(value.substr(code.size()));
  if (!is_service_code(code) || answer.empty()) return "expected <code> <answer>: *222# Saldo 10";
  m.ussd_services[std::string(code)] = {std::string(answer), {}};
  return "";
}

std::vector<std::string> ussd_service_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const auto &[code, service] : m.ussd_services)
    entries.push_back(code + " " + service.answer);
  return entries;
}

// ussd_option = <code> <choice> <answer>: the answer to a choice in the
// menu of a service; the service then opens a menu.
std::string set_ussd_option(Model &m, Interpreter &, std::string_view value) {
  value = trim(value);
  const std::string_view code = value.substr(0, value.find(' '));
  value = trim(value.substr(code.size()));
  const std::string_view choice = value.substr(0, value.find(' '));
  const std::string_view answer = trim(value.substr(choice.size()));
  if (!is_menu_choice(choice) || answer.empty()) {
    return "expected <code> <choice> <answer>: *144# 1 Recarga";
  }
  const auto service = m.ussd_services.find(std::string(code));
  if (service == m.ussd_services.end())
    return "no service " + std::string(code) + " (ussd_service)";
  service->second.options[std::string(choice)] = std::string(answer);
  return "";
}

std::vector<std::string> ussd_option_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const auto &[code, service] : m.ussd_services) {
    for (const auto &[choice, answer] : service.options)
      entries.push_back(code + " " + choice + " " + answer);
  }
  return entries;
}

// sent: the messages handed to the network, oldest first, decoded, each
// with its reference: 7,"+5511912345678","Oi" and, for a part of a
// concatenated message, its reference, place and count: ,66,1,2. Only
// "none" is taken, which forgets them.
std::string clear_sent(Model &m, Interpreter &, std::string_view value) {
  if (trim(value) != "none") return "only none, which forgets the messages sent";
  m.sent.clear();
  return "";
}

std::vector<std::string> sent_entries(const Model &m, const Interpreter &) {
  std::vector<std::string> entries;
  for (const Model::SentMessage &sent : m.sent) {
    std::string entry =
        std::to_string(sent.reference) + ",\"" + sent.destination + "\",\"" + sent.text + "\"";
    if (sent.parts > 0) {
      entry += "," + std::to_string(sent.concatenation) + "," + std::to_string(sent.part) + "," +
               std::to_string(sent.parts);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

constexpr int kLongestDelay = 3600 * 1000;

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
    word_key<&Model::urc_port, "uart1|usbat">("urc_port"),
    {"ussd_service", "<code> <answer>|none", set_ussd_service, nullptr, ussd_service_entries},
    {"ussd_option", "<code> <choice> <answer>", set_ussd_option, nullptr, ussd_option_entries},
    number_key<&Model::ussd_answer_delay_ms, 0, kLongestDelay>("ussd_answer_delay_ms"),
    switch_key<&Model::ussd_network_answers>("ussd_network_answers"),
};

// ------------------------------------------------------ control commands --

// The service centre's time stamp of a message that arrives now:
// "yy/MM/dd,hh:mm:ss+zz", the zone in quarters of an hour.
std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d,%02d:%02d:%02d%+03ld", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long>(local.tm_gmtoff / (15 * 60)));
  return text;
}

// "deliver <sender> <text>": a text message arrives from the network. It
// is stored in <mem3> and announced as AT+CNMI asks ("+CMTI:"), or shown
// at once ("+CMT:") and not stored.
std::string deliver(ControlRequest &r) {
  Model &m = r.model;
  const std::string_view args = trim(r.args);
  const std::string_view sender = args.substr(0, args.find(' '));
  std::string error;
  const std::optional<std::string> text = text_value(args.substr(sender.size()), error);
  if (!text) return error;
  if (!is_address(sender)) return "usage: deliver SENDER TEXT";
  if (store_unusable(m)) return "the SIM is not ready";
  if (!m.registered) return "the module is not on the network";

  const Model::MessageIndications &how = m.message_indications;
  const std::string stamp = time_stamp();
  std::string indication;
  if (!fits_one_message(*text)) return "the text does not fit one message";
  if (how.mt == 2) {
    if (m.text_mode) {
      indication = "\r\n+CMT: \"" + in_set(m, sender) + "\",,\"" + stamp + "\"\r\n" +
                   in_set(m, *text) + "\r\n";
    } else {
      // +CMT: [<alpha>],<length> and the PDU
      const sms::Encoded pdu =
          as_pdu(m, {0, "REC UNREAD", std::string(sender), stamp, *text, "SM"});
      indication = "\r\n+CMT: ," + std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex + "\r\n";
    }
  } else {
    const std::string &memory = m.message_memories[2];
    const int index = free_place(m, memory);
    if (index == 0) return "the store " + memory + " is full";
    m.messages.push_back({index, "REC UNREAD", std::string(sender), stamp, *text, memory});
    if (how.mt != 0) indication = "\r\n+CMTI: \"" + memory + "\"," + std::to_string(index) + "\r\n";
  }
  if (indication.empty()) return "";
  if (how.mode == 0) {
    r.interp.held_indications.push_back(std::move(indication));
  } else if (urcs_here(m)) {
    r.unsolicited.raw(std::move(indication));
  }
  return "";
}

const ControlCommand kControls[] = {
    {"deliver", "deliver SENDER TEXT", deliver, "a text message arrives from SENDER"},
};

}  // namespace

Family messaging_family() {
  return {"messaging", kCommands, kState, kControls};
}

// The text (or PDU) up to its Ctrl-Z goes to the network, which answers
// with the message reference, or with an error when there is no network;
// after AT+CMGW it goes to the store instead, which answers with its
// place.
Reply text_answer(const std::string &text, Model &model, Interpreter &interp) {
  const std::string_view body = std::string_view(text).substr(0, text.size() - 1);
  Model::SentMessage message{interp.message_destination, "", 0};
  std::string stamp;  // of a received message written to the store
  if (interp.message_length >= 0) {
    const auto decoded = sms::decode(body, interp.message_length);
    if (const auto *failure = std::get_if<sms::PduError>(&decoded)) {
      return Reply().cms_error(failure->cms);
    }
    const sms::Message &pdu = std::get<sms::Message>(decoded);
    if (pdu.deliver && !interp.message_to_store) return cms(kInvalidPduModeParameter);
    stamp = pdu.time_stamp;
    if (sms::alphabet_of(pdu.dcs) == sms::Alphabet::eight_bit) {
      message.text = sms::to_hex(pdu.text);  // data, shown as it came
    } else {
      message.text = pdu.text;
    }
    message.destination = pdu.address.number;
    message.dcs = pdu.dcs;
    if (pdu.part) {
      message.concatenation = pdu.part->reference;
      message.part = pdu.part->sequence;
      message.parts = pdu.part->total;
    }
  } else {
    const std::optional<std::string> decoded = sms::from_set(body, model.character_set);
    if (!decoded) return cms(kInvalidTextModeParameter);
    message.text = *decoded;
    // +CSMP's coding, unless the text needs more than the default alphabet.
    message.dcs =
        model.text_parameters[3] == 0 ? sms::dcs_for(message.text) : model.text_parameters[3];
  }

  if (interp.message_to_store) {
    const std::string &memory = model.message_memories[1];
    const int index = free_place(model, memory);
    if (index == 0) return cms(kMemoryFull);
    model.messages.push_back(
        {index, interp.message_status, message.destination, stamp, message.text, memory});
    return line_ok("+CMGW: " + std::to_string(index));
  }
  Reply reply = Reply().pause(std::chrono::milliseconds(model.sms_answer_delay_ms));
  if (!model.registered) return reply.cms_error(kNoNetworkService);
  const int reference = hand_to_network(model, interp, std::move(message));
  return reply.line("+CMGS: " + std::to_string(reference)).ok();
}

}  // namespace modemsim::detail
