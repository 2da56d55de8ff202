// Radio information: the serving-cell report, signal quality, registration
// and its unsolicited reports, packet attach and PDP context activation,
// network information, temperatures and the ADC.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/support.hpp"

namespace modemsim::detail {
namespace {

// Answers AT queries about the simulated radio from fields of the shared Model, and lets control
// commands change those fields. Handlers listed in kCommands take a Request and return a Reply;
// kState exposes the fields under text names, and the "signal" and "cell" controls write through
// those names, so the next query shows the new values. One function, registration_state(), decides
// the state for queries, attach status and unsolicited reports alike. For the unsolicited reports,
// observe() has to run before the model changes and changes() after it, with the earlier snapshot.
std::string hex(unsigned value) {
  char text[16];
  // Upper case, with no "0x" and no leading zeros: 1458 becomes "5B2". A 32-bit value needs at
  // most eight digits and the terminator, well within the buffer.
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Puts a comma before each value, the first included, so the result can follow a quoted field
// directly: {"724", "05"} gives ",724,05". An empty value still keeps its position between commas.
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

// +CME ERROR of 3GPP TS 27.007: no network service.
constexpr int kNoNetwork = 30;

// Tests for a current cell, not for registration: a module with limited service passes, whatever
// `registered` says. Both parts are needed, since the technology can stay set while the cell state
// is "SEARCH".
bool in_service(const Model &m) {
  return m.technology != Technology::none && m.cell_state != "SEARCH";
}

// ------------------------------------------------------- serving cell --

std::string lte_report(const LteCell &c) {
  // The values are positional, so their order is part of the report format. Only the cell identity
  // and the tracking area are hexadecimal. The mnc is text, which keeps a leading zero such as
  // "05".
  return ",\"LTE\",\"" + c.duplex + "\"" +
         fields({n(c.mcc), c.mnc, hex(c.cell_id), n(c.pcid), n(c.earfcn), n(c.band),
                 n(c.ul_bandwidth), n(c.dl_bandwidth), hex(c.tac), n(c.rsrp), n(c.rsrq), n(c.rssi),
                 n(c.sinr), n(c.srxlev)});
}

// Here the location area and the cell identity are the hexadecimal values; the other numbers are
// decimal. A reader finds each value by its position, so a new one can't be put in the middle.
std::string wcdma_report(const WcdmaCell &c) {
  return ",\"WCDMA\"" + fields({n(c.mcc), c.mnc, hex(c.lac), hex(c.cell_id), n(c.uarfcn), n(c.psc),
                                n(c.rac), n(c.rscp), n(c.ecio), n(c.phych), n(c.sf), n(c.slot),
                                n(c.speech_code), n(c.com_mod)});
}

// Twenty-three values follow the technology, again with only the area and the cell in hexadecimal.
// The last four come in pairs, "sub" and "full", first the levels and then the qualities.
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
      // With no technology but a state other than "SEARCH", the report ends after the state.
      case Technology::none:
        break;
    }
  }
  return line_ok(text);
}

// ------------------------------------------------ signal, registration --

Reply signal_quality(Request &r) {
  const Model &m = r.model;
  // 99 stands for "not known" in both positions. The stored values are left alone and show again
  // once there is a cell.
  if (!in_service(m)) return line_ok("+CSQ: 99,99");
  return line_ok("+CSQ: " + n(m.signal_index) + "," + n(m.bit_error_rate));
}

// The limits 31 and 7 are repeated in the quality_key entries of kState; change them together.
Reply signal_ranges(Request &) {
  return line_ok("+CSQ: (0-31,99),(0-7,99)");
}

// The area and cell of the current cell, and its access technology, for
// the registration reports of mode 2 (3GPP TS 27.007 +CREG, +CGREG).
std::string location(const Model &m) {
  switch (m.technology) {
    case Technology::lte:
      // The last value is the access technology of the standard: 7 for LTE, 2 for UTRAN and 0 for
      // GSM. With area 0x5B2 and cell 0x1A the text is ,"5B2","1A",7 with its leading comma.
      return ",\"" + hex(m.lte.tac) + "\",\"" + hex(m.lte.cell_id) + "\",7";
    case Technology::wcdma:
      return ",\"" + hex(m.wcdma.lac) + "\",\"" + hex(m.wcdma.cell_id) + "\",2";
    case Technology::gsm:
      return ",\"" + hex(m.gsm.lac) + "\",\"" + hex(m.gsm.cell_id) + "\",0";
    case Technology::none:
      break;
  }
  // An empty text lets callers append the result without a test, and the report then ends after
  // the state.
  return "";
}

