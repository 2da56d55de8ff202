// The families' state keys and control commands, and what the module says
// by itself when its state changes: registration reports, new messages,
// a call that rings; on the AT port only while unsolicited results are
// routed there.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Model;
using modemsim::Simulator;
using modemsim::Technology;
using namespace std::chrono_literals;

// Unsolicited results routed to the AT port, echo off.
class Unsolicited : public SimulatorTest {
 protected:
  // The members are built before SetUp runs, so port_ is already open when the routing and the
  // echo are changed.
  void SetUp() override {
    set("urc_port", "usbat");
    sim_.set_echo(false);
  }
  // ASSERT_TRUE leaves only this helper: a refused key marks the test as failed, but the test body
  // goes on with the old state.
  void set(const char *key, const char *value) {
    std::string error;
    ASSERT_TRUE(sim_.set_state(key, value, error)) << error;
  }
  // Built after the base class has made sim_, so there is a link to open, and closed before sim_
  // is destroyed.
  HostPort port_{sim_.link()};
};

// ---------------------------------------------------------- registration --

TEST_F(Unsolicited, RegistrationReportsFollowTheChangesTheirModesAskFor) {
  // The three commands share one line and one OK. Mode 2 adds the area and cell to +CREG, while
  // mode 1 leaves +CGREG and +CEREG with the bare status.
  EXPECT_EQ(ask(port_, "AT+CREG=2;+CGREG=1;+CEREG=1"), "\n\nOK\n\n");  // no report for the mode
  EXPECT_EQ(port_.read_for(50ms), "");

  EXPECT_EQ(sim_.control("network off"), "ok\n");
  // +CEREG comes last of the three, so reading up to it checks the order as well as the text. Each
  // report has its own CR LF before and after, which is why four line feeds separate two of them.
  // Off the network, even mode 2 gives no area or cell.
  EXPECT_EQ(port_.read_until("+CEREG: 2\n\n"),
            "\n\n+CREG: 2\n\n\n\n+CGREG: 2\n\n\n\n+CEREG: 2\n\n");
  EXPECT_EQ(sim_.control("network on"), "ok\n");
  EXPECT_EQ(port_.read_until("+CEREG: 1\n\n"),
            "\n\n+CREG: 1,\"3A1\",\"1A2B3C4\",7\n\n\n\n+CGREG: 1\n\n\n\n+CEREG: 1\n\n");

  // A new cell: only the report with the area and cell says so.
  EXPECT_EQ(sim_.control("cell lte tac=5B2 cell_id=2C3D4E5"), "ok\n");
  // read_for waits out the whole window instead of stopping at a match, so this also shows that
  // +CGREG and +CEREG stay silent.
  EXPECT_EQ(port_.read_for(100ms), "\n\n+CREG: 1,\"5B2\",\"2C3D4E5\",7\n\n");

  // A command that takes the module off the network: the report follows
  // its OK.
  EXPECT_EQ(ask(port_, "AT+CFUN=4"), "\n\nOK\n\n");
  // ask stops right after the OK. Anything that arrived behind it stays in the port's buffer,
  // where read_until looks first.
  EXPECT_EQ(port_.read_until("+CEREG: 0\n\n"),
            "\n\n+CREG: 0\n\n\n\n+CGREG: 0\n\n\n\n+CEREG: 0\n\n");
  EXPECT_EQ(ask(port_, "AT+CREG?"), "\n\n+CREG: 2,0\n\n\n\nOK\n\n");

  // Routed elsewhere, the reports do not come here.
  set("urc_port", "uart1");
  // This registers the module again, but its reports now go to the other port.
  EXPECT_EQ(ask(port_, "AT+CFUN=1"), "\n\nOK\n\n");
  EXPECT_EQ(port_.read_for(100ms), "");
  // Routing concerns unsolicited results only: the answer to a query still comes back on the port
  // that asked, with the mode and cell set earlier.
  EXPECT_EQ(ask(port_, "AT+CREG?"), "\n\n+CREG: 2,1,\"5B2\",\"2C3D4E5\",7\n\n\n\nOK\n\n");
}

