// What the radio reports: serving cells, signal, registration, health.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace modemsim {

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

struct RadioState {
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
  int registration_report = 0;       // +CREG <n>: 2 adds the area and cell
  int registration = 1;              // +CREG <stat>: 1 home, 5 roaming, ...
  int data_registration_report = 0;  // +CGREG <n>
  int data_registration = 1;         // +CGREG <stat>
  int eps_registration_report = 0;   // +CEREG <n>
  bool packet_attached = true;       // +CGATT: false once the host detached
  std::string network_access;        // +QNWINFO <AcT>; empty: from the technology
  // +CBC: <bcs> 0 powered by the battery (1 connected, not powered by it,
  // 2 no battery), its charge in percent and its voltage in millivolts.
  int battery_status = 0;
  int battery_charge = 80;
  int battery_voltage_mv = 3900;
  int supply_adc = 500;                            // +QADC=1 reading, 7.34 mV per step
  std::array<int, 3> temperatures = {36, 35, 37};  // +QTEMP, in the module's order
  // +CGACT?: the PDP contexts in listing order.
  std::vector<PdpActivation> pdp_activations = {{1, true}, {2, false}};
};

}  // namespace modemsim