// The three registrations the module reports: circuit-switched (+CREG),
// packet-switched (+CGREG) and EPS (+CEREG, on LTE).
enum Domain { kCircuit, kPacket, kEps };

// Ties a report's prefix to the Model field that holds its mode. The member pointer lets one query
// function and one set function serve all three domains.
struct DomainReport {
  const char *prefix;
  int RadioState::*mode;
};
// Indexed by Domain, so the rows must stay in the order of the enumerators.
constexpr DomainReport kReports[] = {
    {"+CREG: ", &Model::registration_report},
    {"+CGREG: ", &Model::data_registration_report},
    {"+CEREG: ", &Model::eps_registration_report},
};

// Not registered: searching while the radio is on and selects a network
// by itself, else idle.
int unregistered(const Model &m) {
  // The same two conditions decide `registered` in update_registration(). After AT+CFUN=4 or
  // AT+COPS=2 the result is therefore 0; 2 appears when `registered` is false although both
  // conditions hold.
  return m.functionality == 1 && m.selection_mode != 2 ? 2 : 0;
}

// The order of the tests sets which reason wins. Registered on WCDMA and attached, with
// registration 1 and data_registration 5, the module reports 1 for +CREG, 5 for +CGREG and 0 for
// +CEREG.
int registration_state(const Model &m, Domain domain) {
  // Circuit-switched registration doesn't depend on the packet attach, so this comes before that
  // test.
  if (domain == kCircuit) return m.registered ? m.registration : unregistered(m);
  // A detached module gives 0 for both packet domains, even where +CREG would show 2 for
  // searching.
  if (!m.packet_attached) return 0;
  if (!m.registered) return unregistered(m);
  // Only LTE has an EPS registration; on another technology the stored data state belongs to
  // +CGREG alone.
  if (domain == kEps && m.technology != Technology::lte) return 0;
  return m.data_registration;
}

// 1 is registered at home and 5 registered while roaming. The other states carry no area or cell
// in the reports, and don't count as attached for AT+CGATT?.
bool is_registered(int state) {
  return state == 1 || state == 5;
}

// The area and cell that a report of mode 2 adds: all of location() for
// +CREG and +CGREG, the tracking area of LTE for +CEREG.
std::string registration_location(const Model &m, Domain domain) {
  // Keeps the area of a WCDMA or GSM cell out of +CEREG.
  if (domain == kEps && m.technology != Technology::lte) return "";
  return location(m);
}

// +CREG: <n>,<stat>[,"<lac>","<ci>",<AcT>]
Reply registration_query(const Model &m, Domain domain) {
  // The index and the member access bind before ".*", so this picks the row's member pointer first
  // and then applies it to the model.
  const int mode = m.*kReports[domain].mode;
  const int state = registration_state(m, domain);
  std::string text = kReports[domain].prefix + n(mode) + "," + n(state);
  // In mode 2 with state 1 on LTE the line reads +CREG: 2,1,"5B2","1A",7; in mode 1 it stops at
  // +CREG: 1,1.
  if (mode == 2 && is_registered(state)) text += registration_location(m, domain);
  return line_ok(text);
}

// AT+CREG=[<n>]: 0 no reports, 1 the state, 2 the state with the area and
// cell.
Reply registration_mode(Model &m, Domain domain, std::string_view args) {
  // An absent argument means 0, so a bare "AT+CREG=" turns the reports off.
  const std::optional<int> mode = args.empty() ? 0 : parse_int(trim(args));
  // A value outside 0 to 2, or one that isn't a number, leaves the old mode in force.
  if (!mode || *mode < 0 || *mode > 2) return error();
  m.*kReports[domain].mode = *mode;
  return ok();
}

// This and the next five functions only fix the domain, because a command table entry names a
// handler that takes nothing but the Request.
Reply registration(Request &r) {
  return registration_query(r.model, kCircuit);
}
Reply data_registration(Request &r) {
  return registration_query(r.model, kPacket);
}
Reply eps_registration(Request &r) {
  return registration_query(r.model, kEps);
}
Reply registration_set(Request &r) {
  return registration_mode(r.model, kCircuit, r.args);
}
Reply data_registration_set(Request &r) {
  return registration_mode(r.model, kPacket, r.args);
}
Reply eps_registration_set(Request &r) {
  return registration_mode(r.model, kEps, r.args);
}
// Serves three table entries by cutting the name out of the command: "AT+CREG=?" has nine
// characters, so five are taken from position 2, giving "+CREG". The exact matches guarantee that
// the command is long enough for the subtraction.
Reply registration_modes(Request &r) {
  // The name of the command asked about, without "AT" and "=?".
  const std::string name = r.command.substr(2, r.command.size() - 4);
  return line_ok(name + ": (0-2)");
}

