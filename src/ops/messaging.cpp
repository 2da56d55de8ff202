// SMS in text mode and USSD sessions.
//
// Sending is two exchanges in one hold of the modem lock: "AT+CMGS=" with
// the destination, the module's "> " prompt, then the text ended by
// Ctrl-Z and the network's answer, the message reference and OK. A USSD
// session is three holds: unsolicited results routed to this port, the
// request (whose answer comes after the module's own OK, as a "+CUSD: "
// line), and the routing back to the UART.
//
// Caller text goes into a command only when it cannot end it or start
// another: see messaging.hpp for what each text may hold. Refused text
// is refused before the lock and never cut short.
#include "ops/messaging.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/result_codes.hpp"
#include "transport/session.hpp"
#include "transport/text.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_SMS_BLOCK_SIZE == 250 && QUORVEL_USSD_RESULT_SIZE == 500);

constexpr char kCtrlZ = 26;

// The settings and routings are one command each; the module's answer is
// not examined.
// clang-format off
constexpr Setting kTextMode  {"AT+CMGF=1",                        200, Success::completed};
constexpr Setting kIraSet    {"AT+CSCS=\"IRA\"",                  200, Success::completed};
constexpr Setting kUrcToUart {"AT+QURCCFG=\"urcport\",\"uart1\"", 200, Success::completed};
constexpr Setting kUrcToUsb  {"AT+QURCCFG=\"urcport\",\"usbat\"", 200, Success::completed};
// clang-format on

constexpr int kUrcUart = 1;
constexpr int kUrcUsb = 2;

// Sending: the prompt is awaited with 3 idle ticks, the network's answer
// with forty times as many.
constexpr int kPromptIdleLimit = 3;
constexpr int kSentIdleLimit = 40 * kPromptIdleLimit;
constexpr int kPromptReplySize = 250;
// The reply to the text holds the module's echo of it (with or without
// its Ctrl-Z) before the answer, so it has room for the longest text, the
// answer and some more.
constexpr char kLongestAnswer[] = "\n\n+CMGS: 255\n\n\n\nOK\n\n";
constexpr int kSentReplySize = 512;
static_assert(kSentReplySize - 1 >= QUORVEL_SMS_TEXT_MAX + 1 + 2 * (sizeof kLongestAnswer - 1));

// A USSD request is read with 60 idle ticks: the network answers well
// after the module's OK.
constexpr int kUssdIdleLimit = 60;
constexpr int kUssdReplySize = QUORVEL_USSD_RESULT_SIZE;

// The letters U+00C0 to U+00FF as the IRA set writes them without their
// accents; a dot where there is no such letter (Æ × Þ ß æ ÷ þ).
//   ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
constexpr std::string_view kUnaccented =
    "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY.."
    "aaaaaa.ceeeeiiiidnooooo.ouuuuy.y";
static_assert(kUnaccented.size() == 64);

// The IRA character for the UTF-8 character that starts at `text`, and
// how many bytes it takes; nullopt when there is none.
std::optional<char> ira_character(const unsigned char *text, int &length) {
  length = 1;
  if (text[0] == '\n') return '\n';
  if (text[0] < 0x20 || text[0] == 0x7F) return std::nullopt;
  if (text[0] < 0x80) return static_cast<char>(text[0]);
  if ((text[1] & 0xC0) != 0x80) return std::nullopt;
  length = 2;
  if (text[0] == 0xC2 && text[1] == 0xAA) return 'a';  // ª
  if (text[0] == 0xC2 && text[1] == 0xBA) return 'o';  // º
  if (text[0] != 0xC3) return std::nullopt;
  const char letter = kUnaccented[text[1] - 0x80];
  if (letter == '.') return std::nullopt;
  return letter;
}

// The line of `reply` that starts at `at`, without its line feed, and
// where the next one starts; nullopt when no line feed has ended it yet.
struct TextLine {
  std::string_view text;
  std::size_t next;
  bool closed;  // by the CR LF of the module, two line feeds
};
std::optional<TextLine> line_at(std::string_view reply, std::size_t at) {
  const std::size_t end = reply.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  return TextLine{slice(reply, at, end - at), end + 1,
                  end + 1 < reply.size() && reply[end + 1] == '\n'};
}

