// USSD sessions and where unsolicited results go.
#pragma once

#include <map>
#include <string>

namespace modemsim {

struct UssdState {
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