// ------------------------------------------------------- packet attach --

Reply attach_query(Request &r) {
  // Derived from the packet registration, not from packet_attached alone: an attached module that
  // loses the network answers 0 while the flag stays set.
  return line_ok(std::string("+CGATT: ") +
                 (is_registered(registration_state(r.model, kPacket)) ? "1" : "0"));
}

// AT+CGATT=1 attaches to the packet domain, which needs the network;
// AT+CGATT=0 detaches, and every PDP context goes down with it.
Reply attach_set(Request &r) {
  Model &m = r.model;
  const std::optional<int> attach = parse_int(trim(r.args));
  if (!attach || *attach < 0 || *attach > 1) return error();
  if (*attach == 1) {
    // A refused attach leaves the flag as it was.
    if (!m.registered) return cme(kNoNetwork);
    // Attaching doesn't bring back contexts that an earlier detach took down.
    m.packet_attached = true;
    return ok();
  }
  m.packet_attached = false;
  // Activation is held in two places, this list and m.contexts. Both have to be cleared, or
  // AT+CGACT? would disagree with the contexts themselves.
  for (PdpActivation &context : m.pdp_activations)
    context.active = false;
  for (auto &[cid, context] : m.contexts)
    context.active = false;
  return ok();
}

Reply attach_states(Request &) {
  return line_ok("+CGATT: (0,1)");
}

