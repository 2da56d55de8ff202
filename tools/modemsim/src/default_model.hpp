// The module's built-in answers, used for every command that no override
// claims, and the state of its command interpreter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/modemsim.hpp"

namespace modemsim::detail {

// The S-parameters of V.250 that the interpreter keeps: S3 ends a command
// line, S4 is the line feed, S5 deletes the character before it.
inline constexpr std::size_t kSParameters = 13;
inline constexpr std::array<int, kSParameters> kFactorySParameters = {0,  0, 43, 13, 10, 8, 2,
                                                                      50, 2, 6,  14, 95, 50};

// What ATZ restores, AT&W stores and AT&F sets back to the factory's values.
struct Settings {
  bool echo = true;     // ATE1 / ATE0
  bool verbose = true;  // ATV1: result codes as words; ATV0: as numbers
  bool quiet = false;   // ATQ1: no result codes at all
  int cme_errors = 1;   // AT+CMEE: 0 plain ERROR, 1 numbers, 2 texts
  std::array<int, kSParameters> s = kFactorySParameters;
};

// State of the command interpreter that is not part of the card or the
// network, kept next to the Model.
struct Interpreter : Settings {
  Settings stored;                  // the profile ATZ restores (AT&W)
  bool echo_line_feed = true;       // echo the host's LF after the CR
  bool echo_per_character = false;  // echo bytes as they arrive, not lines
  std::string last_line;            // what "A/" repeats
  int next_message_reference = 1;   // +CMGS <mr> of the next text sent
  // A packet data call (ATD*99#) is up; while `online` the port carries
  // its data, otherwise (after the +++ escape) commands, until ATO goes
  // back online or ATH ends the call.
  bool data_call = false;
  bool online = false;
  std::string message_destination;  // where the text after the "> " prompt goes
  // What the text after the prompt is: in PDU mode the TPDU length that
  // "AT+CMGS=<length>" announced (-1 in text mode); a message to send
  // (AT+CMGS), to store (AT+CMGW) with the status it is stored under, or
  // the TPDU of an acknowledgement (AT+CNMA=<n>,<length>).
  enum class Prompted { send, store, acknowledge };
  int message_length = -1;
  Prompted prompted = Prompted::send;
  std::string message_status = "STO UNSENT";
  // New-message indications kept while AT+CNMI's <mode> is 0, sent when a
  // later AT+CNMI asks for them.
  std::vector<std::string> held_indications;
  // With AT+CSMS=1 a +CMT or +CDS shown waits for the host's AT+CNMA until
  // `acknowledge_by`; those that come meanwhile wait behind it. Each is the
  // indication and the message, which the module stores should its
  // acknowledgement not come.
  struct Unacknowledged {
    std::string indication;
    Model::StoredMessage message;
  };
  std::vector<Unacknowledged> unacknowledged;  // the first one is shown
  std::optional<Clock::time_point> acknowledge_by;

  char end_of_line() const { return static_cast<char>(s[3]); }
  char backspace() const { return static_cast<char>(s[5]); }
};

// The family tables' answer to one command in its canonical form ("AT",
// the name in capitals, then its arguments as written), if a table knows
// the command: an exact row, else the longest prefix row (not with
// Lookup::exact, for test commands, whose "?" no prefix row takes).
enum class Lookup { any, exact };
std::optional<Reply> model_answer(const std::string &command, Model &model, Interpreter &interp,
                                  Lookup lookup = Lookup::any);

// Whether some family answers a command of this name in any form (action,
// read, set), so that its test command "=?" is known.
bool model_knows(std::string_view name);

// Answers the text of a message sent after the "> " prompt (it ends with
// Ctrl-Z).
Reply text_answer(const std::string &text, Model &model, Interpreter &interp);

}  // namespace modemsim::detail
