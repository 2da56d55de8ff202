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

// Serving cell of the model, one per technology.
enum class Technology { none, gsm, wcdma, lte };

// One entry of the module's list of current calls (3GPP TS 27.007 +CLCC).
struct Call {
  int index = 1;
  int direction = 0;  // 0 outgoing, 1 incoming
  int state = 0;      // 0 active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting
  int mode = 0;       // 0 voice, 1 data, 2 fax
  bool multiparty = false;
  std::string number;  // empty: withheld
  int type = 129;      // 145 with a leading '+'
};

// How the network takes the next "ATD<number>;".
enum class DialOutcome {
  connects,     // OK, and the call is listed as dialling
  no_carrier,   // "NO CARRIER"
  no_dialtone,  // "NO DIALTONE"
};

// The GNSS engine's current fix, as "+QGPSLOC:" reports it.
struct GnssFix {
  std::string utc = "141516.000";  // hhmmss.sss
  std::string latitude = "2330.1234S";
  std::string longitude = "04637.5678W";
  std::string hdop = "0.7";
  std::string altitude = "62.2";
  int fix_mode = 2;
  std::string course = "0.00";
  std::string speed_kmh = "0.0";
  std::string speed_knots = "0.0";
  std::string date = "050723";  // ddmmyy
  int satellites = 9;
};

// The serving cell as each technology describes it in its serving-cell
// report, field by field. The cell identities and area codes are reported
// in hexadecimal; the network code keeps its digits ("05").
struct LteCell {
  std::string duplex = "FDD";  // or "TDD"
  int mcc = 724;
  std::string mnc = "05";
  unsigned cell_id = 0x1A2B3C4;
  int pcid = 123;
  int earfcn = 2850;
  int band = 7;
  int ul_bandwidth = 5;  // bandwidth codes, as the module reports them
  int dl_bandwidth = 5;
  unsigned tac = 0x3A1;
  int rsrp = -95;
  int rsrq = -10;
  int rssi = -65;
  int sinr = 15;
  int srxlev = 40;
};

struct WcdmaCell {
  int mcc = 724;
  std::string mnc = "05";
  unsigned lac = 0x1F4A;
  unsigned cell_id = 0x1A2B3C4;
  int uarfcn = 10700;
  int psc = 123;
  int rac = 1;
  int rscp = -85;
  int ecio = -6;
  int phych = 0;
  int sf = 1;
  int slot = 2;
  int speech_code = 3;
  int com_mod = 4;
  std::string band_name = "WCDMA 2100";  // the band text of +QNWINFO
};

struct GsmCell {
  int mcc = 724;
  std::string mnc = "05";
  unsigned lac = 0x1F4A;
  unsigned cell_id = 0x2B3C;
  int bsic = 20;
  int arfcn = 1;
  int band = 0;  // band indicator: 1 PCS 1900, 0 DCS 1800 (ARFCN 512 to 885)
  int rxlev = -70;
  int txp = 10;
  int rla = -75;
  int drx = 0;
  int c1 = 40;
  int c2 = 38;
  int gprs = 1;
  int tch = 5;
  int ts = 2;
  int ta = 7;
  int maio = 0;
  int hsn = 3;
  int rxlev_sub = -72;
  int rxlev_full = -71;
  int rxqual_sub = 0;
  int rxqual_full = 0;
  std::string band_name = "GSM 900";  // the band text of +QNWINFO
};

