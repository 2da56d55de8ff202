// The standard commands of 3GPP TS 27.007 and 27.005 as an off-the-shelf AT
// client meets them: identification, registration, signal, operators,
// messages and their stores, the test commands; and the card, which
// guards what is on it.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Model;
using modemsim::Technology;

using Case = AnswerCase;

// The alias gives the table below a suite name of its own, to which TEST_P and the instantiation
// both refer. The state, the command and the expected reply stay in the table.
class StandardCommands : public Answers {};

// One body serves the whole table, so a new command is covered by adding a Case and not another
// test.
TEST_P(StandardCommands, AnswerAsAModule) {
  expect_the_answer();
}

// Clears only the registration and leaves the radio on, so +CREG answers 0,2 (searching). With
// radio_off the same command answers 0,0.
const auto off_the_network = [](Model &m) { m.registered = false; };
// A set-up writes the model's fields directly and no AT+CFUN=4 runs, so the loss of the network
// that goes with level 4 has to be written here too.
const auto radio_off = [](Model &m) {
  m.functionality = 4;
  m.registered = false;
};
// The table's cases start in text mode. In PDU mode +CMGL takes its status as a number, so "ALL"
// is refused with 304 while 4 lists everything.
const auto pdu_mode = [](Model &m) { m.text_mode = false; };
// The first stored message, "Chego as 10" from +5511987654321, as an
// SMS-DELIVER through the service centre +5511999990000.
constexpr char kFirstPdu[] =
    "0891551199990900F0040D91551189674523F10000421050010000290B4374F9FC0685E7A0180C";
// Each of +CREG, +CGREG and +CEREG has a report mode of its own. At 2 the read command adds area,
// cell and access technology: 0,1 becomes 2,1,"3A1","1A2B3C4",7.
const auto reports_with_location = [](Model &m) {
  m.registration_report = 2;
  m.data_registration_report = 2;
  m.eps_registration_report = 2;
};

