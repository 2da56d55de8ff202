// Sessions as an ordinary AT client runs them against the default model:
// each line ended by CR alone, the module's answers read as the host's
// port delivers them (CR as LF). Messages in PDU mode and in text mode with
// the long header, a message from the network read in both modes, USSD
// in UCS2, a data call with its escape, and a voice call by ATDT.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"
#include "sms/pdu.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Model;
namespace sms = modemsim::detail::sms;

// One line the client sends and what it reads back up to the end of it.
struct Step {
  std::string send;
  std::string expect;
};

class ClientSession : public SimulatorTest {
 protected:
  void SetUp() override { port_ = std::make_unique<HostPort>(sim_.link()); }

  void run(const std::vector<Step> &script) {
    for (const Step &step : script) {
      port_->write(step.send);
      EXPECT_EQ(port_->read_until(step.expect), step.expect) << "after " << step.send;
    }
  }

  // The service centre's time stamp of a message that arrived now: 20
  // characters and its closing quote.
  void skip_time_stamp() { EXPECT_EQ(port_->read_until("\"").size(), 21u); }

  // The PDU of a one-message answer to AT+CMGR in PDU mode, decoded.
  sms::Message read_pdu(int index) {
    port_->write("AT+CMGR=" + std::to_string(index) + "\r");
    const std::string answer = port_->read_until("\n\nOK\n\n");
    const std::size_t comma = answer.rfind(',', answer.find("\n\n", 2));
    const int length = std::stoi(answer.substr(comma + 1));
    const std::size_t start = answer.find("\n\n", comma) + 2;
    const std::string pdu = answer.substr(start, answer.find('\n', start) - start);
    auto decoded = sms::decode(pdu, length);
    if (auto *error = std::get_if<sms::PduError>(&decoded)) {
      ADD_FAILURE() << answer << ": " << error->why;
      return {};
    }
    return std::get<sms::Message>(decoded);
  }

  std::unique_ptr<HostPort> port_;
};

constexpr char kOk[] = "\n\nOK\n\n";
constexpr char kPrompt[] = "\n\n> ";
// "hellohello" to +46708251358, valid for four days, without and with the
// service centre +5511999990000 in front.
constexpr char kSubmit[] = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
constexpr char kSubmitWithCentre[] =
    "0891551199990900F011000B916407281553F80000AA0AE8329BFD4697D9EC37";
// The first of two parts (reference 66) of a UCS2 message to +5511912345678.
constexpr char kUcs2Part[] =
    "0051000D91551119325476F80008A722050003420201005200650075006E006900E3006F002000E000730020003100"
    "35"
    "0068";

TEST_F(ClientSession, SendsAndListsInPduMode) {
  run({{"ATE0\r", "ATE0\n\n\nOK\n\n"},
       {"AT+CMGF=0\r", kOk},
       {"AT+CMGS=23\r", kPrompt},
       {std::string(kSubmit) + "\x1a", "\n\n+CMGS: 1\n\n\n\nOK\n\n"},
       {"AT+CMGS=23\r", kPrompt},
       {std::string(kSubmitWithCentre) + "\x1a", "\n\n+CMGS: 2\n\n\n\nOK\n\n"},
       {"AT+CMGS=49\r", kPrompt},
       {std::string(kUcs2Part) + "\x1a", "\n\n+CMGS: 3\n\n\n\nOK\n\n"},
       // A length that is not the PDU's, and a PDU that is not hex.
       {"AT+CMGS=22\r", kPrompt},
       {std::string(kSubmit) + "\x1a", "\n\n+CMS ERROR: 304\n\n"},
       {"AT+CMGS=23\r", kPrompt},
       {"0011000B916407281553F80000AA0AE8329BFD4697D9EC3\x1a", "\n\n+CMS ERROR: 304\n\n"},
       // A draft written in PDU mode, sent from the store, listed by status:
       // as it was written, its validity period of four days (AA) too.
       {"AT+CMGW=23\r", kPrompt},
       {std::string(kSubmit) + "\x1a", "\n\n+CMGW: 3\n\n\n\nOK\n\n"},
       {"AT+CMSS=3\r", "\n\n+CMSS: 4\n\n\n\nOK\n\n"},
       {"AT+CMGL=3\r", "\n\n+CMGL: 3,3,,23\n\n" + std::string(kSubmit) + "\n\n\n\nOK\n\n"}});
  EXPECT_EQ(sim_.control("show sent"),
            "sent = 1,\"+46708251358\",\"hellohello\"\n"
            "sent = 2,\"+46708251358\",\"hellohello\"\n"
            "sent = 3,\"+5511912345678\",\"Reunião às 15h\",66,1,2\n"
            "sent = 4,\"+46708251358\",\"hellohello\"\n"
            "ok\n");
  const sms::Message first = read_pdu(1);
  EXPECT_TRUE(first.deliver);
  EXPECT_EQ(first.service_centre, (sms::Address{"+5511999990000", 145}));
  EXPECT_EQ(first.address, (sms::Address{"+5511987654321", 145}));
  EXPECT_EQ(first.time_stamp, "24/01/05,10:00:00-12");
  EXPECT_EQ(first.text, "Chego as 10");
}