// A PDP context as "+CGACT?" lists it.
struct PdpActivation {
  int cid = 1;
  bool active = false;
};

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
  int operator_format = 0;            // +COPS <format>: 0 long name, 1 short name, 2 numeric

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

  // Calls and audio
  std::vector<Call> calls;  // +CLCC, in index order
  DialOutcome dial_outcome = DialOutcome::connects;
  // While a call rings (incoming, state 4) the module says "RING" every
  // ring_interval_ms, followed by "+CLIP: ..." while caller_id is 1
  // (AT+CLIP=1).
  int caller_id = 0;
  int ring_interval_ms = 3000;
  int loudspeaker_volume = 2;               // +CLVL, 0 to 5
  int pcm_clock = 0;                        // +QCFG "pcmclk"
  std::string digital_audio = "1,0,0,5,0";  // +QDAI
  int sidetone_gain = 1000;                 // +QSIDET
  int audio_mode = 1;                       // +QAUDMOD
  std::string uplink_gains = "8192,8192";   // +QMIC
  std::vector<std::string> emergency_with_sim{"911", "112"};
  std::vector<std::string> emergency_without_sim{"911", "112"};
  std::map<int, std::string> nv_items{{5280, "0101000000000000"}};  // +QNVR/+QNVW

  // GNSS engine
  bool gnss_on = false;
  bool gnss_fixed = true;  // while on: a fix line, or "+CME ERROR: 516"
  GnssFix fix;
  std::string nmea_outport = "usbnmea";  // +QGPSCFG "outport"
  // Messages (3GPP TS 27.005). The module is in text mode here, as a host
  // that has run "AT+CMGF=1" leaves it; from power-up it would be in PDU
  // mode (0), which refuses the text-mode forms of the commands.
  struct StoredMessage {
    int index;              // place in its store, 1 to the store's capacity
    std::string status;     // "REC UNREAD", "REC READ", "STO UNSENT" or "STO SENT"
    std::string address;    // sender, or destination of a stored outgoing text
    std::string timestamp;  // service centre time of a received text, "yy/MM/dd,hh:mm:ss+zz"
    std::string text;
    std::string memory = "SM";  // the store: "SM" the SIM's, "ME" the module's own
  };
  struct SentMessage {
    std::string destination;
    std::string text;  // as the module took it, without the Ctrl-Z
    int reference;     // the +CMGS <mr> it was answered with
  };
  bool text_mode = true;  // +CMGF: true 1 (text), false 0 (PDU)
  // +CSDH: true 1, the long header of +CMGL and +CMGR in text mode (the
  // address type, the service centre, the length); false 0 the short one.
  bool text_header_values = false;
  std::string character_set = "GSM";  // +CSCS: "GSM", "IRA" or "UCS2"
  int message_capacity = 50;          // places in the SIM's store "SM"
  int module_message_capacity = 255;  // places in the module's own store "ME"
  // +CPMS: where messages are read and deleted (<mem1>), written and sent
  // from (<mem2>), and stored when they arrive (<mem3>).
  std::array<std::string, 3> message_memories = {"SM", "SM", "SM"};
  // +CNMI: how the module tells the host of a new message. <mt> 1 (and 3)
  // stores it and says "+CMTI: <mem>,<index>", 2 shows it at once with
  // "+CMT:" and does not store it, 0 only stores it; <mode> 0 keeps the
  // indications in the module until a later +CNMI asks for them.
  struct MessageIndications {
    int mode = 2;
    int mt = 1;
    int bm = 0;
    int ds = 0;
    int bfr = 0;
  };
  MessageIndications message_indications;
  std::string service_centre = "+5511999990000";  // +CSCA <sca>
  int service_centre_type = 145;                  // and its <tosa>
  std::vector<StoredMessage> messages = {
      {1, "REC READ", "+5511987654321", "24/01/05,10:00:00-12", "Chego as 10"},
      {2, "REC UNREAD", "+5521912345678", "24/01/05,10:05:00-12", "OK"},
  };
  std::vector<SentMessage> sent;  // texts handed to the network by +CMGS, oldest first
  int sms_answer_delay_ms = 0;    // from a text's Ctrl-Z to the network's answer

  // USSD (3GPP TS 27.007 +CUSD) and the port of unsolicited results. The
  // network's answer to a request is a "+CUSD: " line some time after the
  // request's OK, on the port that unsolicited results are routed to.
  struct UssdService {
    std::string answer;
    std::map<std::string, std::string> options;  // a menu: choice -> answer
  };
  std::string urc_port = "uart1";  // +QURCCFG "urcport": "uart1" or "usbat"
  std::map<std::string, UssdService> ussd_services = {
      {"*222#", {"Saldo: R$ 10,00. Validade: 30/06/2024", {}}},
      {"*144#",
       {"1 Recarga\n2 Pacotes",
        {{"1", "Informe o valor da recarga"}, {"2", "Pacote 1 GB por R$ 5,00"}}}},
  };
  std::string ussd_open_menu;        // the service whose menu waits for a choice, or ""
  int ussd_answer_delay_ms = 2000;   // from the request's OK to the network's answer
  bool ussd_network_answers = true;  // false: requests are taken but never answered

  // Radio information. `technology` and `cell_state` (Network) choose the
  // serving-cell report; while the module searches, or has no technology,
  // it has no signal (+CSQ 99,99) and no service (+QNWINFO).
  LteCell lte;
  WcdmaCell wcdma;
  GsmCell gsm;
  int signal_index = 20;    // +CSQ <rssi>: 0 to 31, 99 not known
  int bit_error_rate = 99;  // +CSQ <ber>: 0 to 7, 99 not known
  // Registration as +CREG, +CGREG and +CEREG report it: the <stat> below
  // while `registered` (+CEREG: the packet one, on LTE only); otherwise 2
  // (searching) while the radio is on and selects automatically, else 0.
  // A report mode (<n>) of 1 or 2 makes the module say so by itself when
  // the state (or with 2, the area and cell) changes.
  int registration_report = 0;                     // +CREG <n>: 2 adds the area and cell
  int registration = 1;                            // +CREG <stat>: 1 home, 5 roaming, ...
  int data_registration_report = 0;                // +CGREG <n>
  int data_registration = 1;                       // +CGREG <stat>
  int eps_registration_report = 0;                 // +CEREG <n>
  bool packet_attached = true;                     // +CGATT: false once the host detached
  std::string network_access;                      // +QNWINFO <AcT>; empty: from the technology
  int supply_adc = 500;                            // +QADC=1 reading, 7.34 mV per step
  std::array<int, 3> temperatures = {36, 35, 37};  // +QTEMP, in the module's order
  // +CGACT?: the PDP contexts in listing order.
  std::vector<PdpActivation> pdp_activations = {{1, true}, {2, false}};
  // Configuration profiles, IMS, packet data contexts and NV items
  struct Profile {
    std::string name;
    bool selected = false;
    bool activated = false;
  };
  std::vector<Profile> profiles = {{"ROW_Generic_3GPP", true, true},
                                   {"ZAV_Brasil_VoLTE", false, false},
                                   {"EU_Generic_VoLTE", false, false}};
  std::map<std::string, std::string> ram_files;  // the module's RAM file area: name, contents
  int ims_setting = 0;                           // +QCFG "ims" <value>: 0 auto, 1 on, 2 off
  int ims_state = 1;                             // reported after it: 1 IMS registered
  int service_domain = 2;                        // +QCFG "servicedomain": 0 CS, 1 PS, 2 CS and PS
  struct PdpContext {
    std::string type;  // "IP", "IPV6" or "IPV4V6"
    std::string apn;
    bool active = false;
    std::string ipv4;  // the addresses +CGPADDR reports while active
    std::string ipv6;  // dotted sixteen-number form
  };
  std::map<int, PdpContext> contexts = {
      {1, {"IPV4V6", "zav.br", true, "10.45.0.7", ""}},
      {2, {"IPV4V6", "ims", true, "10.46.0.9", "38.0.16.80.0.0.0.0.0.0.0.0.0.0.0.1"}}};
  std::map<std::string, std::string> nv_files = {  // +QNVFR/+QNVFW: path, value as written
      {"/nv/item_files/ims/IMS_enable", "01"},
      {"/nv/item_files/modem/mmode/sms_only", "00"},
      {"/nv/item_files/modem/mmode/ue_usage_setting", "00"},
      {"/nv/item_files/modem/lte/ML1/rx_tuning_chan", "01"}};

  // Data counter
  uint64_t bytes_sent = 5368709120;       // +QGDCNT: <bytes sent>,<bytes received>
  uint64_t bytes_received = 12884901888;  // both above 2^32 by default
  int counter_autosave = 0;               // +QAUGDCNT: seconds between saves, 0 never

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