// The network's answer to a message text is awaited up to the 120 idle
// ticks of the reader, about 72 s, in stages of 3 idle ticks (about 2 s of
// silence each), so that a reference without a final code after it ends
// the wait after one such stage.
constexpr int kAnswerWaitMs = kSentIdleLimit * 600;
constexpr int kStageIdleLimit = 3;

// Reads the answer to the message `text` into `reply`, which holds what
// the first stage gathered after the text was written. The readers step
// over an echo only at the start of a reply, so an unsolicited line before
// it (a RING) would let a text holding "OK" end the reply: once the echo
// has come whole it is dropped, with everything before it, and the answer
// is read from what follows it alone. `heard` tells whether anything at
// all came.
template <int N>
SendAnswer await_answer(Session &session, Reply<N> &reply, std::string_view text, bool &heard) {
  const std::int64_t deadline = clock::monotonic_ms() + kAnswerWaitMs;
  bool after_echo = false;
  for (;;) {
    heard = heard || reply.text[0] != '\0';
    if (!after_echo) {
      if (const std::optional<std::size_t> end = echo_end(reply.text, text)) {
        std::memmove(reply.text, reply.text + *end, N - *end);
        std::memset(reply.text + (N - *end), 0, *end);
        after_echo = true;
      }
    }
    const SendAnswer answer = after_echo ? parse_send_answer(reply.text) : SendAnswer::none;
    if (answer == SendAnswer::sent || answer == SendAnswer::refused) return answer;
    // A reference followed by a stage of silence: no final code is coming.
    if (answer == SendAnswer::referenced && !reply.completed()) return SendAnswer::sent;
    const bool gone = reply.ended_in(Outcome::port_failure) || reply.ended_in(Outcome::buffer_full);
    if (gone || clock::monotonic_ms() >= deadline) {
      return answer == SendAnswer::referenced ? SendAnswer::sent : SendAnswer::none;
    }
    session.read_on(reply, read_response(kStageIdleLimit));
  }
}

// A listing is read with 3 idle ticks, to where it provably ends.
constexpr int kListingIdleLimit = 3;
constexpr char kListingCommand[] = "AT+CMGL=\"ALL\"";

// Makes sure that the listing in `buffer` (`size` bytes) is all the module
// sent for it. A module takes a command only once it has answered the one
// before: whatever comes before its answer to "AT" belongs to the listing
// (the rest of a message whose text held "\r\nOK\r\n"), and is added to it.
bool listing_settled(Session &session, char *buffer, int size, int expected) {
  const bool echoes = starts_with(std::string_view(buffer), kListingCommand);
  std::size_t length = strnlen(buffer, static_cast<std::size_t>(size));
  Exchange answer =
      session.exchange("AT", read_reply(), buffer + length, size - static_cast<int>(length));
  for (;;) {
    if (!answer.is_ok()) return false;
    const std::size_t got = strnlen(buffer + length, static_cast<std::size_t>(size) - length);
    if (is_bare_ok({buffer + length, got}, echoes ? "AT" : "")) {
      std::memset(buffer + length, 0, got);
      const std::optional<Exchange> end = listing_end({buffer, length}, expected);
      return end && end->is_ok();
    }
    length += got;
    answer = session.read_on(buffer + length, size - static_cast<int>(length), read_reply());
  }
}

// A USSD outcome text, copied into the caller's result.
int error_text(char *result, const char *text) {
  put_text(result, text);
  return -2;
}

// The middle hold of a USSD session: text mode, then the request read
// while notUssd is 0. Nothing when the port did not open.
std::optional<Reply<kUssdReplySize>> ask_network(const char *request) {
  Session session(PortNotice::none);
  if (!session.is_open()) return std::nullopt;
  session.exchange<kUssdReplySize>("AT+CMGF=1", read_response(3));  // whatever it answers
  return session.exchange<kUssdReplySize>(request, read_response(kUssdIdleLimit).during_ussd());
}

}  // namespace