// Reads the pdp_activations list, not m.contexts. An empty list gives the final OK with no line
// before it.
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
  // This also covers a missing technology, so the `none` case of the switch below is there only to
  // complete the enumeration.
  if (!in_service(m)) return line_ok("+QNWINFO: No Service");
  // A text set through the network_access key overrides the name derived below; left empty, it
  // follows the technology. It is a copy, so filling it in doesn't alter the model.
  std::string access = m.network_access;
  std::string network, band;
  int channel = 0;
  switch (m.technology) {
    case Technology::lte:
      if (access.empty()) access = m.lte.duplex + " LTE";
      // Code and network join as text: 724 and "05" give "72405".
      network = n(m.lte.mcc) + m.lte.mnc;
      // LTE builds its band name from the number, while WCDMA and GSM use a stored band_name that
      // is independent of any band number.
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

// AT+CBC: +CBC: <bcs>,<bcl>,<voltage>
Reply battery(Request &r) {
  const Model &m = r.model;
  return line_ok("+CBC: " + n(m.battery_status) + "," + n(m.battery_charge) + "," +
                 n(m.battery_voltage_mv));
}

// AT+QADC=1: <status> 1 (read) and the converter's value.
Reply supply_adc(Request &r) {
  return line_ok("+QADC: 1," + n(r.model.supply_adc));
}

// "AT+CREG=?" also begins with the prefix "AT+CREG=", so each "=?" form stands ahead of its prefix
// entry. Keep that order when adding a command.
const Command kCommands[] = {
    {"AT+QENG=\"servingcell\"", Match::exact, serving_cell},
    {"AT+CSQ", Match::exact, signal_quality},
    {"AT+CSQ=?", Match::exact, signal_ranges},
    {"AT+CREG?", Match::exact, registration},
    {"AT+CREG=?", Match::exact, registration_modes},
    {"AT+CREG=", Match::prefix, registration_set},
    {"AT+CGREG?", Match::exact, data_registration},
    {"AT+CGREG=?", Match::exact, registration_modes},
    {"AT+CGREG=", Match::prefix, data_registration_set},
    {"AT+CEREG?", Match::exact, eps_registration},
    {"AT+CEREG=?", Match::exact, registration_modes},
    {"AT+CEREG=", Match::prefix, eps_registration_set},
    {"AT+CGATT?", Match::exact, attach_query},
    {"AT+CGATT=?", Match::exact, attach_states},
    {"AT+CGATT=", Match::prefix, attach_set},
    {"AT+CGACT?", Match::exact, pdp_activations},
    {"AT+QNWINFO", Match::exact, network_information},
    {"AT+QTEMP", Match::exact, temperatures},
    {"AT+QADC=1", Match::exact, supply_adc},
    {"AT+CBC", Match::exact, battery},
};

// ------------------------------------------------------------ state keys --

// +CSQ values: 0 to `top`, or 99 (not known).
template <auto Field, int Top>
constexpr StateKey quality_key(std::string_view name) {
  // Field and Top are template arguments, so both lambdas can use them without capturing anything.
  return {name, "<number>",
          [](Model &m, Interpreter &, std::string_view v) {
            const std::optional<int> value = parse_int(trim(v));
            // 99 is let through although it lies above Top: for Top 7, the values 7 and 99 pass
            // while 8 and 98 are refused.
            if (!value || ((*value < 0 || *value > Top) && *value != 99)) {
              return "expected a number from 0 to " + std::to_string(Top) + ", or 99";
            }
            m.*Field = *value;
            // An empty text means success; set_keys() takes anything else as the reason for a
            // refusal.
            return std::string();
          },
          [](const Model &m, const Interpreter &) { return n(m.*Field); }};
}

// The names are also built or listed elsewhere: cell() puts "lte_", "wcdma_" or "gsm_" before a
// field name, and signal_key() spells out its targets. Renaming a key here breaks those commands
// without a compile error.
const StateKey kState[] = {
    number_key<&Model::battery_status, 0, 3>("battery_status"),
    number_key<&Model::battery_charge, 0, 100>("battery_charge"),
    number_key<&Model::battery_voltage_mv, 0, 5000>("battery_voltage_mv"),
    quality_key<&Model::signal_index, 31>("signal_index"),
    quality_key<&Model::bit_error_rate, 7>("bit_error_rate"),
    number_key<&Model::registration, 0, 5>("registration"),
    number_key<&Model::data_registration, 0, 5>("data_registration"),
    number_key<&Model::registration_report, 0, 2>("registration_report"),
    number_key<&Model::data_registration_report, 0, 2>("data_registration_report"),
    number_key<&Model::eps_registration_report, 0, 2>("eps_registration_report"),
    switch_key<&Model::packet_attached>("packet_attached"),
    text_key<&Model::network_access>("network_access"),
    field_key<&Model::lte, &LteCell::duplex>("lte_duplex"),
    field_key<&Model::lte, &LteCell::mcc>("lte_mcc"),
    field_key<&Model::lte, &LteCell::mnc>("lte_mnc"),
    field_key<&Model::lte, &LteCell::cell_id>("lte_cell_id"),
    field_key<&Model::lte, &LteCell::pcid>("lte_pcid"),
    field_key<&Model::lte, &LteCell::earfcn>("lte_earfcn"),
    field_key<&Model::lte, &LteCell::band>("lte_band"),
    field_key<&Model::lte, &LteCell::ul_bandwidth>("lte_ul_bandwidth"),
    field_key<&Model::lte, &LteCell::dl_bandwidth>("lte_dl_bandwidth"),
    field_key<&Model::lte, &LteCell::tac>("lte_tac"),
    field_key<&Model::lte, &LteCell::rsrp>("lte_rsrp"),
    field_key<&Model::lte, &LteCell::rsrq>("lte_rsrq"),
    field_key<&Model::lte, &LteCell::rssi>("lte_rssi"),
    field_key<&Model::lte, &LteCell::sinr>("lte_sinr"),
    field_key<&Model::lte, &LteCell::srxlev>("lte_srxlev"),
    field_key<&Model::wcdma, &WcdmaCell::mcc>("wcdma_mcc"),
    field_key<&Model::wcdma, &WcdmaCell::mnc>("wcdma_mnc"),
    field_key<&Model::wcdma, &WcdmaCell::lac>("wcdma_lac"),
    field_key<&Model::wcdma, &WcdmaCell::cell_id>("wcdma_cell_id"),
    field_key<&Model::wcdma, &WcdmaCell::uarfcn>("wcdma_uarfcn"),
    field_key<&Model::wcdma, &WcdmaCell::psc>("wcdma_psc"),
    field_key<&Model::wcdma, &WcdmaCell::rac>("wcdma_rac"),
    field_key<&Model::wcdma, &WcdmaCell::rscp>("wcdma_rscp"),
    field_key<&Model::wcdma, &WcdmaCell::ecio>("wcdma_ecio"),
    field_key<&Model::wcdma, &WcdmaCell::phych>("wcdma_phych"),
    field_key<&Model::wcdma, &WcdmaCell::sf>("wcdma_sf"),
    field_key<&Model::wcdma, &WcdmaCell::slot>("wcdma_slot"),
    field_key<&Model::wcdma, &WcdmaCell::speech_code>("wcdma_speech_code"),
    field_key<&Model::wcdma, &WcdmaCell::com_mod>("wcdma_com_mod"),
    field_key<&Model::wcdma, &WcdmaCell::band_name>("wcdma_band_name"),
    field_key<&Model::gsm, &GsmCell::mcc>("gsm_mcc"),
    field_key<&Model::gsm, &GsmCell::mnc>("gsm_mnc"),
    field_key<&Model::gsm, &GsmCell::lac>("gsm_lac"),
    field_key<&Model::gsm, &GsmCell::cell_id>("gsm_cell_id"),
    field_key<&Model::gsm, &GsmCell::bsic>("gsm_bsic"),
    field_key<&Model::gsm, &GsmCell::arfcn>("gsm_arfcn"),
    field_key<&Model::gsm, &GsmCell::band>("gsm_band"),
    field_key<&Model::gsm, &GsmCell::rxlev>("gsm_rxlev"),
    field_key<&Model::gsm, &GsmCell::txp>("gsm_txp"),
    field_key<&Model::gsm, &GsmCell::rla>("gsm_rla"),
    field_key<&Model::gsm, &GsmCell::drx>("gsm_drx"),
    field_key<&Model::gsm, &GsmCell::c1>("gsm_c1"),
    field_key<&Model::gsm, &GsmCell::c2>("gsm_c2"),
    field_key<&Model::gsm, &GsmCell::gprs>("gsm_gprs"),
    field_key<&Model::gsm, &GsmCell::tch>("gsm_tch"),
    field_key<&Model::gsm, &GsmCell::ts>("gsm_ts"),
    field_key<&Model::gsm, &GsmCell::ta>("gsm_ta"),
    field_key<&Model::gsm, &GsmCell::maio>("gsm_maio"),
    field_key<&Model::gsm, &GsmCell::hsn>("gsm_hsn"),
    field_key<&Model::gsm, &GsmCell::rxlev_sub>("gsm_rxlev_sub"),
    field_key<&Model::gsm, &GsmCell::rxlev_full>("gsm_rxlev_full"),
    field_key<&Model::gsm, &GsmCell::rxqual_sub>("gsm_rxqual_sub"),
    field_key<&Model::gsm, &GsmCell::rxqual_full>("gsm_rxqual_full"),
    field_key<&Model::gsm, &GsmCell::band_name>("gsm_band_name"),
};

// ------------------------------------------------------ control commands --

// Sets the state keys that `named` gives for the KEY=VALUE pairs, all or
// none of them.
template <typename Named>
std::string set_keys(ControlRequest &r, std::string_view pairs, Named named) {
  std::string error;
  const auto values = key_values(pairs, error);
  if (!values) return error;
  // An empty list is refused, so a bare "signal" gets a message instead of passing as a change.
  if (values->empty()) return "nothing to change";
  // The setters work on a copy, which replaces the model only after the last pair has passed. In
  // "csq=12 ber=50" the second value is refused, and the first is dropped with the copy.
  Model changed = r.model;
  for (const auto &[key, value] : *values) {
    const StateKey *entry = find_state_key(named(key));
    // The message quotes the key as the user typed it, not the state key it was mapped to.
    if (entry == nullptr) return "unknown field '" + key + "'";
    if (std::string why = entry->set(changed, r.interp, value); !why.empty()) {
      return key + ": " + why;
    }
  }
  r.model = std::move(changed);
  return "";
}

// "signal csq=12 rsrp=-110 ...": the signal changes. The +CSQ values and
// the levels of each technology's report.
std::string signal_key(std::string_view key) {
  // Short names are bound to one technology whatever the current cell is: "rssi" changes the LTE
  // level even while the module is on GSM.
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"csq", "signal_index"},  {"ber", "bit_error_rate"}, {"rsrp", "lte_rsrp"},
      {"rsrq", "lte_rsrq"},     {"rssi", "lte_rssi"},      {"sinr", "lte_sinr"},
      {"srxlev", "lte_srxlev"}, {"rscp", "wcdma_rscp"},    {"ecio", "wcdma_ecio"},
      {"rxlev", "gsm_rxlev"},
  };
  for (const auto &[name, state] : kNames) {
    if (key == name) return std::string(state);
  }
  // No state key of this table has an empty name, so an unknown word ends as "unknown field" in
  // set_keys().
  return "";
}

