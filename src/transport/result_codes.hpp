// The module's final result codes and the lines of a reply.
//
// The port turns every CR into LF, so the module's "\r\nOK\r\n" arrives as
// "\n\nOK\n\n" and each line of a reply ends in two line feeds. A final
// result code ends a reply only as a line of its own, never as the end of a
// longer line. "OK", "ERROR", "+CME ERROR: <n>" and "+CMS ERROR: <n>" end
// every reply; the call codes ("NO CARRIER", "NO DIALTONE", "BUSY", "NO
// ANSWER") and "CONNECT [<text>]" only the replies of commands that can give
// them (a dial; a command that opens a data phase), since a module also
// sends "NO CARRIER" unsolicited when a call ends.
// Two kinds of text are never result codes:
//   - the module's echo of what was written (an SMS text "OK" comes back
//     as "OK" before the module's answer, with or without its Ctrl-Z);
//   - the text of a stored message, the line that follows a "+CMGL:" or
//     "+CMGR:" header up to its CR LF ("Chego às 10\nOK" is one message).
// Everything here is pure: no port, no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "transport/reply.hpp"

namespace quorvel::result_codes {

// A final result code and its number (-1 for "OK" and "ERROR", and for a
// code whose argument is not a number, such as a verbose +CME ERROR text).
struct Final {
  Outcome outcome;
  int code;
};

// Which final result codes end a reply besides those that end every reply.
struct Finals {
  bool call = false;     // NO CARRIER, NO DIALTONE, BUSY, NO ANSWER
  bool connect = false;  // CONNECT [<text>]
};

// The final result code that `line` (without its line feeds) is, if any.
std::optional<Final> final_code(std::string_view line, Finals also = {});

// Whether `line` is one of the unsolicited result codes that a module may
// send at any moment, also in the middle of a reply ("RING", "+CREG: 1",
// "+CMTI: ...").
bool is_unsolicited(std::string_view line);

// Copies `reply` into `out` (`size` bytes, NUL-terminated) without the
// unsolicited lines that follow its first line, and returns `out`. A value
// that stands on its own line after a key (the IMEI after the echo of
// "AT+GSN") is then found on the line that follows the key's. Returns null
// when the reply does not fit.
const char *without_unsolicited(const char *reply, char *out, std::size_t size);

// One line of a reply: its text without line feeds, where it starts, and
// how many line feeds follow it (at most two are counted).
struct Line {
  std::string_view text;
  std::size_t begin;
  int line_feeds;
};

// Walks the lines of a reply that can carry result codes: the echo of
// `echo` at the start of the reply and the texts of stored messages are
// stepped over. An unfinished echo or message text hides the rest.
class Lines {
 public:
  Lines(std::string_view reply, std::string_view echo);
  std::optional<Line> next();

 private:
  std::size_t skip_message_text(std::size_t header_end) const;

  std::string_view reply_;
  std::size_t position_;
};

// The first final result code of `reply` on a line that begins at or after
// `from` and is closed by at least `line_feeds` line feeds.
//   line reader:          from = start of the chunk, line_feeds = 1
//   prompt-aware reader:  from = 0, line_feeds = 2 (its CR LF)
std::optional<Final> find_final(std::string_view reply, std::size_t from, int line_feeds,
                                std::string_view echo, Finals also = {});

// What the prompt-aware reader looks for in everything gathered so far:
// the first final result code other than "OK", whether an "OK" arrived, and whether a line
// begins "+CUSD: " (the network's answer to a USSD request) and whether
// that answer is whole: its quoted text closed, if it has one, and the line
// closed by its CR LF ("+CUSD: 1,\"1 Recarga\n2 Pacotes\",15" is one
// answer). Result codes count on lines closed by their CR LF.
struct Survey {
  std::optional<Final> error;
  bool ok = false;
  bool ussd = false;
  bool ussd_complete = false;
};
Survey survey(std::string_view reply, std::string_view echo, Finals also = {});

// Where the reply to `command` begins in `text`, a reply read after the
// module was made to echo while it may still have owed an earlier answer:
// at the line that echoes the command (after the Esc that left a text
// phase, or the "> " of a prompt, on the same line), or at the start of an
// echo still arriving after the last final result code; npos when neither
// is there.
//   "\n\n867698041234567\n\n\n\nOK\n\nATE1\n\n\n\nOK\n\nAT+CIMI\n\n..."  at "AT+CIMI"
//   "\n\n\n\nOK\n\nAT+CI"                                                  at "AT+CI"
//   "\n\n867698041234567\n\n\n\nOK\n\n"                                    npos
std::size_t reply_start(std::string_view text, std::string_view command);

// Whether a line of `text` is the module's echo of `command`.
bool echoes(std::string_view text, std::string_view command);

// The SMS text prompt "> " at the start of a line: "\n\n>" (looked for in
// the reply to a command that opens the module's text phase).
bool has_sms_prompt(std::string_view reply);

}  // namespace quorvel::result_codes
