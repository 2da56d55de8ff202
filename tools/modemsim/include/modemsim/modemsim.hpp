// modemsim: a stand-in for the LTE module's AT port.
//
// The simulator opens a pseudo-terminal, publishes its slave side under a
// path of the caller's choice (a symlink) and answers AT commands on the
// master side the way the module does:
//   - every command is echoed ("AT+CSQ\r", and "\n" when the host's line feed
//     is echoed too), then answered with CR LF framed lines and one final
//     result code ("OK", "ERROR", "+CME ERROR: <n>", "+CMS ERROR: <n>");
//   - "AT+CMGS=..." is answered with the text prompt "\r\n> " and the text
//     that follows, up to Ctrl-Z (byte 26), is one more command;
//   - a file upload is answered with "CONNECT", and the announced number of
//     bytes that follows is taken as data, whatever bytes they are;
//   - replies can be slowed down, split by gaps, followed by unsolicited
//     lines or withheld entirely;
//   - a V.250 command interpreter reads each command line: "AT" prefix,
//     several commands joined by ';', case-insensitive names, "A/",
//     backspace editing, ATE/ATV/ATQ/ATZ/AT&F, S-parameters, test commands
//     ("=?") and AT+CMEE with the error texts it selects.
//
// A stateful default model answers the commands the library uses; a test can
// override the answer to any command and afterwards ask which commands
// reached the module, on which opening of the port and whether the modem lock
// was held at that moment. Quirks (Quirks below) make the simulator behave
// like the modules users meet in the field; scenario files (see the tool's
// README) set the model's state, the quirks and answers by name; a Tee
// records the traffic with a real module as a scenario that replays it.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/state/data_counter.hpp"
#include "modemsim/state/gps.hpp"
#include "modemsim/state/identity.hpp"
#include "modemsim/state/ims.hpp"
#include "modemsim/state/messaging.hpp"
#include "modemsim/state/phonebook.hpp"
#include "modemsim/state/radio.hpp"
#include "modemsim/state/radio_control.hpp"
#include "modemsim/state/sim.hpp"
#include "modemsim/state/ussd.hpp"
#include "modemsim/state/voice.hpp"

namespace modemsim {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Model;

// A scripted answer: the echo (unless switched off), then steps of bytes,
// each sent after its own delay. Builders return *this so answers read as
// one expression: Reply().line("+CSQ: 20,99").ok().
class Reply {
 public:
  // What a step is. The bytes are how the module sends it by default; the
  // kind lets the module's settings (ATV0, ATQ1, AT+CMEE) and the quirks
  // shape information text and final result codes anew. Raw bytes are
  // always sent as they are.
  enum class Kind { raw, information, ok, error, cme_error, cms_error, prompt };

  struct Step {
    milliseconds delay;
    std::string bytes;
    bool hang_up = false;  // after the bytes, the module leaves the bus
    Kind kind = Kind::raw;
    int code = -1;     // the number of a +CME or +CMS ERROR
    std::string text;  // an information line without its CR LF framing
    // With hang_up: the port comes back this long after it went (a reboot);
    // without a value it never does.
    std::optional<milliseconds> back_after = std::nullopt;
  };
  // Answers the data of a data phase once all of it has arrived.
  using DataHandler = std::function<Reply(const std::string &data, Model &model)>;

  Reply() = default;

  // Nothing at all: no echo, no answer (a module that does not respond).
  static Reply silence();

  Reply &no_echo();                    // answer without echoing the command
  Reply &raw(std::string bytes);       // bytes exactly as given
  Reply &line(std::string_view text);  // "\r\n" text "\r\n"
  Reply &ok();                         // "\r\nOK\r\n"
  Reply &error();                      // "\r\nERROR\r\n"
  Reply &cme_error(int code);          // "\r\n+CME ERROR: <code>\r\n"
  Reply &cms_error(int code);          // "\r\n+CMS ERROR: <code>\r\n"
  Reply &prompt();                     // "\r\n> ", then the text phase
  Reply &pause(milliseconds gap);      // the next step waits this long
  // The module leaves the bus: the port hangs up and the simulator stops
  // answering (the link then points at a device that no longer exists).
  Reply &hang_up();
  // After this answer the module takes the next `bytes` bytes as data, not
  // as commands (a file upload after "CONNECT"); they are recorded as one
  // record and `then` answers them (at once, with no data, for 0 bytes).
  Reply &receive(std::size_t bytes, DataHandler then);
  // The module reboots: the port hangs up and its link goes away; after
  // `back_after` a new port appears at the same link and the module answers
  // again, with the settings it stored (as after ATZ).
  Reply &reboot(milliseconds back_after);
  // One step as it is (a prompt step opens the text phase).
  Reply &append(Step step);

