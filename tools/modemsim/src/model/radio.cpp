// Radio information: the serving-cell report, signal quality, registration,
// PDP context activation, network information, temperatures and the ADC.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::string fields(std::initializer_list<std::string> values) {
  std::string text;
  for (const std::string &value : values) {
    text += ',';
    text += value;
  }
  return text;
}

std::string n(int value) {
  return std::to_string(value);
}

bool in_service(const Model &m) {
  return m.technology != Technology::none && m.cell_state != "SEARCH";
}

// ------------------------------------------------------- serving cell --

std::string lte_report(const LteCell &c) {
  return ",\"LTE\",\"" + c.duplex + "\"" +
         fields({n(c.mcc), c.mnc, hex(c.cell_id), n(c.pcid), n(c.earfcn), n(c.band),
                 n(c.ul_bandwidth), n(c.dl_bandwidth), hex(c.tac), n(c.rsrp), n(c.rsrq), n(c.rssi),
                 n(c.sinr), n(c.srxlev)});
}

std::string wcdma_report(const WcdmaCell &c) {
  return ",\"WCDMA\"" + fields({n(c.mcc), c.mnc, hex(c.lac), hex(c.cell_id), n(c.uarfcn), n(c.psc),
                                n(c.rac), n(c.rscp), n(c.ecio), n(c.phych), n(c.sf), n(c.slot),
                                n(c.speech_code), n(c.com_mod)});
}

std::string gsm_report(const GsmCell &c) {
  return ",\"GSM\"" +
         fields({n(c.mcc),        c.mnc,           hex(c.lac),      hex(c.cell_id), n(c.bsic),
                 n(c.arfcn),      n(c.band),       n(c.rxlev),      n(c.txp),       n(c.rla),
                 n(c.drx),        n(c.c1),         n(c.c2),         n(c.gprs),      n(c.tch),
                 n(c.ts),         n(c.ta),         n(c.maio),       n(c.hsn),       n(c.rxlev_sub),
                 n(c.rxlev_full), n(c.rxqual_sub), n(c.rxqual_full)});
}

// While searching the module has no cell to describe; with limited service
// it is camped on one and reports it in full.
Reply serving_cell(Request &r) {
  const Model &m = r.model;
  std::string text = "+QENG: \"servingcell\",\"" + m.cell_state + "\"";
  if (m.cell_state != "SEARCH") {
    switch (m.technology) {
      case Technology::lte:
        text += lte_report(m.lte);
        break;
      case Technology::wcdma:
        text += wcdma_report(m.wcdma);
        break;
      case Technology::gsm:
        text += gsm_report(m.gsm);
        break;
      case Technology::none:
        break;
    }
  }
  return line_ok(text);
}

// ------------------------------------------------ signal, registration --

Reply signal_quality(Request &r) {
  const Model &m = r.model;
  if (!in_service(m)) return line_ok("+CSQ: 99,99");
  return line_ok("+CSQ: " + n(m.signal_index) + "," + n(m.bit_error_rate));
}

// The area and cell of the current cell, and its access technology, for
// the registration reports of mode 2 (3GPP TS 27.007 +CREG, +CGREG).
std::string location(const Model &m) {
  switch (m.technology) {
    case Technology::lte:
      return ",\"" + hex(m.lte.tac) + "\",\"" + hex(m.lte.cell_id) + "\",7";
    case Technology::wcdma:
      return ",\"" + hex(m.wcdma.lac) + "\",\"" + hex(m.wcdma.cell_id) + "\",2";
    case Technology::gsm:
      return ",\"" + hex(m.gsm.lac) + "\",\"" + hex(m.gsm.cell_id) + "\",0";
    case Technology::none:
      break;
  }
  return "";
}

Reply registration_report(const Model &m, const char *prefix, int mode, int state) {
  std::string text = std::string(prefix) + n(mode) + "," + n(state);
  if (mode == 2 && (state == 1 || state == 5)) text += location(m);
  return line_ok(text);
}

Reply registration(Request &r) {
  return registration_report(r.model, "+CREG: ", r.model.registration_report, r.model.registration);
}

Reply data_registration(Request &r) {
  return registration_report(r.model, "+CGREG: ", r.model.data_registration_report,
                             r.model.data_registration);
}

Reply pdp_activations(Request &r) {
  Reply reply;
  for (const PdpActivation &context : r.model.pdp_activations) {
    reply.line("+CGACT: " + n(context.cid) + "," + (context.active ? "1" : "0"));
  }
  return reply.ok();
}

// +QNWINFO: <AcT>,<oper>,<band>,<channel>
Reply network_information(Request &r) {
  const Model &m = r.model;
  if (!in_service(m)) return line_ok("+QNWINFO: No Service");
  std::string access = m.network_access;
  std::string network, band;
  int channel = 0;
  switch (m.technology) {
    case Technology::lte:
      if (access.empty()) access = m.lte.duplex + " LTE";
      network = n(m.lte.mcc) + m.lte.mnc;
      band = "LTE BAND " + n(m.lte.band);
      channel = m.lte.earfcn;
      break;
    case Technology::wcdma:
      if (access.empty()) access = "WCDMA";
      network = n(m.wcdma.mcc) + m.wcdma.mnc;
      band = m.wcdma.band_name;
      channel = m.wcdma.uarfcn;
      break;
    case Technology::gsm:
      if (access.empty()) access = "GSM";
      network = n(m.gsm.mcc) + m.gsm.mnc;
      band = m.gsm.band_name;
      channel = m.gsm.arfcn;
      break;
    case Technology::none:
      break;
  }
  return line_ok("+QNWINFO: \"" + access + "\",\"" + network + "\",\"" + band + "\"," + n(channel));
}

// -------------------------------------------------------------- health --

Reply temperatures(Request &r) {
  const auto &t = r.model.temperatures;
  return line_ok("+QTEMP: " + n(t[0]) + "," + n(t[1]) + "," + n(t[2]));
}

// AT+QADC=1: <status> 1 (read) and the converter's value.
Reply supply_adc(Request &r) {
  return line_ok("+QADC: 1," + n(r.model.supply_adc));
}

const Command kCommands[] = {
    {"AT+QENG=\"servingcell\"", Match::exact, serving_cell},
    {"AT+CSQ", Match::exact, signal_quality},
    {"AT+CREG?", Match::exact, registration},
    {"AT+CGREG?", Match::exact, data_registration},
    {"AT+CGACT?", Match::exact, pdp_activations},
    {"AT+QNWINFO", Match::exact, network_information},
    {"AT+QTEMP", Match::exact, temperatures},
    {"AT+QADC=1", Match::exact, supply_adc},
};

}  // namespace

std::span<const Command> radio_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