std::optional<std::size_t> echo_end(std::string_view reply, std::string_view text) {
  const std::string_view bare = ends_with(text, kCtrlZ) ? slice(text, 0, text.size() - 1) : text;
  for (std::size_t at = 0;;) {
    const std::string_view rest = slice(reply, at);
    if (starts_with(rest, text)) return at + text.size();
    if (starts_with(rest, bare)) return at + bare.size();
    if (starts_with(text, rest)) return std::nullopt;  // still coming
    if (rest.front() == '\n') {
      ++at;
      continue;
    }
    const std::optional<TextLine> line = line_at(reply, at);
    if (!line) return std::nullopt;
    if (!result_codes::is_unsolicited(line->text)) return at;  // no echo
    at = line->next;
  }
}

SendAnswer parse_send_answer(std::string_view answer) {
  bool referenced = false;
  for (std::optional<TextLine> line = line_at(answer, 0); line;
       line = line_at(answer, line->next)) {
    if (!line->closed || line->text.empty()) continue;
    if (starts_with(line->text, "+CMGS:")) {
      Fields fields(slice(line->text, 6));
      int reference = -1;
      referenced = referenced || fields.number(reference, 0, 255);
    } else if (const auto final = result_codes::final_code(line->text)) {
      return referenced || final->outcome == Outcome::ok ? SendAnswer::sent : SendAnswer::refused;
    }
  }
  return referenced ? SendAnswer::referenced : SendAnswer::none;
}

std::optional<Exchange> listing_end(std::string_view listing, int expected) {
  std::size_t at = 0;
  if (starts_with(listing, kListingCommand)) {
    at = listing.find('\n');  // the echo
    if (at == std::string_view::npos) return std::nullopt;
  }
  int messages = 0;
  std::optional<Exchange> end;
  while (at < listing.size()) {
    const std::size_t line_end = listing.find('\n', at);
    // A line still arriving after a final code: the code was a text's, or
    // an unsolicited line follows it; either way it is not known yet.
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view line = slice(listing, at, line_end - at);
    std::size_t next = line_end + 1;
    const bool closed = next < listing.size() && listing[next] == '\n';  // by its CR LF
    if (line.empty()) {
      at = next;
      continue;
    }
    if (const std::optional<bool> with_text = message_header(line)) {
      ++messages;
      end.reset();  // a header after a final code: that code was a message's text
      if (*with_text) {
        // The text runs from the header's CR LF to the next CR LF.
        if (!closed) return std::nullopt;
        const std::size_t text_end = listing.find("\n\n", next + 1);
        if (text_end == std::string_view::npos) return std::nullopt;
        next = text_end + 2;
      }
    } else if (const auto final = result_codes::final_code(line)) {
      if (closed && messages >= expected) end = Exchange{final->outcome, final->code};
    } else if (!result_codes::is_unsolicited(line)) {
      end.reset();  // a line after a final code: that code was a message's text
    }
    at = next;
  }
  return end;
}

