// The operation families against modules with field quirks, where a family
// meets what the identity and SIM queries do not: the SMS prompt and its
// text, a listing read to its OK, a USSD answer after the OK, a call list
// with a call ringing, a module that reboots under a locked card; and the
// module states of the scenario files kept with these tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quirks/quirky.hpp"
#include "quorvel.h"

namespace quorvel::testing {
namespace {

constexpr char kDestination[] = "+5511912345678";
constexpr char kBalance[] = "\n\n+CUSD: 0,\"Saldo: R$ 10,00. Validade: 30/06/2024\",15\n\n";

class Families : public Quirky {
 protected:
  void SetUp() override {
    Quirky::SetUp();
    // The network answers USSD requests at once: the tests wait for the
    // silence after the answer, not for the network.
    sim().model([](modemsim::Model &m) { m.ussd_answer_delay_ms = 100; });
  }

  int send_sms(const char *text = "Oi") {
    return quorvel_sendSMS_wRetry(kDestination, text, &result_, 0);
  }
  int ussd(const char *code) { return quorvel_USSDHandler_wRetry(answer_, 0, code, 0); }

  int result_ = 7;
  char answer_[QUORVEL_USSD_RESULT_SIZE] = "untouched";
  char listing_[4 * QUORVEL_SMS_BLOCK_SIZE] = "";
};

// ------------------------------------------------------------------- SMS --

// The prompt that answers the send command is the prompt, echo or no
// echo: the text goes out after it.
TEST_F(Families, WithoutTheEchoTheTextGoesOutAfterThePrompt) {
  quirks({"no-echo"});
  EXPECT_EQ(send_sms(), 0);
  EXPECT_EQ(result_, 1);
  ASSERT_EQ(sim().model_snapshot().sent.size(), 1u);
  EXPECT_EQ(sim().model_snapshot().sent[0].text, "Oi");
}

// A module that still waits for the text after the library gave up on
// its prompt would take the next commands for message text, and answer none
// of them until the text ends: the library leaves the prompt (ESC) before it
// returns.
TEST_F(Families, APromptTheLibraryGaveUpOnDoesNotSwallowTheNextCommands) {
  quirks({"slow=2500 AT+CMGS"});
  EXPECT_EQ(send_sms(), -1);
  EXPECT_EQ(result_, 7);
  int used = 7;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 2);
  EXPECT_EQ(used, 0);
  EXPECT_TRUE(sim().model_snapshot().sent.empty());
}

TEST_F(Families, APromptCutInsideStillTakesTheText) {
  quirks({"split-after=>", "split-gap=300"});
  EXPECT_EQ(send_sms("Chego as 10"), 0);
  EXPECT_EQ(result_, 1);
  ASSERT_EQ(sim().model_snapshot().sent.size(), 1u);
  EXPECT_EQ(sim().model_snapshot().sent[0].text, "Chego as 10");
}

// A message arriving while one is sent: "+CMTI:" between the prompt and
// the message reference.
TEST_F(Families, ANewMessageBetweenThePromptAndTheReferenceLeavesTheSendWhole) {
  quirks({"urc-between-lines=+CMTI: \"SM\",3"});
  EXPECT_EQ(send_sms(), 0);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(sim().model_snapshot().sent.size(), 1u);
  int used = 7;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 2);  // the "+CPMS:" line is found after it
}

TEST_F(Families, AnErrorNumberWithoutTheBlankStillRefusesTheText) {
  quirks({"cme-without-blank"});
  sim().model([](modemsim::Model &m) { m.registered = false; });  // "+CMS ERROR:331"
  EXPECT_EQ(send_sms(), -1);
  EXPECT_EQ(result_, 7);
}

// The listing is kept as it came: an unsolicited line before its OK is in
// it, between the last message and the OK.
TEST_F(Families, AStoredListingWithAnUnsolicitedLineInIt) {
  scenario("stored_messages.scn");
  quirks({"urc-before-ok=+CMTI: \"SM\",8"});
  EXPECT_EQ(quorvel_getSMS_wRetry(listing_, 4, 0), 0);
  const std::string listing = listing_;
  const std::size_t draft = listing.find("+CMGL: 7,\"STO UNSENT\",\"+5531999990000\"");
  const std::size_t unsolicited = listing.find("+CMTI: \"SM\",8");
  ASSERT_NE(draft, std::string::npos) << listing;
  EXPECT_LT(listing.find("+CMGL: 1,"), listing.find("+CMGL: 4,\"REC UNREAD\""));
  EXPECT_GT(unsolicited, draft);
  EXPECT_LT(unsolicited, listing.rfind("OK\n\n"));
  int used = 7;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 3);
  EXPECT_EQ(used, 0);
}

// Without the count's OK the listing could not be told whole: it is not
// asked for, and no message is marked read.
TEST_F(Families, WithoutItsOksTheStoreIsNotListed) {
  quirks({"missing-ok"});
  EXPECT_EQ(quorvel_getSMS_wRetry(listing_, 4, 0), -1);
  EXPECT_FALSE(sim().received("AT+CMGL=\"ALL\""));
}

TEST_F(Families, AStoredStoreFromAScenarioIsCountedAndDeleted) {
  scenario("stored_messages.scn");
  int deleted = 7;
  EXPECT_EQ(quorvel_delSMS_wRetry("4", &deleted, 0), 0);
  EXPECT_EQ(deleted, 1);
  int used = 7;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 2);
  EXPECT_EQ(quorvel_delSMS_wRetry("ALL", &deleted, 0), 0);
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 0);
}

// ------------------------------------------------------------------ USSD --

