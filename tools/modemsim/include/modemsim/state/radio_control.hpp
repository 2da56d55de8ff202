// Radio control and network selection.
#pragma once

#include <string>
#include <vector>

namespace modemsim {

struct RadioControlState {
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
};

}  // namespace modemsim