std::string signal(ControlRequest &r) {
  return set_keys(r, r.args, signal_key);
}

// "cell lte earfcn=1300 pcid=301 tac=5B2": the module camps on another cell
// (of that technology, with the fields given changed), "cell none" on none.
std::string cell(ControlRequest &r) {
  const std::string_view args = trim(r.args);
  // Without a space find() gives npos, and substr() then takes the whole text, so "cell gsm" works
  // with no fields.
  const std::string_view technology = args.substr(0, args.find(' '));
  static constexpr std::pair<std::string_view, Technology> kTechnologies[] = {
      {"lte", Technology::lte},
      {"wcdma", Technology::wcdma},
      {"gsm", Technology::gsm},
      {"none", Technology::none}};
  for (const auto &[name, which] : kTechnologies) {
    if (technology != name) continue;
    const std::string_view pairs = trim(args.substr(technology.size()));
    // With no pairs only the technology changes, and the cell keeps the values last stored for it.
    if (!pairs.empty()) {
      if (which == Technology::none) return "no cell has no fields";
      const std::string prefix = std::string(name) + "_";
      // Holds `prefix` by reference, which is enough because set_keys() calls it only before
      // returning. "tac" becomes "lte_tac", but "state" maps to cell_state, which the technologies
      // share.
      const auto named = [&prefix](std::string_view key) {
        return key == "state" ? std::string("cell_state") : prefix + std::string(key);
      };
      if (std::string error = set_keys(r, pairs, named); !error.empty()) return error;
    }
    // Set only after the fields were accepted, so a refused field leaves the module on its old
    // cell.
    r.model.technology = which;
    return "";
  }
  // Reached for an unknown technology and for no argument at all.
  return "usage: cell lte|wcdma|gsm|none [FIELD=VALUE]...";
}