// A case holds its name, a set-up or nullptr for the starting model, the command, and the exact
// reply with its CR LF pairs. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, StandardCommands,
    ::testing::Values(
        // Identification, V.250 and 3GPP.
        Case{"gcap", nullptr, "AT+GCAP", "\r\n+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n"},
        Case{"cgmm", nullptr, "AT+CGMM", "\r\nQV-LTE1\r\n\r\nOK\r\n"},
        Case{"cgsn", nullptr, "AT+CGSN", "\r\n867698041234567\r\n\r\nOK\r\n"},
        Case{"ati0", nullptr, "ATI0",
             "\r\nQuorvel Sim\r\nQV-LTE1\r\nRevision: QVSIM01A01\r\n\r\nOK\r\n"},
        Case{"cgsn_test", nullptr, "AT+CGSN=?", kOk},
        // Functionality.
        Case{"cfun_levels", nullptr, "AT+CFUN=?", "\r\n+CFUN: (0,1,4),(0,1)\r\n\r\nOK\r\n"},
        Case{"cfun_radio_off", radio_off, "AT+CFUN?", "\r\n+CFUN: 4\r\n\r\nOK\r\n"},
        Case{"cfun_level_unknown", nullptr, "AT+CFUN=2", "\r\nERROR\r\n"},
        // Registration: the state follows the network and the radio.
        Case{"creg", nullptr, "AT+CREG?", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
        Case{"creg_with_location", reports_with_location, "AT+CREG?",
             "\r\n+CREG: 2,1,\"3A1\",\"1A2B3C4\",7\r\n\r\nOK\r\n"},
        Case{"creg_searching", off_the_network, "AT+CREG?", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
        Case{"creg_radio_off", radio_off, "AT+CREG?", "\r\n+CREG: 0,0\r\n\r\nOK\r\n"},
        Case{"creg_modes", nullptr, "AT+CREG=?", "\r\n+CREG: (0-2)\r\n\r\nOK\r\n"},
        Case{"creg_mode_unknown", nullptr, "AT+CREG=3", "\r\nERROR\r\n"},
        Case{"cereg_lte", reports_with_location, "AT+CEREG?",
             "\r\n+CEREG: 2,1,\"3A1\",\"1A2B3C4\",7\r\n\r\nOK\r\n"},
        Case{"cereg_on_wcdma",
             [](Model &m) {
               // +CEREG speaks for LTE alone. On WCDMA its state is 0, although the module is
               // still registered for +CGREG, as the next case shows.
               m.technology = Technology::wcdma;
               // With mode 2 the reply could carry a location, so the bare 2,0 proves that area
               // and cell are left out when the state is 0.
               m.eps_registration_report = 2;
             },
             "AT+CEREG?", "\r\n+CEREG: 2,0\r\n\r\nOK\r\n"},
        Case{"cgreg_wcdma_location",
             [](Model &m) {
               // The technology selects the area code as well as the last number: "1F4A" and 2
               // here, against "3A1" and 7 on LTE.
               m.technology = Technology::wcdma;
               // Only the packet domain's mode is raised, so a reply starting with 2 shows that
               // +CGREG reads this field and not the one behind +CREG.
               m.data_registration_report = 2;
             },
             "AT+CGREG?", "\r\n+CGREG: 2,1,\"1F4A\",\"1A2B3C4\",2\r\n\r\nOK\r\n"},
        Case{"cgreg_detached", [](Model &m) { m.packet_attached = false; }, "AT+CGREG?",
             "\r\n+CGREG: 0,0\r\n\r\nOK\r\n"},
        Case{"cgatt", nullptr, "AT+CGATT?", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
        Case{"cgatt_off_the_network", off_the_network, "AT+CGATT?", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
        Case{"cgatt_without_network", off_the_network, "AT+CGATT=1", "\r\n+CME ERROR: 30\r\n"},
        Case{"cgatt_states", nullptr, "AT+CGATT=?", "\r\n+CGATT: (0,1)\r\n\r\nOK\r\n"},
        // Signal.
        Case{"csq_ranges", nullptr, "AT+CSQ=?", "\r\n+CSQ: (0-31,99),(0-7,99)\r\n\r\nOK\r\n"},
        // Operators.
        Case{"cops_numeric", [](Model &m) { m.operator_format = 2; }, "AT+COPS?",
             "\r\n+COPS: 0,2,\"72405\",7\r\n\r\nOK\r\n"},
        Case{"cops_numeric_gsm",
             [](Model &m) {
               // Format 2 asks for the numeric operator, which is the country code followed by the
               // network code: 724 and 11 give "72411".
               m.operator_format = 2;
               m.technology = Technology::gsm;
               // The network code is kept per technology. Changing the GSM one shows that the
               // reply takes the code of the technology in use, as the LTE case above gives
               // "72405".
               m.gsm.mnc = "11";
               // The last number of the reply is the access technology, 0 for GSM where LTE shows
               // 7. It is a field beside technology, so the set-up keeps the two in step.
               m.access_technology = 0;
             },
             "AT+COPS?", "\r\n+COPS: 0,2,\"72411\",0\r\n\r\nOK\r\n"},
        Case{"cops_deregistered",
             [](Model &m) {
               // In mode 2 the module has left the network on request, so the reply ends after the
               // mode, with no format, operator or technology.
               m.selection_mode = 2;
               m.registered = false;
             },
             "AT+COPS?", "\r\n+COPS: 2\r\n\r\nOK\r\n"},
        Case{"cops_list", nullptr, "AT+COPS=?",
             "\r\n+COPS: (2,\"ZAV Telecom\",\"ZAV Telecom\",\"72405\",7),"
             "(1,\"Ilha Movel\",\"Ilha Movel\",\"72411\",7),"
             "(1,\"ZAV Telecom\",\"ZAV Telecom\",\"72405\",2),"
             "(1,\"ZAV Telecom\",\"ZAV Telecom\",\"72405\",0),,(0-4),(0-2)\r\n\r\nOK\r\n"},
        Case{"cops_list_radio_off", radio_off, "AT+COPS=?", "\r\n+CME ERROR: 3\r\n"},
        Case{"cops_format_alone_needs_one", nullptr, "AT+COPS=3", "\r\nERROR\r\n"},
        Case{"cops_format_unknown", nullptr, "AT+COPS=3,3", "\r\nERROR\r\n"},
        // Messages: formats, character sets, the service centre.
        Case{"cmgf_modes", nullptr, "AT+CMGF=?", "\r\n+CMGF: (0,1)\r\n\r\nOK\r\n"},
        Case{"cscs_sets", nullptr, "AT+CSCS=?",
             "\r\n+CSCS: (\"GSM\",\"IRA\",\"UCS2\",\"8859-1\")\r\n\r\nOK\r\n"},
        Case{"cscs_unknown", nullptr, "AT+CSCS=\"UTF-8\"", "\r\nERROR\r\n"},
        Case{"csca", nullptr, "AT+CSCA?", "\r\n+CSCA: \"+5511999990000\",145\r\n\r\nOK\r\n"},
        Case{"csca_not_a_number", nullptr, "AT+CSCA=\"centre\"", "\r\nERROR\r\n"},
        // The stores and the memories.
        Case{"cpms_memories", nullptr, "AT+CPMS=?",
             "\r\n+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")\r\n\r\nOK\r\n"},
        Case{"cpms_set", nullptr, "AT+CPMS=\"ME\",\"SM\"",
             "\r\n+CPMS: 0,255,2,50,2,50\r\n\r\nOK\r\n"},
        Case{"cpms_module_store",
             [](Model &m) {
               // The three memories are, in order, the one read and deleted from, the one written
               // and sent from, and the one for received messages. Each is reported with its own
               // use and size, so ME appears twice as 1,255 and SM once as 2,50.
               m.message_memories = {"ME", "ME", "SM"};
               // The last value puts the message in ME. Its place, 7, does not affect the count:
               // one message is stored there, so one is reported, and SM keeps its two.
               m.messages.push_back(
                   {7, "REC READ", "+5521900000000", "24/01/06,09:00:00-12", "Oi", "ME"});
             },
             "AT+CPMS?", "\r\n+CPMS: \"ME\",1,255,\"ME\",1,255,\"SM\",2,50\r\n\r\nOK\r\n"},
        Case{"cpms_unknown_memory", nullptr, "AT+CPMS=\"MT\"", "\r\n+CMS ERROR: 302\r\n"},
        // Listing and reading.
        Case{"cmgl_unread_by_default", [](Model &m) { m.messages[1].text = "Oi"; }, "AT+CMGL",
             "\r\n+CMGL: 2,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:05:00-12\"\r\nOi\r\n"
             "\r\nOK\r\n"},
        Case{"cmgl_statuses", nullptr, "AT+CMGL=?",
             "\r\n+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")\r\n"
             "\r\nOK\r\n"},
        Case{"cmgr", nullptr, "AT+CMGR=1",
             "\r\n+CMGR: \"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\r\n"
             "Chego as 10\r\n\r\nOK\r\n"},
        Case{"cmgr_unsent",
             [](Model &m) {
               // An unsent message has no time stamp, hence the empty string. The text header then
               // stops after the comma of the empty name field, where a received message goes on
               // with its stamp.
               m.messages.push_back({5, "STO UNSENT", "+5511912345678", "", "Oi"});
             },
             "AT+CMGR=5", "\r\n+CMGR: \"STO UNSENT\",\"+5511912345678\",\r\nOi\r\n\r\nOK\r\n"},
        Case{"cmgr_empty_place", nullptr, "AT+CMGR=3", kOk},
        Case{"cmgr_out_of_range", nullptr, "AT+CMGR=51", "\r\n+CMS ERROR: 321\r\n"},
        // PDU mode: the same store as SMS-DELIVER PDUs, with the service
        // centre, statuses as numbers.
        Case{"cmgr_pdu_mode", pdu_mode, "AT+CMGR=1",
             "\r\n+CMGR: 1,,30\r\n" + std::string(kFirstPdu) + "\r\n\r\nOK\r\n"},
        Case{"cmgl_pdu_mode_all",
             [](Model &m) {
               // Set here and not through pdu_mode, because a case takes a single set-up and this
               // one also has to shorten the store.
               m.text_mode = false;
               // Keeps the first message alone, so that the list is exactly kFirstPdu. The 30 in
               // its header counts octets without the service centre: the string has 39 octets,
               // the first 9 are the centre's length and address, and 39 - 9 = 30.
               m.messages.resize(1);
             },
             "AT+CMGL=4", "\r\n+CMGL: 1,1,,30\r\n" + std::string(kFirstPdu) + "\r\n\r\nOK\r\n"},
        Case{"cmgl_pdu_mode_status_as_text", pdu_mode, "AT+CMGL=\"ALL\"",
             "\r\n+CMS ERROR: 304\r\n"},
        Case{"cmgl_pdu_mode_statuses", pdu_mode, "AT+CMGL=?", "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n"},
        Case{"cmgs_pdu_length_out_of_range", pdu_mode, "AT+CMGS=165", "\r\n+CMS ERROR: 304\r\n"},
        // +CSDH=1: the long header, with the address type, the service
        // centre and the length.
        Case{"csdh", nullptr, "AT+CSDH?", "\r\n+CSDH: 0\r\n\r\nOK\r\n"},
        Case{"csdh_choices", nullptr, "AT+CSDH=?", "\r\n+CSDH: (0,1)\r\n\r\nOK\r\n"},
        Case{"csdh_out_of_range", nullptr, "AT+CSDH=2", "\r\nERROR\r\n"},
        Case{"cmgl_long_header",
             [](Model &m) {
               // The model's side of AT+CSDH=1. It adds the address type and the length to each
               // entry of the list.
               m.text_header_values = true;
               // The pair covers both address types: 145 for the number with a plus, 129 for the
               // one without. The length counts characters and not bytes, so "Ação" gives 4
               // although it takes 6 bytes in UTF-8. The unsent message leaves its stamp empty,
               // which makes three commas in a row.
               m.messages = {{1, "REC READ", "+5511987654321", "24/01/05,10:00:00-12", "Ação"},
                             {3, "STO UNSENT", "11912345678", "", "Oi"}};
             },
             "AT+CMGL=\"ALL\"",
             "\r\n+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\",145,4\r\n"
             "Ação\r\n+CMGL: 3,\"STO UNSENT\",\"11912345678\",,,129,2\r\nOi\r\n\r\nOK\r\n"},
        Case{"cmgr_long_header_received", [](Model &m) { m.text_header_values = true; },
             "AT+CMGR=1",
             "\r\n+CMGR: \"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\",145,4,0,0,"
             "\"+5511999990000\",145,11\r\nChego as 10\r\n\r\nOK\r\n"},
        Case{"cmgr_long_header_unsent",
             [](Model &m) {
               // For a message to be sent the long header has one value more than for a received
               // one, the validity period. The run 17,0,0,167 holds the first octet, protocol,
               // coding and validity, the same values that AT+CSMP? answers in another order; a
               // received message shows just 4,0,0.
               m.text_header_values = true;
               m.messages.push_back({5, "STO UNSENT", "11912345678", "", "Oi"});
             },
             "AT+CMGR=5",
             "\r\n+CMGR: \"STO UNSENT\",\"11912345678\",,129,17,0,0,167,\"+5511999990000\",145,2"
             "\r\nOi\r\n\r\nOK\r\n"},
        Case{"cmgd_choices", nullptr, "AT+CMGD=?", "\r\n+CMGD: (1,2),(0-4)\r\n\r\nOK\r\n"},
        // New-message indications.
        Case{"cnmi", nullptr, "AT+CNMI?", "\r\n+CNMI: 2,1,0,0,0\r\n\r\nOK\r\n"},
        Case{"cnmi_choices", nullptr, "AT+CNMI=?",
             "\r\n+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)\r\n\r\nOK\r\n"},
        Case{"cnmi_cell_broadcast_mode_1", nullptr, "AT+CNMI=2,1,1", "\r\n+CMS ERROR: 302\r\n"},
        // Text-mode parameters.
        Case{"csmp", nullptr, "AT+CSMP?", "\r\n+CSMP: 17,167,0,0\r\n\r\nOK\r\n"},
        Case{"csmp_deliver_first_octet", nullptr, "AT+CSMP=4,167,0,0", "\r\nERROR\r\n"},
        Case{"csmp_unknown_coding", nullptr, "AT+CSMP=17,167,0,12", "\r\nERROR\r\n"},
        // The phonebook.
        Case{"cpbs", nullptr, "AT+CPBS?", "\r\n+CPBS: \"SM\",2,250\r\n\r\nOK\r\n"},
        Case{"cpbs_unknown", nullptr, "AT+CPBS=\"XX\"", "\r\n+CME ERROR: 3\r\n"},
        Case{"cpbr_range", nullptr, "AT+CPBR=1,10",
             "\r\n+CPBR: 1,\"+5511987654321\",145,\"Casa\"\r\n"
             "\r\n+CPBR: 2,\"+5521912345678\",145,\"Ana\"\r\n\r\nOK\r\n"},
        Case{"cpbr_empty_place", nullptr, "AT+CPBR=7", kOk},
        Case{"cpbr_out_of_range", nullptr, "AT+CPBR=251", "\r\n+CME ERROR: 21\r\n"},
        Case{"cpbr_choices", nullptr, "AT+CPBR=?", "\r\n+CPBR: (1-250),40,30\r\n\r\nOK\r\n"},
        Case{"cpbr_needs_the_pin", [](Model &m) { m.pin_verified = false; }, "AT+CPBR=1",
             "\r\n+CME ERROR: 11\r\n"},
        Case{"cpbf", nullptr, "AT+CPBF=\"an\"",
             "\r\n+CPBF: 2,\"+5521912345678\",145,\"Ana\"\r\n\r\nOK\r\n"},
        Case{"cpbf_not_found", nullptr, "AT+CPBF=\"Zé\"", "\r\n+CME ERROR: 22\r\n"},
        Case{"cpbw_name_too_long", nullptr,
             "AT+CPBW=5,\"190\",129,\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"", "\r\n+CME ERROR: 24\r\n"},
        Case{"cpbw_not_a_number", nullptr, "AT+CPBW=5,\"19x\",129,\"Policia\"", "\r\nERROR\r\n"},
        Case{"cpbw_full", [](Model &m) { m.phonebook_capacity = 2; }, "AT+CPBW=,\"190\"",
             "\r\n+CME ERROR: 20\r\n"},
        // Health and the command line's settings.
        Case{"cbc", nullptr, "AT+CBC", "\r\n+CBC: 0,80,3900\r\n\r\nOK\r\n"},
        // The table asks with the echo off (ATE0), not stored by AT&W.
        Case{"and_v", nullptr, "AT&V",
             "\r\nACTIVE PROFILE:\r\nE0 Q0 V1 +CMEE: 1\r\nS00:000 S01:000 S02:043 S03:013 "
             "S04:010 S05:008 S06:002 S07:050 S08:002 S09:006 S10:014 S11:095 S12:050\r\n\r\n"
             "STORED PROFILE:\r\nE1 Q0 V1 +CMEE: 1\r\nS00:000 S01:000 S02:043 S03:013 "
             "S04:010 S05:008 S06:002 S07:050 S08:002 S09:006 S10:014 S11:095 S12:050\r\n"
             "\r\nOK\r\n"},
        // Calls and USSD.
        Case{"clip", nullptr, "AT+CLIP?", "\r\n+CLIP: 0,1\r\n\r\nOK\r\n"},
        Case{"clip_modes", nullptr, "AT+CLIP=?", "\r\n+CLIP: (0,1)\r\n\r\nOK\r\n"},
        Case{"cusd_modes", nullptr, "AT+CUSD=?", "\r\n+CUSD: (0-2)\r\n\r\nOK\r\n"},
        Case{"clcc_test", nullptr, "AT+CLCC=?", kOk}),
    [](const auto &info) { return std::string(info.param.name); });

// A client's set-up, as one sends it: several commands on one line.
TEST_F(SimulatorTest, AClientsSetUpRunsThroughAndTakesEffect) {
  // With the echo off a reply holds only what the module answers, so the whole text can be
  // compared.
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // A line of several commands gets one final OK. Replies read through this port show two line
  // feeds where the table has CR LF. In +COPS=3,0 the 3 sets the format alone and leaves the
  // selection mode as it was.
  EXPECT_EQ(ask(port, "AT+CMEE=2;+CSCS=\"IRA\";+CMGF=1;+CNMI=2,1,0,0,0;+COPS=3,0;+CREG=2"),
            "\n\nOK\n\n");
  // Reads the settings back: +COPS still has mode 0, now with the long name, and +CREG has gained
  // its location. Four line feeds between two answers are the end of one and the start of the
  // next.
  EXPECT_EQ(ask(port, "AT+CSCS?;+COPS?;+CREG?"),
            "\n\n+CSCS: \"IRA\"\n\n\n\n+COPS: 0,0,\"ZAV Telecom\",7\n\n\n\n"
            "+CREG: 2,1,\"3A1\",\"1A2B3C4\",7\n\n\n\nOK\n\n");
  // The number comes without a plus and without a type, so the type is derived from it: 129 in the
  // next reply, where the centre with a plus had 145.
  EXPECT_EQ(ask(port, "AT+CSCA=\"5511988880000\""), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CSCA?"), "\n\n+CSCA: \"5511988880000\",129\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CNMI=,2"), "\n\nOK\n\n");  // omitted values keep theirs
  EXPECT_EQ(ask(port, "AT+CNMI?"), "\n\n+CNMI: 2,2,0,0,0\n\n\n\nOK\n\n");
  // The replies could agree with each other and still be wrong, so the settings are also checked
  // in the model.
  const Model model = sim_.model_snapshot();
  EXPECT_EQ(model.character_set, "IRA");
  EXPECT_EQ(model.registration_report, 2);
}

// A text-mode client turns the long header on and off in one session.
TEST_F(SimulatorTest, TheLongHeaderFollowsCsdh) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // The first comma closes the number and the second closes the empty name field. The short and
  // the long header share this part.
  const std::string stamp = ",,\"24/01/05,10:00:00-12\"";
  EXPECT_EQ(ask(port, "AT+CSDH=1"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CSDH?"), "\n\n+CSDH: 1\n\n\n\nOK\n\n");
  // Compares only the beginning, up to the values that the long header adds. The complete header
  // is checked by cmgr_long_header_received in the table.
  EXPECT_TRUE(
      ask(port, "AT+CMGR=1")
          .starts_with("\n\n+CMGR: \"REC READ\",\"+5511987654321\"" + stamp + ",145,4,0,0,"));
  EXPECT_EQ(ask(port, "AT+CSDH"), "\n\nOK\n\n");  // no value: 0
  // The whole reply is compared this time, so a value left over from the long header would fail
  // the test.
  EXPECT_EQ(ask(port, "AT+CMGR=1"),
            "\n\n+CMGR: \"REC READ\",\"+5511987654321\"" + stamp + "\n\nChego as 10\n\n\n\nOK\n\n");
}

// A client keeps its contacts: written at a place or the first free one,
// found by name, deleted; names in the set the client chose.
TEST_F(SimulatorTest, ThePhonebookIsWrittenFoundAndDeleted) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // No place is given. The card starts with entries at 1 and 2, so this one goes to 3, where the
  // +CPBR below finds it.
  EXPECT_EQ(ask(port, "AT+CPBW=,\"190\",129,\"Policia\""), "\n\nOK\n\n");
  // Written before the character set changes. Finding it later in UCS2 shows that a stored name is
  // not tied to the set it was entered in.
  EXPECT_EQ(ask(port, "AT+CPBW=10,\"+5531999990000\",145,\"José\""), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CPBR=3"), "\n\n+CPBR: 3,\"190\",129,\"Policia\"\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CSCS=\"UCS2\""), "\n\nOK\n\n");
  // In UCS2 the text to search for and the name in the reply are both hex, four digits a
  // character, so "José" returns as 004A006F007300E9. The number stays in plain digits.
  EXPECT_EQ(ask(port, "AT+CPBF=\"004A006F\""),  // "Jo"
            "\n\n+CPBF: 10,\"+5531999990000\",145,\"004A006F007300E9\"\n\n\n\nOK\n\n");
  // A place with nothing after it deletes the entry there.
  EXPECT_EQ(ask(port, "AT+CPBW=10"), "\n\nOK\n\n");
  // ME has a phonebook of its own, still empty. Choosing it must leave the card's entries alone,
  // which the model checks below.
  EXPECT_EQ(ask(port, "AT+CPBS=\"ME\";+CPBS?"), "\n\n+CPBS: \"ME\",0,250\n\n\n\nOK\n\n");
  const Model model = sim_.model_snapshot();
  // Two entries at the start, two written and one deleted leave three. The assertion stops the
  // test on another size, before back() is used.
  ASSERT_EQ(model.phonebooks.at("SM").size(), 3u);
  EXPECT_EQ(model.phonebooks.at("SM").back().name, "Policia");
}

TEST_F(SimulatorTest, ReadingAMessageMarksItRead) {
  // messages[1] is the second element of the vector, which is the message at place 2 of the store.
  // The short text keeps the expected replies short.
  sim_.model([](Model &m) { m.messages[1].text = "Oi"; });
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // The part that both reads share. Only the status before it may differ.
  const std::string header = "\"+5521912345678\",,\"24/01/05,10:05:00-12\"\n\nOi\n\n\n\nOK\n\n";
  // The status is reported as it was before the read, so the first reply still says unread and the
  // change shows in the second.
  EXPECT_EQ(ask(port, "AT+CMGR=2"), "\n\n+CMGR: \"REC UNREAD\"," + header);
  EXPECT_EQ(ask(port, "AT+CMGR=2"), "\n\n+CMGR: \"REC READ\"," + header);
  EXPECT_EQ(ask(port, "AT+CMGL"), "\n\nOK\n\n");  // nothing unread now
}

TEST_F(SimulatorTest, TheMemoriesChooseTheStoreThatIsListedAndDeleted) {
  sim_.model([](Model &m) {
    // Place 1 is also taken on the card. Places are numbered per memory, so the commands below
    // must tell the two messages apart by the chosen memory.
    m.messages.push_back({1, "REC UNREAD", "+5521900000000", "24/01/06,09:00:00-12", "Oi", "ME"});
  });
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // One memory is given, so only the first changes. The other two stay on SM, which gives 1,255
  // and then 2,50 twice.
  EXPECT_EQ(ask(port, "AT+CPMS=\"ME\""), "\n\n+CPMS: 1,255,2,50,2,50\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGL=\"ALL\""),
            "\n\n+CMGL: 1,\"REC "
            "UNREAD\",\"+5521900000000\",,\"24/01/06,09:00:00-12\"\n\nOi\n\n\n\nOK\n\n");
  // With flag 4 the command deletes the whole chosen memory, whatever the place. The card has
  // messages too and must not lose them.
  EXPECT_EQ(ask(port, "AT+CMGD=1,4"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CPMS?"),
            "\n\n+CPMS: \"ME\",0,255,\"SM\",2,50,\"SM\",2,50\n\n\n\nOK\n\n");  // SM kept its two
}

// ------------------------------------------------------------- the card --

struct CardCase {
  const char *sim;  // as the state key takes it
  int cme;          // what the equipment errors are
  int cms;          // and the message service's
  bool iccid;       // the ICCID can still be read
};
// GoogleTest finds this by the argument's type and prints the card's state in a failure, not the
// bytes of the struct.
void PrintTo(const CardCase &c, std::ostream *out) {
  *out << c.sim;
}

// SimulatorTest brings the simulator, WithParamInterface the card's state; TEST_P needs both in
// one fixture.
class CardGuards : public SimulatorTest, public ::testing::WithParamInterface<CardCase> {};

// What is on the card needs it unlocked; the module's own settings and an
// emergency call do not.
TEST_P(CardGuards, WhatIsOnTheCard) {
  const CardCase &c = GetParam();
  std::string error;
  // An assertion, because with the card still unlocked the refusals below would fail one after
  // another and hide the cause.
  ASSERT_TRUE(sim_.set_state("sim", c.sim, error)) << error;
  sim_.set_echo(false);
  HostPort port(sim_.link());
  const std::string cme = "\n\n+CME ERROR: " + std::to_string(c.cme) + "\n\n";
  const std::string cms = "\n\n+CMS ERROR: " + std::to_string(c.cms) + "\n\n";
  // The subscriber's identity and number, USSD and an ordinary call all need the card, and they
  // report it as an equipment error.
  for (const char *command : {"AT+CIMI", "AT+CNUM", "AT+CUSD=1,\"*222#\"", "ATD+5511912345678;"}) {
    EXPECT_EQ(ask(port, command), cme) << command;
  }
  // The message commands give the same state a number of the message service. +CMGS must be
  // refused at once, without the prompt for a text.
  for (const char *command : {"AT+CMGL=\"ALL\"", "AT+CPMS?", "AT+CPMS=\"SM\"", "AT+CMGR=1",
                              "AT+CMGD=1", "AT+CMGS=\"+5511912345678\"", "AT+CSCA?"}) {
    EXPECT_EQ(ask(port, command), cms) << command;
  }
  // These commands work without the card. Only the end of the reply is compared, because +CGSN
  // answers with a line before its OK. +CUSD stands in both groups: 1 sends a request to the
  // network and is refused, 2 ends a session and is accepted.
  for (const char *command :
       {"AT+CGSN", "AT+CMGF=1", "AT+CSCS=\"IRA\"", "AT+CNMI=2,1", "AT+CUSD=2"}) {
    EXPECT_TRUE(ask(port, command).ends_with("\n\nOK\n\n")) << command;
  }
  // One comparison covers both outcomes: the reply must end in OK exactly when the case says that
  // the ICCID is readable, which is false only for the absent card.
  EXPECT_EQ(ask(port, "AT+QCCID").ends_with("\n\nOK\n\n"), c.iccid);
  EXPECT_EQ(ask(port, "ATD112;"), "\n\nOK\n\n");
  // Exactly one call: the emergency call was set up, and the ordinary one refused above left
  // nothing behind. It also guards the index on the next line.
  ASSERT_EQ(sim_.model_snapshot().calls.size(), 1u);
  EXPECT_EQ(sim_.model_snapshot().calls[0].number, "112");
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 2u);  // nothing deleted
}