std::optional<bool> message_header(std::string_view line) {
  // +CMGL: <index>,<stat>,<oa/da>,... (a message with a text)
  // +CMGL: <index>,<stat>,<fo>,...    (a status report or command, without)
  if (!starts_with(line, "+CMGL: ")) return std::nullopt;
  Fields fields(slice(line, 7));
  int index = -1;
  std::string_view status;
  if (!fields.number(index, 0, INT_MAX) || !fields.quoted(status)) return std::nullopt;
  bool known = false;
  for (const std::string_view name : {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"})
    known = known || status == name;
  if (!known || fields.ended_by() != ',') return std::nullopt;
  const std::string_view rest = fields.rest();
  return rest.empty() || rest.front() < '0' || rest.front() > '9';
}

bool is_bare_ok(std::string_view answer, std::string_view echo) {
  if (!echo.empty()) {
    if (!starts_with(answer, echo)) return false;
    answer = slice(answer, echo.size());
  }
  bool ok = false;
  for (std::size_t at = 0; at < answer.size();) {
    const std::size_t end = answer.find('\n', at);
    const std::string_view line = slice(answer, at, end == std::string_view::npos ? end : end - at);
    if (line == "OK" && !ok) {
      ok = true;
    } else if (!line.empty() && !result_codes::is_unsolicited(line)) {
      return false;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return ok;
}

std::optional<int> parse_stored_count(const char *reply) {
  // +CPMS: "SM",<used>,<total>,...: the count of the first memory.
  const char *line = find_line(reply, "+CPMS: ");
  if (line == nullptr) return std::nullopt;
  Fields fields = Fields::after(line, "+CPMS:");
  char memory[3];
  int stored = -1;
  if (!fields.quoted(memory, sizeof memory) || !fields.number(stored, 0, INT_MAX)) {
    return std::nullopt;
  }
  return stored;
}

bool delete_command(const char *index, char (&command)[kDeleteCommandSize]) {
  const std::size_t length = strnlen(index, QUORVEL_SMS_INDEX_MAX + 1);
  if (length == 0 || length > QUORVEL_SMS_INDEX_MAX) return false;
  const std::string_view text(index, length);
  if (text == "ALL") {
    std::snprintf(command, sizeof command, "AT+CMGD=1,4");
    return true;
  }
  const bool the_word =
      length == 3 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 'l' && (text[2] | 0x20) == 'l';
  if (!the_word && text.find_first_not_of("0123456789,") != std::string_view::npos) return false;
  std::snprintf(command, sizeof command, "AT+CMGD=%s", index);
  return true;
}

bool message_field(const char *text, char (&field)[kMessageFieldSize]) {
  char converted[kMessageFieldSize] = {};
  std::size_t characters = 0;
  const auto *byte = reinterpret_cast<const unsigned char *>(text);
  while (*byte != '\0') {
    int length = 0;
    const std::optional<char> character = ira_character(byte, length);
    if (!character || characters == QUORVEL_SMS_TEXT_MAX) return false;
    converted[characters++] = *character;
    byte += length;
  }
  converted[characters] = kCtrlZ;
  std::memcpy(field, converted, sizeof field);
  return true;
}

int parse_ussd_answer(const Exchange &answer, const char *reply, char *result) {
  if (answer.ended_in(Outcome::cme_error)) {
    switch (answer.error_code()) {
      case 30:
        return error_text(result, "Sem conexão com a operadora.");
      case 100:
        return error_text(result, "Erro desconhecido. Verifique se o menu escolhido era válido.");
      case 258:
        return error_text(result, "Erro desconhecido. Verifique o número USSD escolhido.");
      default:
        return error_text(result, "Erro desconhecido.");
    }
  }
  // Only the network's "+CUSD: " line is an answer; a reply that ended
  // without one has nothing to report.
  if (!answer.ended_in(Outcome::ussd)) return -1;
  if (std::strstr(reply, "UNKNOWN APPLICATION") != nullptr) {
    return error_text(result, "Sua sessão expirou.");
  }
  std::snprintf(result, QUORVEL_USSD_RESULT_SIZE, "%s", reply);
  return 0;
}

int setSMSMode() {
  return apply(kTextMode);
}

int setCharCode() {
  return apply(kIraSet);
}

int changeToUrcPort(int port) {
  if (port == kUrcUart) return apply(kUrcToUart);
  if (port == kUrcUsb) return apply(kUrcToUsb);
  return refuse();
}

int sendSMS(const char *number, const char *text, int *result) {
  if (number == nullptr || text == nullptr) return refuse();
  if (result == nullptr) return refuse("Erro: resultado SMS invalido: ponteiro NULL");
  char message[kMessageFieldSize];
  if (!fits_quotes(number, QUORVEL_SMS_NUMBER_MAX) || !message_field(text, message)) {
    return refuse();
  }
  char command[100] = {};
  std::snprintf(command, sizeof command, "AT+CMGS=\"%s\"", number);

  Session session(PortNotice::none);
  // Without the prompt the text is never written: the module would take it
  // for the start of a command line.
  const auto prompt = session.exchange<kPromptReplySize>(command, read_response(kPromptIdleLimit));
  if (!prompt.ended_in(Outcome::prompt)) {
    // A module that shows its prompt after the reader gave up waits for the
    // text and would take the next commands for it: ESC leaves the text
    // phase. After an error result code there is none to leave.
    if (prompt.written() && !prompt.is_error()) session.write_bytes(&kEscape, 1);
    return -1;
  }
  auto sent = session.send_text<kSentReplySize>(message, read_response(kStageIdleLimit));
  if (!sent.written()) {
    // A text cut short leaves the module in its text phase: ESC ends it
    // without sending, so the message may be tried again.
    session.write_bytes(&kEscape, 1);
    return -1;
  }
  bool heard = false;
  switch (await_answer(session, sent, message, heard)) {
    case SendAnswer::sent:
    case SendAnswer::referenced:
      *result = 1;
      return 0;
    case SendAnswer::refused:
      // The module said the message was not sent: the export may try again.
      return -1;
    case SendAnswer::none:
      break;
  }
  // No answer: whether the network took the text is not known, so the
  // export does not send it again (refuse() stops its retries). A module
  // that stayed silent throughout is taken as having refused it.
  if (!heard) *result = 0;
  return refuse();
}

int getSMS(char *buffer, int blocks) {
  if (buffer == nullptr || blocks < 1 || blocks > INT_MAX / QUORVEL_SMS_BLOCK_SIZE) {
    return refuse();
  }
  const int size = blocks * QUORVEL_SMS_BLOCK_SIZE;
  Session session;
  // How many messages the listing must hold: it is complete only when it
  // is whole, never with one of them missing.
  const auto storage = session.exchange<200>("AT+CPMS?", read_reply());
  const std::optional<int> expected =
      storage.is_ok() ? parse_stored_count(storage.text) : std::nullopt;
  if (!expected) {
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    return -1;
  }

  // The listing goes into the caller's buffer as the module sent it.
  const Exchange listing = session.exchange(
      kListingCommand, read_response(kListingIdleLimit).ending_by(listing_end, *expected), buffer,
      size);
  if (!listing.is_ok()) return -1;
  return listing_settled(session, buffer, size, *expected) ? 0 : -1;
}

int getNumSMS(int *used) {
  if (used == nullptr) return refuse();
  const auto reply = transact<200>("AT+CPMS?", read_reply());
  const std::optional<int> stored = reply.is_ok() ? parse_stored_count(reply.text) : std::nullopt;
  if (!stored) return -1;
  *used = 0;
  return *stored;
}

int delSMS(const char *index, int *deleted) {
  if (index == nullptr || deleted == nullptr) return refuse();
  char command[kDeleteCommandSize];
  if (!delete_command(index, command)) return refuse();

  Session session(PortNotice::none);
  if (!session.is_open()) return -1;
  const bool done = session.exchange<250>(command, read_reply()).is_ok();
  *deleted = done ? 1 : 0;
  return done ? 0 : -1;
}

int USSDHandler(char *result, [[maybe_unused]] int reserved, const char *ussdCode) {
  if (result == nullptr || ussdCode == nullptr || !fits_quotes(ussdCode, QUORVEL_USSD_CODE_MAX)) {
    return refuse();
  }
  char request[100] = {};
  std::snprintf(request, sizeof request, "AT+CUSD=1,\"%s\"", ussdCode);

  if (changeToUrcPort(kUrcUsb) != 0) return -1;
  const auto answer = ask_network(request);
  if (!answer) return -1;  // the routing stays as it is
  const int outcome = parse_ussd_answer(*answer, answer->text, result);
  changeToUrcPort(kUrcUart);  // attempted once; it does not change the outcome
  return outcome;
}

}  // namespace quorvel::ops
