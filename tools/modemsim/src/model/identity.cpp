// The module's identity and the network it uses.
#include <string>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

Reply imei(Request &r) {
  return line_ok(r.model.imei);
}

Reply serial_number(Request &r) {
  return line_ok("+EGMR: " + r.model.serial_number);
}

Reply imsi(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  return line_ok(r.model.imsi);
}

Reply iccid(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  return line_ok("+QCCID: " + r.model.iccid);
}

// Information text of several lines: one CR LF before it, one between the
// lines and one after, then the final result code.
Reply identification(Request &r) {
  return Reply()
      .raw("\r\n" + r.model.manufacturer + "\r\n" + r.model.model_name +
           "\r\nRevision: " + r.model.revision + "\r\n")
      .ok();
}

Reply own_number(Request &r) {
  if (!r.model.sim_inserted) return cme(kSimNotInserted);
  Reply reply;
  if (!r.model.own_number.empty()) {
    reply.line("+CNUM: \"\",\"" + r.model.own_number + "\",145");
  }
  return reply.ok();
}

// -------------------------------------------------------------- network --

Reply operator_query(Request &r) {
  if (!r.model.registered) return line_ok("+COPS: 0");
  return line_ok("+COPS: 0,0,\"" + r.model.operator_name + "\"," +
                 std::to_string(r.model.access_technology));
}

Reply functionality(Request &r) {
  return line_ok("+CFUN: " + std::to_string(r.model.functionality));
}

Reply serving_cell(Request &r) {
  const Model &m = r.model;
  std::string text = "+QENG: \"servingcell\",\"" + m.cell_state + "\"";
  // While searching the module has no cell to describe; with limited service
  // it is camped on one and reports it in full.
  if (m.cell_state == "SEARCH") return line_ok(text);
  switch (m.technology) {
    case Technology::lte:
      text += ",\"LTE\",\"FDD\",724,05,1A2B3C4,123,2850,7,5,5,3A1,-95,-10,-65,15,40";
      break;
    case Technology::wcdma:
      text += ",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1,-85,-6,0,1,2,3,4";
      break;
    case Technology::gsm:
      text += ",\"GSM\",724,05,1F4A,2B3C,20,1,0,-70,10,-75,0,40,38,1,5,2,7,0,3,-72,-71,0,0";
      break;
    case Technology::none:
      break;
  }
  return line_ok(text);
}

const Command kCommands[] = {
    {"AT+GSN", Match::exact, imei},
    {"AT+EGMR=0,5", Match::exact, serial_number},
    {"AT+CIMI", Match::exact, imsi},
    {"AT+QCCID", Match::exact, iccid},
    {"ATI", Match::exact, identification},
    {"AT+CNUM", Match::exact, own_number},
    {"AT+COPS?", Match::exact, operator_query},
    {"AT+CFUN?", Match::exact, functionality},
    {"AT+QENG=\"servingcell\"", Match::exact, serving_cell},
};

}  // namespace

std::span<const Command> identity_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