// Each state pairs its two numbers, so a locked card gives 11 to +CIMI and 311 to +CMGR. A blocked
// card is reported as a card failure, 13 and 313, and no longer as one that waits for its PUK.
INSTANTIATE_TEST_SUITE_P(States, CardGuards,
                         ::testing::Values(CardCase{"pin", 11, 311, true},
                                           CardCase{"puk", 12, 316, true},
                                           CardCase{"blocked", 13, 313, true},
                                           CardCase{"absent", 10, 310, false}),
                         [](const auto &info) { return std::string(info.param.sim); });

TEST_F(SimulatorTest, AnEmergencyCallNeedsACellNotTheNetwork) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // Takes away the registration but leaves the cell, which is the situation where the two kinds of
  // call part: the ordinary one ends in NO CARRIER and 911 is accepted.
  sim_.model([](Model &m) { m.registered = false; });
  EXPECT_EQ(ask(port, "ATD+5511912345678;"), "\n\nNO CARRIER\n\n");
  EXPECT_EQ(ask(port, "ATD911;"), "\n\nOK\n\n");
  sim_.model([](Model &m) {
    // Removes the call that the first 911 set up. Otherwise the check at the end could not show
    // that the second attempt left none.
    m.calls.clear();
    m.cell_state = "SEARCH";  // no cell in reach
  });
  EXPECT_EQ(ask(port, "ATD911;"), "\n\nNO CARRIER\n\n");
  EXPECT_TRUE(sim_.model_snapshot().calls.empty());
}

}  // namespace
