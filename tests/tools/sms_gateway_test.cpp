// What an SMS gateway meets: long messages that arrive in parts (in order,
// in another order, one of them missing), status reports of the messages
// it sends, the acknowledgements of phase 2+ (AT+CSMS=1, AT+CNMA) and what
// the module does when one does not come, and text mode's hexadecimal
// data.
#include <algorithm>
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

class Gateway : public SimulatorTest {
 protected:
  void SetUp() override {
    sim_.set_echo(false);
    set("message", "none");
  }

  void set(const std::string &key, const std::string &value) {
    std::string error;
    ASSERT_TRUE(sim_.set_state(key, value, error)) << key << ": " << error;
  }

  // The TPDUs of the store, in the order they arrived.
  std::vector<sms::Message> stored() {
    std::vector<sms::Message> tpdus;
    for (const Model::StoredMessage &message : sim_.model_snapshot().messages) {
      auto decoded = sms::decode_stored(sms::from_hex(message.pdu).value_or(""));
      if (auto *tpdu = std::get_if<sms::Message>(&decoded)) tpdus.push_back(*tpdu);
    }
    return tpdus;
  }

  HostPort port_{sim_.link()};
};

std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? " palavra" : "palavra") + std::to_string(i);
  return text;
}

const std::string kLong = words(40);                           // 3 parts of the default alphabet
const std::string kLongUcs2 = "Reunião às 10h. " + words(10);  // 2 parts of UCS2

struct DeliveryCase {
  const char *name;
  const char *options;
  std::string text;
  std::vector<int> arrival;  // the parts' numbers, in the order they arrive
  int dcs;
  std::size_t header;  // octets of the concatenation header, its length octet included
};
void PrintTo(const DeliveryCase &c, std::ostream *out) {
  *out << c.name;
}

class LongMessages : public Gateway, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(LongMessages, ArriveInPartsEachAnnounced) {
  const DeliveryCase &c = GetParam();
  EXPECT_EQ(
      sim_.control("deliver " + std::string(c.options) + " +5521988887777 \"" + c.text + "\""),
      "ok\n");
  std::string expected;
  for (std::size_t i = 1; i <= c.arrival.size(); ++i)
    expected += "\n\n+CMTI: \"SM\"," + std::to_string(i) + "\n\n";
  EXPECT_EQ(port_.read_until(expected), expected);

  const std::vector<sms::Message> parts = stored();
  ASSERT_EQ(parts.size(), c.arrival.size());
  std::vector<std::string> texts(3);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    ASSERT_TRUE(parts[i].part) << i;
    EXPECT_EQ(parts[i].part->sequence, c.arrival[i]);
    EXPECT_EQ(parts[i].part->reference, parts[0].part->reference);
    EXPECT_EQ(parts[i].dcs, c.dcs);
    EXPECT_EQ(parts[i].header.size(), c.header);
    EXPECT_EQ(parts[i].address.number, "+5521988887777");
    texts[static_cast<std::size_t>(parts[i].part->sequence - 1)] = parts[i].text;
  }
  const int total = parts[0].part->total;
  std::string joined;
  for (int i = 0; i < total; ++i)
    joined += texts[static_cast<std::size_t>(i)];
  if (c.arrival.size() == static_cast<std::size_t>(total)) {
    EXPECT_EQ(joined, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, LongMessages,
    ::testing::Values(DeliveryCase{"in_order", "", kLong, {1, 2, 3}, 0, 6},
                      DeliveryCase{"sixteen_bit_reference", "reference=16", kLong, {1, 2, 3}, 0, 7},
                      DeliveryCase{"in_another_order", "order=3,1,2", kLong, {3, 1, 2}, 0, 6},
                      DeliveryCase{"one_withheld", "withhold=2", kLong, {1, 3}, 0, 6},
                      DeliveryCase{"ucs2", "", kLongUcs2, {1, 2}, 8, 6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Gateway, ShuffledPartsAllArriveAndEachMessageHasItsOwnReference) {
  EXPECT_EQ(sim_.control("deliver order=shuffled +5521988887777 \"" + kLong + "\""), "ok\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 \"" + kLong + "\""), "ok\n");
  const std::vector<sms::Message> parts = stored();
  ASSERT_EQ(parts.size(), 6u);
  std::vector<int> sequences;
  for (std::size_t i = 0; i < 3; ++i)
    sequences.push_back(parts[i].part->sequence);
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3}));
  EXPECT_NE(parts[0].part->reference, parts[3].part->reference);
}