// The help text repeats the names in signal_key(), so a new signal name belongs in both.
const ControlCommand kControls[] = {
    {"signal", "signal KEY=VALUE...", signal,
     "the signal changes: csq, ber, rsrp, rsrq, rssi, sinr, srxlev, rscp, ecio, rxlev"},
    {"cell", "cell TECH [FIELD=VALUE]...", cell,
     "the module camps on another cell: lte, wcdma, gsm or none, and its fields"},
};

}  // namespace

// The tables are local to this source file; this function hands them out.
Family radio_family() {
  return {"radio", kCommands, kState, kControls};
}

// Records state and location for each domain whatever its report mode, so changes() has a basis
// for comparison even if the mode was switched on in between.
Observed observe(const Model &m) {
  Observed seen;
  for (const Domain domain : {kCircuit, kPacket, kEps}) {
    seen.registrations[domain] = {registration_state(m, domain), registration_location(m, domain)};
  }
  return seen;
}

// +CREG: <stat>[,"<lac>","<ci>",<AcT>] for each domain whose report mode
// asks for the change.
Reply changes(const Observed &before, const Model &m) {
  Reply reply;
  if (!urcs_here(m)) return reply;
  const Observed now = observe(m);
  for (const Domain domain : {kCircuit, kPacket, kEps}) {
    // The mode comes from the model as it is now, so a command that turns reports off also
    // silences its own change.
    const int mode = m.*kReports[domain].mode;
    const auto &[state, where] = now.registrations[domain];
    const auto &[state_before, where_before] = before.registrations[domain];
    // A new area, cell or technology counts only while registered, since otherwise the report
    // would carry no location.
    const bool moved = is_registered(state) && where != where_before;
    // Mode 1 reports a new state only; mode 2 also reports a move. Going from area 5B1 to 5B2 with
    // state 1 throughout gives a line in mode 2 and nothing in mode 1.
    if (mode == 0 || (state == state_before && !(mode == 2 && moved))) continue;
    // Unlike the answer to a query, the unsolicited line leaves out the mode: "+CREG: 1", not
    // "+CREG: 1,1".
    std::string text = kReports[domain].prefix + n(state);
    if (mode == 2 && is_registered(state)) text += where;
    reply.line(text);
  }
  return reply;
}

}  // namespace modemsim::detail