// A prompt the model did not open (a test's scripted answer) after a send
// in PDU mode: its text is a text, not the PDU of the earlier send.
TEST_F(ClientSession, APromptIsUsedUpByItsText) {
  sim_.on("AT+CMGS=\"+5511912345678\"", modemsim::Reply().prompt());
  run({{"ATE0;+CMGF=0\r", "ATE0;+CMGF=0\n\n\nOK\n\n"},
       {"AT+CMGS=23\r", kPrompt},
       {std::string(kSubmit) + "\x1a", "\n\n+CMGS: 1\n\n\n\nOK\n\n"},
       {"AT+CMGF=1\r", kOk},
       {"AT+CMGS=\"+5511912345678\"\r", kPrompt},
       {"Oi\x1a", "\n\n+CMGS: 2\n\n\n\nOK\n\n"}});
}

TEST_F(ClientSession, SendsAndListsInTextModeWithTheLongHeader) {
  run({{"ATE0\r", "ATE0\n\n\nOK\n\n"},
       {"AT+CMGF=1\r", kOk},
       {"AT+CSDH=1\r", kOk},
       {"AT+CMGS=\"+5511912345678\"\r", kPrompt},
       {"Oi, tudo bem?\x1a", "\n\n+CMGS: 1\n\n\n\nOK\n\n"},
       {"AT+CMGW=\"+5511900000000\"\r", kPrompt},
       {"Rascunho\x1a", "\n\n+CMGW: 3\n\n\n\nOK\n\n"},
       {"AT+CMGL=\"ALL\"\r",
        "\n\n+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\",145,11\n\n"
        "Chego as 10\n\n"
        "+CMGL: 2,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:05:00-12\",145,26\n\n"
        "Reuniao adiada para as 15h\n\n"
        "+CMGL: 3,\"STO UNSENT\",\"+5511900000000\",,,145,8\n\nRascunho\n\n\n\nOK\n\n"},
       {"AT+CMSS=3\r", "\n\n+CMSS: 2\n\n\n\nOK\n\n"},
       {"AT+CMGR=3\r",
        "\n\n+CMGR: \"STO SENT\",\"+5511900000000\",,145,17,0,0,167,\"+5511999990000\",145,8\n\n"
        "Rascunho\n\n\n\nOK\n\n"},
       {"AT+CSDH=0\r", kOk},
       {"AT+CMGR=1\r",
        "\n\n+CMGR: \"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\n\nChego as "
        "10\n\n\n\n"
        "OK\n\n"}});
  // 8-bit data by +CSMP: written in hexadecimal, refused otherwise.
  run({{"AT+CSMP=17,167,0,4\r", kOk},
       {"AT+CMGS=\"+5511912345678\"\r", kPrompt},
       {"01ff\x1a", "\n\n+CMGS: 3\n\n\n\nOK\n\n"},
       {"AT+CMGS=\"+5511912345678\"\r", kPrompt},
       {"Oi\x1a", "\n\n+CMS ERROR: 305\n\n"}});
  EXPECT_EQ(sim_.control("show sent"),
            "sent = 1,\"+5511912345678\",\"Oi, tudo bem?\"\n"
            "sent = 2,\"+5511900000000\",\"Rascunho\"\n"
            "sent = 3,\"+5511912345678\",\"01FF\"\n"
            "ok\n");
}