TEST_F(Unsolicited, AStateKeyAndATestsChangeAreReportedToo) {
  set("registration_report", "1");
  set("registration", "5");  // roaming now
  EXPECT_EQ(port_.read_until("5\n\n"), "\n\n+CREG: 5\n\n");
  // The change is made directly on the model, without a state key or a command, and must still be
  // noticed and reported.
  sim_.model([](Model &m) { m.registered = false; });
  EXPECT_EQ(port_.read_until("2\n\n"), "\n\n+CREG: 2\n\n");
}

TEST_F(Unsolicited, DetachingTakesThePacketDomainAndTheContextsDown) {
  EXPECT_EQ(ask(port_, "AT+CGREG=1"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CGATT=0"), "\n\nOK\n\n");
  EXPECT_EQ(port_.read_until("0\n\n"), "\n\n+CGREG: 0\n\n");
  // Detaching has deactivated both contexts, not just the first.
  EXPECT_EQ(ask(port_, "AT+CGACT?"), "\n\n+CGACT: 1,0\n\n\n\n+CGACT: 2,0\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CGATT=1;+CGATT?"), "\n\n+CGATT: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(port_.read_until("1\n\n"), "\n\n+CGREG: 1\n\n");
}

// ---------------------------------------------------------- new messages --

TEST_F(Unsolicited, ADeliveredMessageIsStoredAndAnnouncedAsCnmiAsks) {
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi, tudo bem?"), "ok\n");
  // The store starts with two messages, so the first free place is 3.
  EXPECT_EQ(port_.read_until(",3\n\n"), "\n\n+CMTI: \"SM\",3\n\n");
  const std::string read = ask(port_, "AT+CMGR=3");
  // The time stamp is not compared: one check covers what stands before it and the next what
  // follows.
  EXPECT_TRUE(read.starts_with("\n\n+CMGR: \"REC UNREAD\",\"+5521988887777\",,\"")) << read;
  EXPECT_TRUE(read.ends_with("\"\n\nOi, tudo bem?\n\n\n\nOK\n\n")) << read;

  // <mt> 2: shown at once, not stored.
  EXPECT_EQ(ask(port_, "AT+CNMI=2,2"), "\n\nOK\n\n");
  // The doubled backslashes put a backslash and an n into the command. Inside quotes the command
  // turns them into a line break, so the text arrives as two lines.
  EXPECT_EQ(sim_.control("deliver +5521988887777 \"Linha 1\\nLinha 2\""), "ok\n");
  const std::string shown = port_.read_until("Linha 2\n\n");
  EXPECT_TRUE(shown.starts_with("\n\n+CMT: \"+5521988887777\",,\"")) << shown;
  EXPECT_TRUE(shown.ends_with("\"\n\nLinha 1\nLinha 2\n\n")) << shown;
  // The two initial messages and the one stored at place 3; the one shown directly has not been
  // added.
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 3u);

  // <mode> 0 keeps the indications until a later AT+CNMI asks for them.
  EXPECT_EQ(ask(port_, "AT+CNMI=0,1"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 um"), "ok\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 dois"), "ok\n");
  EXPECT_EQ(port_.read_for(100ms), "");
  // Both held indications come out after the OK, in the order the messages were stored: 4, then 5.
  EXPECT_EQ(ask(port_, "AT+CNMI=2"), "\n\nOK\n\n");
  EXPECT_EQ(port_.read_until(",5\n\n"), "\n\n+CMTI: \"SM\",4\n\n\n\n+CMTI: \"SM\",5\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMI=0"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 tres"), "ok\n");
  EXPECT_EQ(ask(port_, "AT+CNMI=2,1,0,0,1"), "\n\nOK\n\n");  // <bfr> 1 drops them
  EXPECT_EQ(port_.read_for(100ms), "");
  // Dropping an indication does not drop its message: two initial ones, the first delivery, um,
  // dois and tres make 6. Only the message shown directly is missing.
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 6u);
}

TEST_F(Unsolicited, AMessageGoesToTheReceiveMemoryAndNotIntoAFullStore) {
  set("message_memories", "SM,SM,ME");
  // The third name is the memory for received messages. ME is empty, so the message gets place 1
  // there, where SM would have given 3.
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "ok\n");
  EXPECT_EQ(port_.read_until(",1\n\n"), "\n\n+CMTI: \"ME\",1\n\n");
  set("message_capacity", "2");
  set("message_memories", "SM,SM,SM");
  // The two initial messages already fill SM at a capacity of 2; the one in ME does not count
  // towards it.
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "error: the store SM is full\n");
  set("sim", "pin");
  // SM is still full here, so the error also shows that the SIM is checked before the space in the
  // store. The same holds for the network below.
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "error: the SIM is not ready\n");
  set("sim", "ready");
  set("registered", "no");
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "error: the module is not on the network\n");
  EXPECT_EQ(sim_.control("deliver Maria Oi"), "error: usage: deliver SENDER TEXT\n");
  EXPECT_EQ(port_.read_for(50ms), "");
}