TEST_F(Gateway, ADeliveryThatCannotBeMadeLeavesTheStoreAsItWas) {
  for (const char *options :
       {"order=4,1", "order=1,1", "order=x", "reference=9", "withhold=4", "colour=red"}) {
    EXPECT_TRUE(
        sim_.control("deliver " + std::string(options) + " +5521988887777 \"" + kLong + "\"")
            .starts_with("error: "))
        << options;
  }
  set("message_capacity", "2");
  EXPECT_EQ(sim_.control("deliver +5521988887777 \"" + kLong + "\""),
            "error: the store SM is full\n");
  EXPECT_TRUE(sim_.model_snapshot().messages.empty());
  EXPECT_EQ(port_.read_for(50ms), "");
}

// Shown at once in text mode: the data of a part in hexadecimal, and with
// +CSDH=1 the fields that say so (<fo> 68: a header; <dcs> 0).
TEST_F(Gateway, APartShownAtOnceInTextMode) {
  EXPECT_EQ(ask(port_, "AT+CNMI=2,2;+CSDH=1"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.control("deliver order=1 +5521988887777 \"" + kLong + "\""), "ok\n");
  std::string shown = port_.read_until("\n\n", 1s);  // the line break before it
  shown += port_.read_until("\n\n");                 // its header
  shown += port_.read_until("\n\n");                 // and its data
  EXPECT_TRUE(shown.starts_with("\n\n+CMT: \"+5521988887777\",,\"")) << shown;
  EXPECT_NE(shown.find("\",145,68,0,0,\"+5511999990000\",145,"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n\n05000301030"), std::string::npos) << shown;
  EXPECT_TRUE(sim_.model_snapshot().messages.empty());  // shown, not stored
}

// ------------------------------------------------------ status reports --

TEST_F(Gateway, AMessageThatAsksForAReportGetsIt) {
  set("status_report_delay_ms", "50");
  // +CSMP's first octet 49: a relative validity period and TP-SRR.
  EXPECT_EQ(ask(port_, "AT+CSMP=49,167,0,0;+CNMI=2,1,0,2,0"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "Oi\x1a"), "\n\n+CMGS: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(port_.read_until("1\n\n"), "\n\n+CDSI: \"SM\",1\n\n");
  const std::string read = ask(port_, "AT+CMGR=1");
  EXPECT_TRUE(read.starts_with("\n\n+CMGR: \"REC UNREAD\",6,1,\"+5511912345678\",145,\"")) << read;
  EXPECT_TRUE(read.ends_with("\",0\n\n\n\nOK\n\n")) << read;
  EXPECT_TRUE(ask(port_, "AT+CMGL=\"REC READ\"").starts_with("\n\n+CMGL: 1,\"REC READ\",6,1,"));

  // Shown at once (<ds> 1), in PDU mode; one without TP-SRR gets none.
  EXPECT_EQ(ask(port_, "AT+CSMP=17;+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "Sem aviso\x1a"), "\n\n+CMGS: 2\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGF=0;+CNMI=2,1,0,1,0;+CMGS=17"), "\n\n> ");
  EXPECT_EQ(ask(port_, "0031000D91551119325476F80000A702CF34\x1a"), "\n\n+CMGS: 3\n\n\n\nOK\n\n");
  EXPECT_EQ(port_.read_until("+CDS: "), "\n\n+CDS: ");
  EXPECT_EQ(port_.read_until("\n\n"), "26\n\n");
  const std::string pdu = port_.read_until("\n\n");
  auto decoded = sms::decode_stored(sms::from_hex(pdu.substr(0, pdu.size() - 2)).value_or(""));
  ASSERT_TRUE(std::holds_alternative<sms::StatusReport>(decoded)) << pdu;
  EXPECT_EQ(std::get<sms::StatusReport>(decoded).reference, 3);
  EXPECT_EQ(std::get<sms::StatusReport>(decoded).status, sms::kDelivered);
  EXPECT_EQ(port_.read_for(100ms), "");  // none for message 2
}

TEST_F(Gateway, TheReportsOutcomeIsTheNetworksToSay) {
  set("status_report_outcome", "none");
  EXPECT_EQ(sim_.control("report"), "error: no message sent asked for a status report\n");
  EXPECT_EQ(ask(port_, "AT+CSMP=49;+CNMI=2,1,0,1,0"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "Oi\x1a"), "\n\n+CMGS: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(port_.read_for(100ms), "");  // none by itself
  EXPECT_EQ(sim_.control("report pending"), "ok\n");
  EXPECT_TRUE(port_.read_until(",32\n\n").starts_with("\n\n+CDS: 6,1,"));
  EXPECT_EQ(sim_.control("report failed 1"), "ok\n");
  const std::string failed = port_.read_until(",64\n\n");
  EXPECT_TRUE(failed.starts_with("\n\n+CDS: 6,1,\"+5511912345678\",145,\"")) << failed;
  EXPECT_EQ(sim_.control("report 9"), "error: no message sent with the reference 9\n");
  EXPECT_EQ(sim_.control("report soon"), "error: usage: report [delivered|pending|failed] [MR]\n");
}

// ----------------------------------------------------- acknowledgements --

TEST_F(Gateway, PhaseTwoPlusShowsOneMessageAtATimeEachAcknowledged) {
  EXPECT_EQ(ask(port_, "AT+CSMS?"), "\n\n+CSMS: 0,1,1,1\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CSMS=?"), "\n\n+CSMS: (0,1)\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA"), "\n\n+CMS ERROR: 340\n\n");  // phase 2: nothing to acknowledge
  EXPECT_EQ(ask(port_, "AT+CSMS=2"), "\n\n+CMS ERROR: 303\n\n");
  EXPECT_EQ(ask(port_, "AT+CSMS=1"), "\n\n+CSMS: 1,1,1\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMI=2,2"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA"), "\n\n+CMS ERROR: 340\n\n");  // none shown yet
  EXPECT_EQ(sim_.control("deliver +5521988887777 um"), "ok\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 dois"), "ok\n");
  EXPECT_TRUE(port_.read_until("um\n\n").starts_with("\n\n+CMT: "));
  EXPECT_EQ(port_.read_for(100ms), "");  // the second waits for the acknowledgement
  EXPECT_EQ(ask(port_, "AT+CNMA"), "\n\nOK\n\n");
  EXPECT_TRUE(port_.read_until("dois\n\n").starts_with("\n\n+CMT: "));
  // In PDU mode: an RP-ERROR, then an RP-ACK with its TPDU after the prompt.
  EXPECT_EQ(ask(port_, "AT+CMGF=0;+CNMA=2"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA=0,2"), "\n\n+CMS ERROR: 340\n\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 tres"), "ok\n");
  EXPECT_EQ(port_.read_until("+CMT: ,"), "\n\n+CMT: ,");
  port_.read_until("\n\n");  // its length
  port_.read_until("\n\n");  // and the PDU
  EXPECT_EQ(ask(port_, "AT+CNMA=3"), "\n\n+CMS ERROR: 304\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA=0,2"), "\n\n> ");
  EXPECT_EQ(ask(port_, "0000\x1a"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGF=1;+CNMA"), "\n\n+CMS ERROR: 340\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA=0"), "\n\n+CMS ERROR: 305\n\n");  // text mode has no <n>
  // Back to phase 2: what waits is shown at once.
  EXPECT_EQ(sim_.control("deliver +5521988887777 quatro"), "ok\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 cinco"), "ok\n");
  EXPECT_TRUE(port_.read_until("quatro\n\n").starts_with("\n\n+CMT: "));
  EXPECT_EQ(ask(port_, "AT+CSMS=0"), "\n\n+CSMS: 1,1,1\n\n\n\nOK\n\n");
  EXPECT_TRUE(port_.read_until("cinco\n\n").starts_with("\n\n+CMT: "));
  EXPECT_EQ(ask(port_, "AT+CNMA"), "\n\n+CMS ERROR: 340\n\n");
  EXPECT_TRUE(sim_.model_snapshot().messages.empty());
}

// An acknowledgement that does not come in time: the module routes no more
// messages or reports to the host (<mt> and <ds> 0) and keeps the message,
// which the network sends again, in the store.
TEST_F(Gateway, AnAcknowledgementThatDoesNotComeStopsTheRouting) {
  set("acknowledgement_timeout_ms", "100");
  EXPECT_EQ(ask(port_, "AT+CSMS=1;+CNMI=2,2,0,1,0"), "\n\n+CSMS: 1,1,1\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 um"), "ok\n");
  EXPECT_EQ(sim_.control("deliver +5521988887777 dois"), "ok\n");
  EXPECT_TRUE(port_.read_until("um\n\n").starts_with("\n\n+CMT: "));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ask(port_, "AT+CNMI?"), "\n\n+CNMI: 2,0,0,0,0\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CNMA"), "\n\n+CMS ERROR: 340\n\n");
  const Model model = sim_.model_snapshot();
  ASSERT_EQ(model.messages.size(), 2u);
  EXPECT_EQ(model.messages[0].text, "um");
  EXPECT_EQ(model.messages[1].text, "dois");
  EXPECT_EQ(model.messages[1].status, "REC UNREAD");
}

// ------------------------------------------------------------ text mode --

// 8-bit and UCS2 data, and any data behind a header, are written in
// hexadecimal (TS 27.005 3.1).
TEST_F(Gateway, TextModeTakesHexadecimalDataAsCsmpAsks) {
  EXPECT_EQ(ask(port_, "AT+CSMP=17,167,0,8;+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "004F006C00E1\x1a"), "\n\n+CMGS: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGW=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "004F006C00E1\x1a"), "\n\n+CMGW: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGR=1"),
            "\n\n+CMGR: \"STO UNSENT\",\"+5511912345678\",\n\nOlá\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "004F006C00E\x1a"), "\n\n+CMS ERROR: 305\n\n");
  // A header (first octet 81): part 2 of 2, reference 7, "fim" packed
  // after it.
  EXPECT_EQ(ask(port_, "AT+CSMP=81,167,0,0;+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "050003070202CCE936\x1a"), "\n\n+CMGS: 2\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port_, "AT+CMGS=\"+5511912345678\""), "\n\n> ");
  EXPECT_EQ(ask(port_, "0500030702\x1a"), "\n\n+CMS ERROR: 305\n\n");  // the header cut short
  const Model model = sim_.model_snapshot();
  ASSERT_EQ(model.sent.size(), 2u);
  EXPECT_EQ(model.sent[0].text, "Olá");
  EXPECT_EQ(model.sent[0].dcs, 8);
  EXPECT_EQ(model.sent[1].text, "fim");
  EXPECT_EQ(model.sent[1].concatenation, 7);
  EXPECT_EQ(model.sent[1].part, 2);
}

// ----------------------------------------------------------- and the rest --

// The parts of a message sent are one entry once all went, texts in UTF-8
// as they are.
TEST_F(Gateway, ShowSentJoinsThePartsAndKeepsUtf8) {
  const std::vector<std::string> texts = sms::split_message(kLongUcs2 + "\nfim");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(ask(port_, "AT+CMGF=0"), "\n\nOK\n\n");
  for (const int sequence : {2, 1}) {
    const sms::Encoded pdu =
        sms::encode(sms::Message{.deliver = false,
                                 .address = sms::address_of("+5511912345678"),
                                 .dcs = 8,
                                 .part = sms::Concatenation{66, 2, sequence},
                                 .text = texts[static_cast<std::size_t>(sequence - 1)]});
    EXPECT_EQ(ask(port_, "AT+CMGS=" + std::to_string(pdu.tpdu_length)), "\n\n> ");
    EXPECT_TRUE(ask(port_, pdu.hex + "\x1a").ends_with("\n\nOK\n\n"));
  }
  EXPECT_EQ(sim_.control("show sent"),
            "sent = \"1,\\\"+5511912345678\\\",\\\"" + kLongUcs2 + "\\nfim\\\",66,2\"\nok\n");
}

TEST_F(Gateway, ANameTheSetCannotCarryIsAnEquipmentError) {
  EXPECT_EQ(ask(port_,
                "AT+CSCS=\"GSM\";+CPBW=,\"190\",129,\"Pol\xC3\xAD"
                "cia\""),
            "\n\n+CME ERROR: 25\n\n");
  EXPECT_EQ(ask(port_, "AT+CMEE=2;+CPBF=\"\xC3\xAD\""),
            "\n\n+CME ERROR: invalid characters in text string\n\n");
  EXPECT_EQ(ask(port_, "AT+CMEE=0;+CPBF=\"\xC3\xAD\""), "\n\nERROR\n\n");
}

}  // namespace
