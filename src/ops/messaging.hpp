// Pure helpers of the messaging operations: which caller texts may go into
// a command or after the SMS text prompt, and what the answer to a USSD
// request comes to. No port, no lock, no printing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quorvel.h"
#include "transport/reply.hpp"

namespace quorvel::ops {

// The delete command for `index`, "AT+CMGD=%s" in a 30-byte field:
//   "ALL"                       -> "AT+CMGD=1,4" (every stored message)
//   digits and commas, "3"      -> "AT+CMGD=3", "1,4" -> "AT+CMGD=1,4"
//   the word in another case    -> "AT+CMGD=all" (the module refuses it)
// False, and `command` untouched, for anything else (empty, another
// character, more than QUORVEL_SMS_INDEX_MAX characters).
inline constexpr std::size_t kDeleteCommandSize = 30;
bool delete_command(const char *index, char (&command)[kDeleteCommandSize]);

// The text of a message as it is written after the prompt: in the IRA
// character set and ended by Ctrl-Z, in a 250-byte field.
//   "Até amanhã\n"  ->  "Ate amanha\n\x1a"
// Line feeds stay. The letters of the Latin-1 range in UTF-8 become their
// unaccented letters ("ç" -> "c", "Õ" -> "O"), "ª" and "º" become "a" and
// "o"; each counts as one character. False, and `field` untouched, for a
// text of more than QUORVEL_SMS_TEXT_MAX characters, one with a control
// character other than the line feed (Ctrl-Z would end the text early and
// let the rest run as commands, ESC would cancel it, CR and backspace edit
// it on the module) or with any other byte above 0x7F.
inline constexpr std::size_t kMessageFieldSize = QUORVEL_SMS_TEXT_MAX + 2;
bool message_field(const char *text, char (&field)[kMessageFieldSize]);

// Where the module's echo of a message text ends in the reply to it: the
// exact bytes of the text, with or without its Ctrl-Z, after any blank or
// unsolicited lines that came first. A module without echo (ATE0) starts
// its answer at the first other line, which is then where the echo "ends".
//   "Oi\n\n+CMGS: 12\n\n"              , "Oi\x1a"  ->  2
//   "\n\nRING\n\nOK\n\n\x1a\n\n+CMS ..." , "OK\n\n\x1a"  ->  13
//   "\n\n+CMGS: 12\n\n"                , "Oi\x1a"  ->  2 (no echo)
// nullopt while the echo (or the line before it) has not come whole.
std::optional<std::size_t> echo_end(std::string_view reply, std::string_view text);

// What the module answered to a message text, read from what followed its
// echo; lines count once closed by their CR LF, unsolicited ones are
// stepped over.
//   "\n\n+CMGS: 12\n\n\n\nOK\n\n"  ->  sent: the reference and a final code
//   "\n\n+CMGS: 12\n\n"            ->  referenced: the reference, no final code yet
//   "\n\nOK\n\n"                   ->  sent
//   "\n\n+CMS ERROR: 331\n\n"       ->  refused (also ERROR, +CME ERROR)
//   "", "\n\nRING\n\n", "\n\n+CMGS: 1" (cut), "\n\n+CMGS: 300\n\n"  ->  none
// The reference (0 to 255) is the module's proof that the message left: a
// final code after it does not change that.
enum class SendAnswer { none, referenced, sent, refused };
SendAnswer parse_send_answer(std::string_view answer);

// Where a listing of stored messages in text mode ends, read as it comes
// (`expected` is the count the module gave for its memory just before; a
// message that arrived meanwhile is one more):
//   AT+CMGL="ALL"                                                 the echo, if any
//   +CMGL: 1,"REC READ","+5511987654321",,"24/01/05,10:00:00-12"  a header
//   Chego as 10                                                   its text, to the CR LF
//   +CMGL: 2,"REC UNREAD","+5521912345678",,"24/01/05,10:05:00-12"
//   OK                                                            a text that reads "OK"
//   OK                                                            the end
// (each line ended by CR LF, which the port delivers as "\n\n"). A text
// may itself hold CR LF pairs, and so lines that read like a final code or
// a header: a final code ends the listing only once `expected` messages
// have come, closed by its CR LF and followed by nothing but unsolicited
// lines; a header or any other line after it shows that it was a text's.
// nullopt while the listing has not ended; the final code when it has
// (OK, or the error that ended it).
std::optional<Exchange> listing_end(std::string_view listing, int expected);

// Whether `line` is the header of a stored message in a text-mode listing,
// "+CMGL: <index>,<stat>,..." with a status of 27.005 in quotes; true when
// a text follows it (the third field is an address), false for a status
// report or command (a number there). nullopt for any other line, such as
// a text's line that reads "+CMGL: 9".
std::optional<bool> message_header(std::string_view line);

// Whether `answer` is the module's bare answer to "AT": `echo` (when the
// module echoes), then one "OK" among blank and unsolicited lines.
//   "AT\n\n\n\nOK\n\n", "AT"  ->  true        "\n\nOK\n\n", ""  ->  true
//   "c\n\n\n\nOK\n\n", ""    ->  false (the rest of a listing before it)
bool is_bare_ok(std::string_view answer, std::string_view echo);

// The number of messages stored in the first memory, the one listed:
//   "+CPMS: \"SM\",3,50,\"SM\",3,50,\"SM\",3,50"  ->  3
// nullopt without "+CPMS: ", the memory's name or a count of 0 or more.
std::optional<int> parse_stored_count(const char *reply);

// What the answer to a USSD request comes to, from the exchange and its
// reply text (the reader keeps what came after the module's own "OK"):
//   "\n\n+CUSD: 0,\"Saldo: R$ 10,00\",15\n\n"  ->  0, the reply in `result`
//   "+CME ERROR: 30" and ended so             -> -2, "Sem conexão com a operadora."
//   a "+CUSD: " answer that reads "UNKNOWN APPLICATION"  ->  -2, "Sua sessão expirou."
// Other +CME ERROR codes, or one that is not a number, give -2 and
// "Erro desconhecido." (codes 100 and 258 have texts of their own). -1, and
// `result` (QUORVEL_USSD_RESULT_SIZE bytes) untouched, when no answer came:
// the request was not written, the reader gave up, or another error ended it.
int parse_ussd_answer(const Exchange &answer, const char *reply, char *result);

}  // namespace quorvel::ops
