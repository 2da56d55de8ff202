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
//   - replies can be slowed down, split by gaps, followed by unsolicited
//     lines or withheld entirely.
//
// A stateful default model answers the commands the library uses; a test can
// override the answer to any command and afterwards ask which commands
// reached the module, on which opening of the port and whether the modem lock
// was held at that moment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A scripted answer: the echo (unless switched off), then steps of bytes,
// each sent after its own delay. Builders return *this so answers read as
// one expression: Reply().line("+CSQ: 20,99").ok().
class Reply {
 public:
  struct Step {
    milliseconds delay;
    std::string bytes;
    bool hang_up = false;  // after the bytes, the module leaves the bus
  };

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

  bool echo() const { return echo_; }
  bool opens_text_phase() const { return text_phase_; }
  const std::vector<Step> &steps() const { return steps_; }

 private:
  bool echo_ = true;
  bool text_phase_ = false;
  milliseconds pending_delay_{0};
  std::vector<Step> steps_;
};

// One command as it reached the module.
struct Record {
  std::string command;     // without its CR (an SMS text keeps its Ctrl-Z)
  int opening = 0;         // 1 for the first opening of the port, 2 for the next, ...
  bool lock_held = false;  // the watched modem lock was taken (see watch_lock)
  Clock::time_point at;
};

// Serving cell of the model, one per technology.
enum class Technology { none, gsm, wcdma, lte };

// The module's state. Every field can be changed by a test through
// Simulator::model(); the default answers read and update it.
struct Model {
  // Identity
  std::string imei = "867698041234567";
  std::string serial_number = "QV2412AB0001";
  std::string imsi = "724051234567890";
  std::string iccid = "89550534000012345678";
  std::string manufacturer = "Quorvel Sim";
  std::string model_name = "QV-LTE1";
  std::string revision = "QVSIM01A01";
  std::string own_number = "+5511987654321";  // empty: "+CNUM" lists nothing

  // Network
  bool registered = true;
  std::string operator_name = "ZAV Telecom";
  int access_technology = 7;  // +COPS <AcT>
  Technology technology = Technology::lte;
  std::string cell_state = "NOCONN";  // SEARCH, LIMSRV, NOCONN or CONNECT
  int functionality = 1;              // +CFUN level

  // SIM card and PIN
  bool sim_inserted = true;
  bool pin_lock = true;  // +CLCK "SC" facility
  std::string pin = "1234";
  std::string puk = "12345678";
  int pin_attempts_left = 3;     // three wrong PINs block the PIN
  int puk_attempts_left = 10;    // ten wrong PUKs block the card
  bool pin_verified = true;      // false: "+CPIN: SIM PIN" until the PIN is entered
  int sim_detect_enable = 1;     // +QSIMDET <enable>
  int sim_detect_level = 0;      // +QSIMDET <insert_level>
  bool settings_stored = false;  // AT&W seen since the last +QSIMDET change

  // Radio control and network selection. A change of the +CFUN level
  // (above, `functionality`) takes the radio off or back onto the network;
  // "AT+COPS=2" takes the module off it until "AT+COPS=0".
  int functionality_delay_ms = 0;            // how long the module takes to answer a +CFUN change
  int roaming_service = 1;                   // +QCFG "roamservice": 1, 2 or 255
  int scan_mode = 0;                         // +QCFG "nwscanmode": 0 all, 1 GSM, 2 WCDMA, 3 LTE
  unsigned gsm_wcdma_bands = 0xFF;           // +QCFG "band": the GSM/WCDMA mask
  unsigned long long lte_bands = 0x80800C5;  // and the LTE mask
  int debug_control = 1;                     // +QCFG "DBGCTL"
  int selection_mode = 0;                    // +COPS <mode>: 0 automatic, 2 deregistered
  std::string rx_tuning_chan = "01";         // NV item .../lte/ML1/rx_tuning_chan
  int power_downs = 0;                       // "AT+QPOWD" answered
  int reboots = 0;                           // "AT+CFUN=1,1" answered
  // The stations a scan ("AT+QCOPS=<technologies>,0") reports, as the lines
  // the module sends; a line whose first quoted field is "2G", "3G" or "4G"
  // is sent only when its technology is scanned. The scan is silent for
  // `scan_silence_ms` before its first line and again before its OK.
  std::vector<std::string> stations = {
      "+QCOPS: \"4G\",\"ZAV Telecom\",\"72405\",2850,123,\"3A1\",\"1A2B3C4\",7,-95,-10",
      "+QCOPS: \"4G\",\"Ilha Movel\",\"72411\",1300,301,\"5B2\",\"2C3D4E5\",3,-80,-9",
      "+QCOPS: \"3G\",\"ZAV Telecom\",\"72405\",10700,88,\"1F4A\",\"1A2B3C5\",1,-85,-6",
      "+QCOPS: \"2G\",\"ZAV Telecom\",\"72405\",20,41,\"1F4A\",\"2B3C\",3,-70,0",
  };
  int scan_silence_ms = 2000;

  // What "+CPIN?" reports for the current state: "READY", "SIM PIN",
  // "SIM PUK" or "" when the card is blocked or missing.
  std::string pin_state() const;
};

// A handler computes the answer to a command from the command text and the
// model (the simulator's lock is held while it runs).
using Handler = std::function<Reply(const std::string &command, Model &model)>;

class Simulator {
 public:
  // Opens the pseudo-terminal, points `link_path` at its slave side and
  // starts answering. Throws std::runtime_error when that fails.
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

  // Changes the model under the simulator's lock.
  void model(const std::function<void(Model &)> &change);
  Model model_snapshot() const;

  void set_echo(bool on);            // ATE1 / ATE0
  void set_echo_line_feed(bool on);  // echo the host's LF after the CR
  void set_latency(milliseconds before_each_reply);
  void watch_lock(key_t key);  // record the lock state per command

  // Sends bytes on the port at once (an unsolicited result code).
  void send(std::string bytes);

  std::vector<Record> records() const;
  std::vector<std::string> commands() const;
  int count(std::string_view command) const;  // exact matches
  bool received(std::string_view command) const { return count(command) > 0; }
  int openings() const;  // how often the port was opened
  void clear_records();

  // Blocks until `n` commands have been recorded or `timeout` passed.
  bool wait_for_commands(std::size_t n, milliseconds timeout) const;

  // Reads a scenario file (see README of the tool) and installs its answers
  // as overrides. Returns false and sets `error` on a malformed line.
  bool load_scenario(const std::string &path, std::string &error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace modemsim