TEST_F(SimulatorTest, ADeliveredMessageIsAnnouncedOnlyWhereUnsolicitedResultsGo) {
  sim_.model([](Model &m) { m.urc_port = "uart1"; });
  HostPort port(sim_.link());
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "ok\n");
  EXPECT_EQ(port.read_for(100ms), "");
  // The routing decides only who hears of the message; it is stored all the same.
  EXPECT_EQ(sim_.model_snapshot().messages.back().text, "Oi");
}

// ----------------------------------------------------------------- calls --

TEST_F(Unsolicited, ACallRingsWithTheCallersNumberUntilItIsAnswered) {
  set("ring_interval_ms", "600");
  EXPECT_EQ(ask(port_, "AT+CLIP=1"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("ring +5511912345678"), "ok\n");
  const std::string one = "\n\nRING\n\n\n\n+CLIP: \"+5511912345678\",145,\"\",0,\"\",0\n\n";
  // The pattern is the end of the +CLIP line, so one read takes a whole ring: RING and the
  // caller's number.
  EXPECT_EQ(port_.read_until(",0\n\n"), one);
  EXPECT_EQ(port_.read_until(",0\n\n"), one);  // and again
  // The third field is the call's state: 4 while it rings, 0 once ATA has answered it.
  EXPECT_EQ(ask(port_, "AT+CLCC"), "\n\n+CLCC: 1,1,4,0,0,\"+5511912345678\",145\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "ATA"), "\n\nOK\n\n");
  port_.read_for(20ms);  // a ring that crossed the answer
  EXPECT_EQ(port_.read_for(400ms), "");
  EXPECT_EQ(ask(port_, "AT+CLCC"), "\n\n+CLCC: 1,1,0,0,0,\"+5511912345678\",145\n\n\n\nOK\n\n");

  // The far end hangs up, which the module reports by itself as NO CARRIER. The call is then gone,
  // so a second hangup finds none.
  EXPECT_EQ(sim_.control("hangup"), "ok\n");
  EXPECT_EQ(port_.read_until("CARRIER\n\n"), "\n\nNO CARRIER\n\n");
  EXPECT_EQ(sim_.control("hangup"), "error: no call\n");
}

TEST_F(Unsolicited, AWithheldNumberAndAWaitingCall) {
  EXPECT_EQ(ask(port_, "AT+CLIP=1"), "\n\nOK\n\n");
  // The semicolon makes this a voice call, and the OK comes while it is still being dialled. The
  // first answer connects it, so the second has nothing left to answer.
  EXPECT_EQ(ask(port_, "ATD+5511912345678;"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("answer"), "ok\n");
  EXPECT_EQ(sim_.control("answer"), "error: no call is being dialled\n");
  EXPECT_EQ(sim_.control("ring"), "ok\n");  // waits, and does not ring
  EXPECT_EQ(port_.read_for(100ms), "");
  // State 5 marks the waiting call. Its withheld number is an empty string with type 128, against
  // 145 for a number with a plus sign.
  EXPECT_EQ(
      ask(port_, "AT+CLCC"),
      "\n\n+CLCC: 1,0,0,0,0,\"+5511912345678\",145\n\n+CLCC: 2,1,5,0,0,\"\",128\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "ATH"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("ring"), "ok\n");
  // With ATH done, a new call rings instead of waiting. The last field is 1 for a withheld number,
  // where the call with a known number had 0.
  EXPECT_EQ(port_.read_until(",1\n\n"), "\n\nRING\n\n\n\n+CLIP: \"\",128,\"\",0,\"\",1\n\n");
  EXPECT_EQ(sim_.control("ring 12ab"), "error: usage: ring [NUMBER]\n");
}

// ------------------------------------------------- signal, cell, fix, data --

TEST_F(SimulatorTest, SignalCellFixAndTrafficChangeWhatTheModuleReports) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(sim_.control("signal csq=5 rsrp=-120 sinr=-2"), "ok\n");
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 5,99\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+QENG=\"servingcell\""),
            "\n\n+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B3C4,123,2850,7,5,5,"
            "3A1,-120,-10,-65,-2,40\n\n\n\nOK\n\n");
  // All or nothing.
  EXPECT_EQ(sim_.control("signal csq=9 colour=3"), "error: unknown field 'colour'\n");
  EXPECT_EQ(sim_.control("signal csq=32"), "error: csq: expected a number from 0 to 31, or 99\n");
  EXPECT_EQ(sim_.control("signal"), "error: nothing to change\n");
  // The refused command named csq=9 before the unknown field, yet the index is still 5: nothing is
  // applied unless the whole command is valid.
  EXPECT_EQ(sim_.model_snapshot().signal_index, 5);

  EXPECT_EQ(sim_.control("cell wcdma lac=ABC psc=7 uarfcn=10563 state=CONNECT"), "ok\n");
  // The cell identity was not named in the command, so the answer still has 1A2B3C4 beside the new
  // area ABC.
  EXPECT_EQ(
      ask(port, "AT+QENG=\"servingcell\""),
      "\n\n+QENG: \"servingcell\",\"CONNECT\",\"WCDMA\",724,05,ABC,1A2B3C4,10563,7,1,-85,-6,0,"
      "1,2,3,4\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.control("cell gsm lac=XYZ"), "error: lac: expected a hexadecimal number\n");
  EXPECT_EQ(sim_.control("cell 5g"), "error: usage: cell lte|wcdma|gsm|none [FIELD=VALUE]...\n");
  // The refused gsm command did not switch the technology either.
  EXPECT_EQ(sim_.model_snapshot().technology, Technology::wcdma);

  EXPECT_EQ(sim_.control("fix -23.50205 -46.62613 760.5"), "ok\n");
  EXPECT_EQ(ask(port, "AT+QGPS=1"), "\n\nOK\n\n");
  // Degrees become degrees and minutes, with the sign as a letter: 0.50205 * 60 = 30.1230 gives
  // 2330.1230S, and 0.62613 * 60 = 37.5678 gives 04637.5678W.
  EXPECT_EQ(ask(port, "AT+QGPSLOC?"),
            "\n\n+QGPSLOC: 141516.000,2330.1230S,04637.5678W,0.7,760.5,2,0.00,0.0,0.0,050723,09"
            "\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.control("fix lost"), "ok\n");
  EXPECT_EQ(ask(port, "AT+QGPSLOC?"), "\n\n+CME ERROR: 516\n\n");
  // A position also ends the lost state. Latitude degrees are padded to two digits and longitude
  // degrees to three: 0.5 becomes 0030.0000N, and 0.99999 * 60 = 59.9994 gives 17959.9994E.
  EXPECT_EQ(sim_.control("fix 0.5 179.99999"), "ok\n");
  const Model fixed = sim_.model_snapshot();
  EXPECT_TRUE(fixed.gnss_fixed);
  EXPECT_EQ(fixed.fix.latitude, "0030.0000N");
  EXPECT_EQ(fixed.fix.longitude, "17959.9994E");
  EXPECT_EQ(sim_.control("fix 91 0"), "error: the latitude is -90 to 90 degrees\n");

  EXPECT_EQ(sim_.control("traffic 100 200"), "ok\n");
  // The traffic is added to the counters: 5368709120 + 100 and 12884901888 + 200. Both totals are
  // beyond 32 bits.
  EXPECT_EQ(ask(port, "AT+QGDCNT?"), "\n\n+QGDCNT: 5368709220,12884902088\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.control("traffic 100"), "error: usage: traffic SENT RECEIVED\n");
}

// ------------------------------------------------------------ state keys --

TEST_F(SimulatorTest, ListKeysAddReplaceShowAndEmpty) {
  // The value none empties a list, here the initial messages, so that show prints just what is set
  // below.
  EXPECT_EQ(sim_.control("set message none"), "ok\n");
  EXPECT_EQ(
      sim_.control("set message 3,\"REC UNREAD\",\"+551100\",\"24/01/05,10:00:00-12\",\"a, b\""),
      "ok\n");
  // Index 3 is taken, so this replaces the message instead of adding a second one.
  EXPECT_EQ(sim_.control("set message 3,\"REC READ\",\"+551100\",\"\",\"c\""), "ok\n");
  EXPECT_EQ(sim_.control("set message 1,\"STO UNSENT\",\"+551100\",\"\",\"d\",\"ME\""), "ok\n");
  // The list keeps the order of setting, not of index. The memory is printed for the message in ME
  // and left out for the one set without it.
  EXPECT_EQ(sim_.control("show message"),
            "message = 3,\"REC READ\",\"+551100\",\"\",\"c\"\n"
            "message = 1,\"STO UNSENT\",\"+551100\",\"\",\"d\",\"ME\"\nok\n");
  EXPECT_EQ(sim_.control("set message 51,\"REC READ\",\"+551100\",\"\",\"c\""),
            "error: message: the index must be a place of the store, 1 to 50\n");
  EXPECT_EQ(sim_.control("set message 1,\"NEW\",\"+551100\",\"\",\"c\""),
            "error: message: the status is REC UNREAD, REC READ, STO UNSENT or STO SENT\n");

  EXPECT_EQ(sim_.control("set call 2,1,4,0,0,\"+5511912345678\""), "ok\n");
  // The type was left out of the command and is filled in as 145 for a number with a plus sign.
  EXPECT_EQ(sim_.control("show call"), "call = 2,1,4,0,0,\"+5511912345678\",145\nok\n");
  EXPECT_EQ(sim_.control("set call none"), "ok\n");
  EXPECT_EQ(sim_.control("show call"), "ok\n");
  // The direction can only be 0 or 1, so the 2 is refused.
  EXPECT_EQ(sim_.control("set call 1,2,0,0,0,\"1\""),
            "error: call: expected <index>,<dir>,<stat>,<mode>,<mpty>,\"<number>\"[,<type>]\n");

  EXPECT_EQ(sim_.control("set ussd_service none"), "ok\n");
  EXPECT_EQ(sim_.control("set ussd_service \"*100# Menu\\n1 Saldo\""), "ok\n");
  // The first word is the service, the second the choice, and the rest of the line the answer, so
  // the comma needs no quotes.
  EXPECT_EQ(sim_.control("set ussd_option *100# 1 Saldo: R$ 1,00"), "ok\n");
  EXPECT_EQ(sim_.control("set ussd_option *101# 1 x"),
            "error: ussd_option: no service *101# (ussd_service)\n");
  // What show prints reads back.
  EXPECT_EQ(sim_.control("show ussd_service"), "ussd_service = \"*100# Menu\\n1 Saldo\"\nok\n");
  EXPECT_EQ(sim_.control("show ussd_option"), "ussd_option = *100# 1 Saldo: R$ 1,00\nok\n");
  const Model model = sim_.model_snapshot();
  ASSERT_EQ(model.ussd_services.size(), 1u);
  EXPECT_EQ(model.ussd_services.at("*100#").answer, "Menu\n1 Saldo");
  EXPECT_EQ(model.ussd_services.at("*100#").options.at("1"), "Saldo: R$ 1,00");
}

TEST_F(SimulatorTest, FieldKeysReadAndSetTheRecordsOfTheModel) {
  std::string error;
  // Hexadecimal values are accepted in lower case and shown in upper case.
  EXPECT_TRUE(sim_.set_state("lte_tac", "5b2", error)) << error;
  EXPECT_TRUE(sim_.set_state("gsm_band_name", "DCS 1800", error)) << error;
  EXPECT_TRUE(sim_.set_state("gnss_satellites", "4", error)) << error;
  // The largest unsigned 64-bit number must pass without loss.
  EXPECT_TRUE(sim_.set_state("bytes_sent", "18446744073709551615", error)) << error;
  // The whole value must be a number; a trailing unit is refused.
  EXPECT_FALSE(sim_.set_state("lte_rsrp", "-95dBm", error));
  EXPECT_EQ(error, "lte_rsrp: expected a number");
  EXPECT_EQ(sim_.control("show lte_tac"), "lte_tac = 5B2\nok\n");
  const Model model = sim_.model_snapshot();
  EXPECT_EQ(model.lte.tac, 0x5B2u);
  EXPECT_EQ(model.gsm.band_name, "DCS 1800");
  EXPECT_EQ(model.fix.satellites, 4);
  EXPECT_EQ(model.bytes_sent, 18446744073709551615ull);
}

// --------------------------------------------------------------- reboot --

TEST_F(SimulatorTest, AfterARebootTheCardAsksForItsPinAndTheCallsAreGone) {
  sim_.model([](Model &m) { m.calls.push_back({1, 0, 0, 0, false, "+5511912345678", 145}); });
  EXPECT_EQ(sim_.control("reboot 200"), "ok\n");
  // The link disappears and is made again, so the port can be opened only once it is back. Both
  // waits share one deadline.
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort port(sim_.link());
  sim_.set_echo(false);
  EXPECT_EQ(ask(port, "AT+CPIN?"), "\n\n+CPIN: SIM PIN\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CLCC"), "\n\nOK\n\n");
}

// ------------------------------------------------------------- scenario --

TEST_F(SimulatorTest, AScenarioRunsControlCommandsLater) {
  const std::string file = dir_.write("drop.scn", R"(version 2
[state]
urc_port = usbat
registration_report = 1
[control]
400 = network off
600 = deliver +5521988887777 "Sem rede?"
)");
  std::string error;
  ASSERT_TRUE(sim_.load_scenario(file, error)) << error;
  HostPort port(sim_.link());
  EXPECT_EQ(port.read_for(100ms), "");
  EXPECT_EQ(port.read_until("2\n\n"), "\n\n+CREG: 2\n\n");
  // This window starts at about 400 ms and reaches past the delivery at 600 ms.
  EXPECT_EQ(port.read_for(300ms), "");  // the delivery failed: no network
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 2u);
}

TEST_F(SimulatorTest, AScenarioWithAControlCommandItCannotRunIsRefused) {
  std::string error;
  EXPECT_FALSE(
      sim_.load_scenario(dir_.write("bad.scn", "version 2\n[control]\n100 = dance\n"), error));
  EXPECT_EQ(error, "line 3: unknown control command 'dance'");
  EXPECT_FALSE(sim_.load_scenario(
      dir_.write("bad2.scn", "version 2\n[control]\nsoon = network off\n"), error));
  EXPECT_EQ(error, "line 3: expected a number of milliseconds before '='");
  EXPECT_FALSE(sim_.load_scenario(
      dir_.write("bad3.scn", "version 2\n[control]\n100 = network off\n200 = set colour 1\n"),
      error));
  EXPECT_EQ(error, "line 4: unknown state key 'colour'");
}

}  // namespace
