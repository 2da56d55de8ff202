// The module's identity and the network it uses.
#include <string>
#include <string_view>
#include <vector>

#include "model/support.hpp"
#include "sms/charset.hpp"

namespace modemsim::detail {
namespace {

Reply imei(Request &r) {
  return line_ok(r.model.imei);
}

Reply serial_number(Request &r) {
  return line_ok("+EGMR: " + r.model.serial_number);
}

// The IMSI is on the card, behind its PIN.
Reply imsi(Request &r) {
  if (auto failure = sim_not_ready(r.model)) return *failure;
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

// 3GPP TS 27.007 and V.250 identification: the information text alone,
// without a response prefix.
Reply manufacturer(Request &r) {
  return line_ok(r.model.manufacturer);
}

Reply model_name(Request &r) {
  return line_ok(r.model.model_name);
}

Reply revision(Request &r) {
  return line_ok(r.model.revision);
}

// V.250 capabilities: a GSM/UMTS/LTE module with data compression and error
// control commands.
Reply capabilities(Request &) {
  return line_ok("+GCAP: +CGSM,+DS,+ES");
}

// The own number is on the card, behind its PIN; like every text of an
// answer it travels in the host's character set.
Reply own_number(Request &r) {
  if (auto failure = sim_not_ready(r.model)) return *failure;
  Reply reply;
  if (!r.model.own_number.empty()) {
    reply.line("+CNUM: \"\",\"" + sms::to_set(r.model.own_number, r.model.character_set) + "\"," +
               (r.model.own_number.starts_with('+') ? "145" : "129"));
  }
  return reply.ok();
}

// -------------------------------------------------------------- network --

// The serving network's code, "72405", from the cell of the technology in
// use.
std::string network_code(const Model &m) {
  switch (m.technology) {
    case Technology::wcdma:
      return std::to_string(m.wcdma.mcc) + m.wcdma.mnc;
    case Technology::gsm:
      return std::to_string(m.gsm.mcc) + m.gsm.mnc;
    case Technology::lte:
    case Technology::none:
      break;
  }
  return std::to_string(m.lte.mcc) + m.lte.mnc;
}

// +COPS: <mode>,<format>,"<oper>",<AcT>, the operator in the format that
// AT+COPS=3,<format> chose: its name (the model has one name for the long
// and the short form) or its numeric code.
Reply operator_query(Request &r) {
  const Model &m = r.model;
  const std::string mode = std::to_string(m.selection_mode);
  if (!m.registered) return line_ok("+COPS: " + mode);
  const std::string name =
      m.operator_format == 2 ? network_code(m) : sms::to_set(m.operator_name, m.character_set);
  return line_ok("+COPS: " + mode + "," + std::to_string(m.operator_format) + ",\"" + name + "\"," +
                 std::to_string(m.access_technology));
}

const Command kCommands[] = {
    {"AT+GSN", Match::exact, imei},          {"AT+EGMR=0,5", Match::exact, serial_number},
    {"AT+CIMI", Match::exact, imsi},         {"AT+QCCID", Match::exact, iccid},
    {"ATI", Match::exact, identification},   {"ATI0", Match::exact, identification},
    {"AT+CGMI", Match::exact, manufacturer}, {"AT+CGMM", Match::exact, model_name},
    {"AT+CGMR", Match::exact, revision},     {"AT+CGSN", Match::exact, imei},
    {"AT+GMI", Match::exact, manufacturer},  {"AT+GMM", Match::exact, model_name},
    {"AT+GMR", Match::exact, revision},      {"AT+GCAP", Match::exact, capabilities},
    {"AT+CNUM", Match::exact, own_number},   {"AT+COPS?", Match::exact, operator_query},
};

// ------------------------------------------------------------ state keys --

constexpr std::string_view kTechnologies[] = {"none", "gsm", "wcdma", "lte"};

std::string set_technology(Model &m, Interpreter &, std::string_view value) {
  for (std::size_t i = 0; i < std::size(kTechnologies); ++i) {
    if (trim(value) == kTechnologies[i]) {
      m.technology = static_cast<Technology>(i);
      return "";
    }
  }
  return "expected lte, wcdma, gsm or none";
}

std::string show_technology(const Model &m, const Interpreter &) {
  return std::string(kTechnologies[static_cast<std::size_t>(m.technology)]);
}

const StateKey kState[] = {
    text_key<&Model::imei>("imei"),
    text_key<&Model::serial_number>("serial_number"),
    text_key<&Model::imsi>("imsi"),
    text_key<&Model::iccid>("iccid"),
    text_key<&Model::manufacturer>("manufacturer"),
    text_key<&Model::model_name>("model_name"),
    text_key<&Model::revision>("revision"),
    text_key<&Model::own_number>("own_number"),
    switch_key<&Model::registered>("registered"),
    text_key<&Model::operator_name>("operator_name"),
    number_key<&Model::access_technology, 0, 13>("access_technology"),
    {"technology", "lte|wcdma|gsm|none", set_technology, show_technology},
    word_key<&Model::cell_state, "SEARCH|LIMSRV|NOCONN|CONNECT">("cell_state"),
    number_key<&Model::functionality, 0, 4>("functionality"),
};

// ------------------------------------------------------ control commands --

// "network off": the module loses the network and searches; "network on":
// it is registered again and camps on its cell.
std::string network(ControlRequest &r) {
  const std::string_view word = trim(r.args);
  if (word != "on" && word != "off") return "expected on or off";
  r.model.registered = word == "on";
  r.model.cell_state = r.model.registered ? "NOCONN" : "SEARCH";
  return "";
}

const ControlCommand kControls[] = {
    {"network", "network on|off", network, "the module loses the network, or finds it again"},
};

}  // namespace

Family identity_family() {
  return {"identity", kCommands, kState, kControls};
}

}  // namespace modemsim::detail
