// Messages and USSD.
#pragma once

#include <array>
#include <map>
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

  // USSD (3GPP TS 27.007 +CUSD) and the port of unsolicited results. The
  // network's answer to a request is a "+CUSD: " line some time after the
  // request's OK, on the port that unsolicited results are routed to.
  struct UssdService {
    std::string answer;
    std::map<std::string, std::string> options;  // a menu: choice -> answer
  };
  // +QURCCFG "urcport": "usbat", the AT port the host uses, as the module
  // comes out of the box, or "uart1", its UART.
  std::string urc_port = "usbat";
  std::map<std::string, UssdService> ussd_services = {
      {"*222#", {"Saldo: R$ 10,00. Validade: 30/06/2024", {}}},
      {"*144#",
       {"1 Recarga\n2 Pacotes",
        {{"1", "Informe o valor da recarga"}, {"2", "Pacote 1 GB por R$ 5,00"}}}},
  };
  std::string ussd_open_menu;        // the service whose menu waits for a choice, or ""
  int ussd_answer_delay_ms = 2000;   // from the request's OK to the network's answer
  bool ussd_network_answers = true;  // false: requests are taken but never answered
};

}  // namespace modemsim