  bool echo() const { return echo_; }
  bool opens_text_phase() const { return text_phase_; }
  const std::vector<Step> &steps() const { return steps_; }
  bool opens_data_phase() const { return static_cast<bool>(data_handler_); }
  std::size_t data_bytes() const { return data_bytes_; }
  const DataHandler &data_handler() const { return data_handler_; }

 private:
  bool echo_ = true;
  bool text_phase_ = false;
  std::size_t data_bytes_ = 0;
  DataHandler data_handler_;
  milliseconds pending_delay_{0};
  std::vector<Step> steps_;
};

// One command as it reached the module.
struct Record {
  std::string command;     // without its CR (an SMS text keeps its Ctrl-Z; data is as sent)
  int opening = 0;         // 1 for the first opening of the port, 2 for the next, ...
  bool lock_held = false;  // the watched modem lock was taken (see watch_lock)
  Clock::time_point at;
};

// The module's state, one part per command family (modemsim/state/), so
// that a test reaches every field as model.<field>. Every field can be
// changed by a test through Simulator::model(); the default answers read
// and update it.
struct Model : IdentityState,
               SimState,
               VoiceState,
               GnssState,
               MessagingState,
               UssdState,
               RadioState,
               ImsState,
               DataCounterState,
               RadioControlState,
               PhonebookState {};

// A handler computes the answer to a command from the command text and the
// model (the simulator's lock is held while it runs).
using Handler = std::function<Reply(const std::string &command, Model &model)>;

// How a module departs from the standard, as users meet it in the field.
// Each field is one quirk; several can be combined. Scenario files, the
// program's --quirk option and the control channel name them as in the
// comments ("missing-ok", "urc-before-ok = RING", ...).
struct Quirks {
  bool no_echo = false;            // no-echo: starts with echo off, as stored with ATE0 and AT&W
  bool missing_ok = false;         // missing-ok: a reply with information text lacks its OK
  bool cme_without_blank = false;  // cme-without-blank: "+CME ERROR:58", "+CMS ERROR:500"
  // Unsolicited lines ("+CREG: 1", "RING", a "+CUSD:" answer) sent
  // with every reply:
  std::vector<std::string> urc_before_echo;    // urc-before-echo: before the echo
  std::vector<std::string> urc_between_lines;  // urc-between-lines: before each information line
  std::vector<std::string> urc_before_ok;      // urc-before-ok: before the final result code
  // urc-after-ok = <ms> <line>: an unsolicited line that comes this long
  // after each final result code, once the command has been answered.
  struct Later {
    std::string line;
    milliseconds after;
  };
  std::vector<Later> urc_after_ok;
  // fields-cut = <n>: every information line "<name>: <f1>,<f2>,..." with
  // more than n fields ends after its n-th (a comma inside quotes separates
  // nothing), as from a firmware that leaves trailing fields out. 0: whole.
  std::size_t fields_cut = 0;
  // Every reply, echo included, arrives in pieces: cut after each
  // occurrence of one of these texts ("\r" cuts inside each CR LF, ">"
  // inside the "> " prompt) and into pieces of split_every bytes (0: not
  // by size), with split_gap between the pieces.
  std::vector<std::string> split_after;  // split-after
  std::size_t split_every = 0;           // split-every
  milliseconds split_gap{50};            // split-gap
  // Commands (by prefix; empty for every command) whose answer comes this
  // much later: slow = <ms> [<command>].
  struct Slow {
    std::string command;
    milliseconds delay;
  };
  std::vector<Slow> slow;
  // Commands (by prefix) after whose answer the module reboots: the port
  // vanishes and comes back after back_after: reboot = <ms> [<command>],
  // "AT+CFUN=1,1" when no command is given.
  struct Reboot {
    std::string command;
    milliseconds back_after;
  };
  std::vector<Reboot> reboots;
};

// Sets one quirk by its name, as scenario files and the program name them;
// an empty value for those that take none. Returns an empty string, or why
// the name or value is refused.
std::string add_quirk(Quirks &quirks, std::string_view name, std::string_view value);

class Simulator {
 public:
  // Opens the pseudo-terminal, points `link_path` at its slave side and
  // starts answering. Throws std::runtime_error when that fails, and when
  // another simulator (or tee) is serving that link: a link is claimed
  // through the lock file `link_path` + ".lock", which a simulator that
  // died leaves free, so that its stale link is taken over.
  explicit Simulator(std::string link_path);
  ~Simulator();  // stops answering and removes the link

