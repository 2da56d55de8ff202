// Messages: the stores, the settings of text and PDU mode, what was sent
// and what the network says of it.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace modemsim {

struct MessagingState {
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
    // The message as the module keeps it: its TPDU (an SMS-DELIVER,
    // SMS-SUBMIT or SMS-STATUS-REPORT) behind the service centre prefix, in
    // hexadecimal, as it arrived or was written; the fields above then say
    // what it holds (a part's text, a report's recipient). Empty for a
    // message given as text, which the module carries as an SMS-DELIVER
    // from its sender (or an SMS-SUBMIT to its destination) made of them.
    std::string pdu = {};
  };
  struct SentMessage {
    std::string destination;
    std::string text;  // as the module took it, without the Ctrl-Z
    int reference;     // the +CMGS <mr> it was answered with
    // Sent in PDU mode: the part of a concatenated message it is (its
    // reference, its place and the number of parts; 0 when it stands
    // alone) and its data coding scheme.
    int concatenation = 0;
    int part = 0;
    int parts = 0;
    int dcs = 0;
    // A status report was asked for (TP-SRR): when the service centre took
    // the message ("yy/MM/dd,hh:mm:ss+zz"), and when its report is due.
    bool report_requested = false;
    std::string submitted = {};
    std::optional<std::chrono::steady_clock::time_point> report_due = std::nullopt;
  };
  bool text_mode = true;  // +CMGF: true 1 (text), false 0 (PDU)
  // +CSDH: true 1, the long header of +CMGL and +CMGR in text mode (the
  // address type, the service centre, the length); false 0 the short one.
  bool text_header_values = false;
  // +CSMP: the SMS-SUBMIT parameters of text mode, <fo>,<vp>,<pid>,<dcs>:
  // a relative validity period of a day, the default alphabet.
  std::array<int, 4> text_parameters = {17, 167, 0, 0};
  // +CSCS: "IRA", "GSM", "UCS2" or "8859-1", the set the texts of commands
  // and answers travel in (IRA passes them as they are).
  std::string character_set = "IRA";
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
      {2, "REC UNREAD", "+5521912345678", "24/01/05,10:05:00-12", "Reuniao adiada para as 15h"},
  };
  std::vector<SentMessage> sent;  // texts handed to the network by +CMGS, oldest first
  int sms_answer_delay_ms = 0;    // from a text's Ctrl-Z to the network's answer
  // +CSMS: the message service, 0 (phase 2) or 1 (phase 2+: each +CMT and
  // +CDS waits for the host's +CNMA, for acknowledgement_timeout_ms at most).
  int message_service = 0;
  int acknowledgement_timeout_ms = 30000;
  // The network's status reports: this long after a message that asked for
  // one was taken, with this outcome ("delivered", "pending", "failed", or
  // "none": only the control command "report" gives them).
  int status_report_delay_ms = 1000;
  std::string status_report_outcome = "delivered";
  int next_concatenation_reference = 1;  // of the next long message that arrives
};

}  // namespace modemsim
