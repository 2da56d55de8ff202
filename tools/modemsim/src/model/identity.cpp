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

const Command kCommands[] = {
    {"AT+GSN", Match::exact, imei},
    {"AT+EGMR=0,5", Match::exact, serial_number},
    {"AT+CIMI", Match::exact, imsi},
    {"AT+QCCID", Match::exact, iccid},
    {"ATI", Match::exact, identification},
    {"AT+CNUM", Match::exact, own_number},
    {"AT+COPS?", Match::exact, operator_query},
    {"AT+CFUN?", Match::exact, functionality},
};

}  // namespace

std::span<const Command> identity_commands() {
  return kCommands;
}

}  // namespace modemsim::detail