TEST_F(Families, AUssdAnswerCutInsideItsLineWithShortGapsIsWhole) {
  quirks({"split-after=Saldo:", "split-gap=300"});
  EXPECT_EQ(ussd("*222#"), 0);
  EXPECT_STREQ(answer_, kBalance);
}

// The USSD reader ends at the first half second of silence once the
// "+CUSD: " answer has come whole: an answer cut inside its line by a longer
// gap waits for its rest and is never taken cut short.
TEST_F(Families, AUssdAnswerCutInsideItsLineByALongGapIsNotTakenCutShort) {
  quirks({"split-after=Saldo:", "split-gap=700"});
  const int result = ussd("*222#");
  if (result == 0) {
    EXPECT_STREQ(answer_, kBalance);
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(answer_, "untouched");
  }
}

TEST_F(Families, AUssdErrorNumberWithoutTheBlankIsReadAllTheSame) {
  quirks({"cme-without-blank"});
  sim().model([](modemsim::Model &m) { m.registered = false; });
  EXPECT_EQ(ussd("*222#"), -2);
  EXPECT_STREQ(answer_, "Sem conexão com a operadora.");
}

// Without the echo the request's OK is still thrown away and the answer
// after it read.
TEST_F(Families, AUssdAnswerNeedsNoEcho) {
  quirks({"no-echo"});
  EXPECT_EQ(ussd("*222#"), 0);
  EXPECT_STREQ(answer_, kBalance);
  EXPECT_EQ(sim().model_snapshot().urc_port, "uart1");
}

// ----------------------------------------------------------------- calls --

// A module that rings on the AT port although its unsolicited results are
// routed elsewhere.
TEST_F(Families, ACallRingingDuringTheCallListQueryIsReported) {
  scenario("call_ringing.scn");
  quirks({"urc-before-ok=RING"});
  int status = 7, direction = 7, id = 7;
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  EXPECT_EQ(status, 4);  // incoming
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), 0);
  EXPECT_EQ(id, 1);
  char number[QUORVEL_CALL_NUMBER_SIZE] = "";
  EXPECT_EQ(quorvel_getPhoneNumber_wRetry(number, 0), 0);
  EXPECT_STREQ(number, "+5511912345678");
}

// Two calls in the list and a RING before the OK: the RING uses up none of
// the line reader's slices, and the reports are those without it.
TEST_F(Families, ARingAfterTwoCallsLeavesTheCallListWhole) {
  scenario("call_ringing.scn");
  sim().control("set call 2,0,0,0,0,\"+5521987654321\",145");
  int status = 7, direction = 7, id = 7;
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), 0);  // without the RING
  EXPECT_EQ(id, 1);
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  const int quiet_status = status, quiet_direction = direction;
  quirks({"urc-before-ok=RING"});
  status = direction = id = 7;
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  EXPECT_EQ(status, quiet_status);
  EXPECT_EQ(direction, quiet_direction);
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), 0);
  EXPECT_EQ(id, 1);
}

TEST_F(Families, ARingingCallFromAScenarioIsAnsweredAndEnded) {
  scenario("call_ringing.scn");
  EXPECT_EQ(quorvel_answerCall_wRetry(0), 0);
  int status = 7, direction = 7;
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  EXPECT_EQ(status, 0);  // active
  EXPECT_EQ(quorvel_disconnectCall_wRetry(0), 0);
  EXPECT_EQ(quorvel_disconnectCall_wRetry(0), -1);  // nothing left to end
  EXPECT_TRUE(sim().model_snapshot().calls.empty());
}

// ------------------------------------------------------------ no network --

TEST_F(Families, WithoutTheNetworkEachFamilyFailsItsOwnWay) {
  scenario("no_network.scn");
  int stat = 7;
  EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), 0);
  EXPECT_EQ(stat, 2);  // searching
  int rssi = 7, ber = 7;
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), 0);
  EXPECT_EQ(rssi, NO_SERVICE_MARK);  // index 99, not known
  EXPECT_EQ(send_sms(), -1);
  EXPECT_EQ(result_, 7);
  EXPECT_EQ(ussd("*222#"), -2);
  EXPECT_STREQ(answer_, "Sem conexão com a operadora.");
  {
    Captured trace;                                            // "Buffer Returned: ..."
    EXPECT_EQ(quorvel_startCall_wRetry(kDestination, 0), -1);  // "NO CARRIER"
  }
  EXPECT_TRUE(sim().model_snapshot().calls.empty());
}

// A registration report on the port before the reply is not the reply:
// the state is the answer's, not the report's 5.
TEST_F(Families, ARegistrationReportBeforeTheReplyIsNotTheState) {
  quirks({"urc-before-echo=+CREG: 5"});
  int stat = 7;
  EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), 0);
  EXPECT_EQ(stat, 1);
}

// ----------------------------------------------------------------- reboot --

// The module reboots after the reboot command; the port is back with the
// card locked again, and the SIM queries and the SMS see it so.
TEST_F(Families, AfterARebootTheCardWaitsForItsPinAgain) {
  quirks({"reboot=600"});
  EXPECT_EQ(quorvel_rebootModule_wRetry(0), 0);
  char pin[QUORVEL_PIN_STATUS_SIZE] = "";
  {
    Captured quiet;  // "Erro ao abrir a porta" while the module is away
    EXPECT_EQ(quorvel_getPINStatus_wRetry(pin, 30), 0);
  }
  EXPECT_STREQ(pin, "SIM PIN");
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), -1);
  EXPECT_EQ(send_sms(), -1);
  EXPECT_EQ(result_, 7);
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 0), 0);
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), 0);
  EXPECT_EQ(mcc_, 724);
  EXPECT_GT(sim().openings(), 1);
}

}  // namespace
}  // namespace quorvel::testing