TEST_F(ClientSession, AMessageFromTheNetworkReadsInBothModes) {
  run({{"ATE0\r", "ATE0\n\n\nOK\n\n"}, {"AT+CNMI=2,1,0,0,0\r", kOk}});
  EXPECT_EQ(sim_.control("deliver +5521988887777 \"Ação às 10h\""), "ok\n");
  run({{"", "\n\n+CMTI: \"SM\",3\n\n"},
       {"AT+CMGF=1;+CSDH=1\r", kOk},
       {"AT+CMGR=3\r", "\n\n+CMGR: \"REC UNREAD\",\"+5521988887777\",,\""}});
  skip_time_stamp();
  run({{"", ",145,4,0,8,\"+5511999990000\",145,11\n\nAção às 10h\n\n\n\nOK\n\n"},
       // The same text in UCS2, as a client that asked for it reads it.
       {"AT+CSCS=\"UCS2\";+CSDH=0\r", kOk},
       {"AT+CMGR=3\r",
        "\n\n+CMGR: \"REC "
        "READ\",\"002B0035003500320031003900380038003800380037003700370037\",,\""}});
  skip_time_stamp();
  run({{"", "\n\n004100E700E3006F002000E000730020003100300068\n\n\n\nOK\n\n"},
       {"AT+CMGF=0\r", kOk}});
  const sms::Message pdu = read_pdu(3);
  EXPECT_EQ(pdu.address, (sms::Address{"+5521988887777", 145}));
  EXPECT_EQ(pdu.dcs, 8);
  EXPECT_EQ(pdu.text, "Ação às 10h");
  // Shown at once in PDU mode when +CNMI asks for +CMT.
  run({{"AT+CNMI=2,2\r", kOk}});
  EXPECT_EQ(sim_.control("deliver +5521988887777 Oi"), "ok\n");
  run({{"", "\n\n+CMT: ,"}});
  EXPECT_TRUE(port_->read_until("\n\n").starts_with("2"));  // the TPDU's length
}

TEST_F(ClientSession, AUssdRequestAndItsAnswerInUcs2) {
  sim_.model([](Model &m) { m.ussd_answer_delay_ms = 20; });
  run({{"ATE0\r", "ATE0\n\n\nOK\n\n"},
       {"AT+CSCS=\"UCS2\"\r", kOk},
       // "*222#"
       {"AT+CUSD=1,\"002A003200320032 0023\",15\r", "\n\n+CME ERROR: 258\n\n"},
       {"AT+CUSD=1,\"002A0032003200320023\",15\r", kOk},
       {"",
        "\n\n+CUSD: 0,\"00530061006C0064006F003A002000520024002000310030002C00300030002E0020"
        "00560061006C00690064006100640065003A002000330030002F00300036002F0032003000320034\",15"
        "\n\n"}});
}

TEST_F(ClientSession, ADataCallEscapesToCommandsAndHangsUp) {
  // A guard time of 200 ms (S12 in fiftieths of a second) keeps it short.
  run({{"ATS12=10\r", "ATS12=10\n\n\nOK\n\n"},
       {"ATD*99***1#\r", "ATD*99***1#\n\n\nCONNECT\n\n"},
       // Online: what the host sends is data, looped back, never a command.
       {"AT\r", "AT\n"},
       {"data+++", "data+++"}});  // no guard time before the pluses: data
  std::this_thread::sleep_for(300ms);
  port_->write("+++");
  EXPECT_EQ(port_->read_for(100ms), "");  // the guard time after them first
  run({{"", kOk},
       {"AT+CGATT?\r", "AT+CGATT?\n\n\n+CGATT: 1\n\n\n\nOK\n\n"},
       {"ATO\r", "ATO\n\n\nCONNECT\n\n"},
       {"ping", "ping"}});
  std::this_thread::sleep_for(300ms);
  port_->write("+++");
  run({{"", kOk},
       {"ATH\r", "ATH\n\n\nNO CARRIER\n\n"},
       {"ATO\r", "ATO\n\n\nNO CARRIER\n\n"},
       {"ATD*99#\r", "ATD*99#\n\n\nCONNECT\n\n"}});
}

TEST_F(ClientSession, VoiceCallsDialledByToneAndHungUp) {
  run({{"ATE0\r", "ATE0\n\n\nOK\n\n"},
       {"ATH\r", kOk},  // nothing to hang up
       {"ATDT+5511912345678;\r", kOk},
       {"AT+CLCC\r", "\n\n+CLCC: 1,0,2,0,0,\"+5511912345678\",145\n\n\n\nOK\n\n"},
       {"ATH\r", kOk},
       {"ATDP190;\r", kOk},
       {"ATH0\r", kOk},
       {"AT+CLCC\r", kOk},
       {"AT+CRC=1\r", kOk}});
  EXPECT_EQ(sim_.control("ring +5521912345678"), "ok\n");
  run({{"", "\n\n+CRING: VOICE\n\n"}, {"ATA\r", kOk}, {"ATH\r", kOk}});
}

}  // namespace