  Simulator(const Simulator &) = delete;
  Simulator &operator=(const Simulator &) = delete;

  const std::string &link() const;

  // Overrides, newest first: an exact command text, or a prefix.
  void on(std::string command, Reply reply);
  void on(std::string command, Handler handler);
  void on_prefix(std::string prefix, Reply reply);
  void on_prefix(std::string prefix, Handler handler);
  void once(std::string command, Reply reply);  // used for the next match only
  void clear_overrides();
  // Strict replay: a command line that no override (a scenario's replies
  // and recording included) answers gets ERROR instead of the default
  // model's answer, and is kept in unrecorded(), oldest first.
  void set_strict(bool on);
  std::vector<std::string> unrecorded() const;

  // Changes the model under the simulator's lock.
  void model(const std::function<void(Model &)> &change);
  Model model_snapshot() const;

  void set_echo(bool on);            // ATE1 / ATE0
  void set_echo_line_feed(bool on);  // echo the host's LF after the CR
  // Echo each byte as it arrives, as a terminal user expects, instead of
  // the whole line when it ends. The echo then goes out before the answer
  // is known, so Reply::no_echo() and silence() withhold only the rest.
  void set_echo_per_character(bool on);
  void set_latency(milliseconds before_each_reply);
  void watch_lock(key_t key);  // record the lock state per command

  // The quirks every later reply shows (no_echo switches the echo off now).
  void set_quirks(Quirks quirks);
  Quirks quirks() const;

  // Sets a piece of the module's state by the name scenario files use
  // ("sim = pin", "registered = no", "cell_state = SEARCH"). Returns false
  // and sets `error` for an unknown key or a value it does not take.
  bool set_state(std::string_view key, std::string_view value, std::string &error);

  // Sends bytes on the port at once (an unsolicited result code).
  void send(std::string bytes);
  // Sends the steps of a reply from now on, with their delays (unsolicited
  // lines, a later hang-up or reboot).
  void send(const Reply &unsolicited);
  // The module reboots now: see Reply::reboot().
  void reboot(milliseconds back_after);

  // Runs one line of the control language (see the tool's README: "set",
  // "show", "send", "quirk", "reboot", and the families' commands) and
  // returns its response: lines of output, then "ok" or "error: <why>".
  std::string control(std::string_view line);

  std::vector<Record> records() const;
  std::vector<std::string> commands() const;
  // Every byte the host wrote since the last clear_records(), line ends
  // and the Ctrl-Z of a message text included.
  std::string raw_input() const;
  int count(std::string_view command) const;  // exact matches
  bool received(std::string_view command) const { return count(command) > 0; }
  int openings() const;  // how often the port was opened
  // Information lines the fields-cut quirk has shortened.
  int lines_cut() const;
  void clear_records();

  // Blocks until `n` commands have been recorded or `timeout` passed.
  bool wait_for_commands(std::size_t n, milliseconds timeout) const;

  // Reads a scenario file (see README of the tool): its state, quirks,
  // answers, replayed recording and timed unsolicited lines. Returns false
  // and sets `error` when the file cannot be read or a line is malformed
  // ("line K: <reason>"); nothing of the file is applied then.
  bool load_scenario(const std::string &path, std::string &error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sits between a program and a real module: publishes a port of its own at
// `link_path`, passes every byte both ways between it and `device` (a tty,
// opened raw at 115200 baud, or another simulator's link) and writes the
// traffic to `record_path` as a scenario that replays it. When the device
// goes away (the module reboots) the tee's own port goes too and comes back
// with the device; the recording notes the reboot. Throws
// std::runtime_error when the device, the link or the file cannot be used.
class Tee {
 public:
  Tee(std::string device, std::string link_path, std::string record_path);
  ~Tee();  // finishes the recording, removes the link

  Tee(const Tee &) = delete;
  Tee &operator=(const Tee &) = delete;

  const std::string &link() const;
  // Commands recorded so far.
  std::size_t commands() const;
  // Blocks until `n` commands have been recorded or `timeout` passed.
  bool wait_for_commands(std::size_t n, milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace modemsim
