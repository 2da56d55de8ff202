// The library's operations against modules with the quirks users meet in
// the field: what each operation gives when the module departs from the
// standard.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "quirks/quirky.hpp"
#include "quorvel.h"

namespace quorvel::testing {
namespace {

constexpr char kImei[] = "867698041234567";

// ------------------------------------------------------------- echo off --

TEST_F(Quirky, EchoOffLosesTheValuesThatFollowTheEcho) {
  quirks({"no-echo"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), -1);
  EXPECT_STREQ(text_, "----");
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), -1);
  EXPECT_EQ(mcc_, -1);
  EXPECT_EQ(mnc_, -1);

  // What has a response prefix is found all the same.
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, "\"ZAV Telecom\"");
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

// ----------------------------------------------------------- missing OK --

TEST_F(Quirky, AReplyWithoutItsOkIsNoAnswer) {
  quirks({"missing-ok"});
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);  // a bare OK still comes
  EXPECT_EQ(status_, 1);
  // The line reader waits for a final result code that never comes.
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), -1);
  EXPECT_STREQ(text_, "untouched");
  EXPECT_EQ(sim().count("AT+COPS?"), 1);
}

// ----------------------------------------------------- error without blank --

TEST_F(Quirky, ErrorNumbersWithoutTheBlankAreErrorsAllTheSame) {
  quirks({"cme-without-blank"});
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  EXPECT_EQ(quorvel_setPIN_wRetry("0000", 3), -1);
  EXPECT_EQ(sim().count("AT+CPIN=0000"), 1);  // refused, so not sent again
  EXPECT_EQ(sim().model_snapshot().pin_attempts_left, 2);
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 0), 0);

  sim().model([](modemsim::Model &m) { m.sim_inserted = false; });
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), -1);
  EXPECT_EQ(mcc_, -1);
  char pin_state[QUORVEL_PIN_STATUS_SIZE] = "";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(pin_state, 0), -1);
  EXPECT_STREQ(pin_state, "Sem informação");
}

// ------------------------------------------------------ unsolicited lines --

TEST_F(Quirky, UnsolicitedLinesBeforeTheEchoDoNotHideIt) {
  quirks({"urc-before-echo=+CREG: 1"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, kImei);
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), 0);
  EXPECT_EQ(mcc_, 724);
  EXPECT_EQ(mnc_, 5);
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "\n\n+CREG: 1\n\nAT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

TEST_F(Quirky, UnsolicitedLinesBeforeTheOkLeaveTheReplyWhole) {
  quirks({"urc-before-ok=+CUSD: 0,\"Saldo R$ 5,00\",15"});
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, "\"ZAV Telecom\"");
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, kImei);
  // The prompt-aware reader takes the "+CUSD:" for a USSD answer and ends
  // at the silence after it, with everything read.
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(),
            "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\n+CUSD: 0,\"Saldo R$ 5,00\",15\n\n\n\nOK\n\n");
}

// An unsolicited line, and the line feeds around it, use up none of the
// line reader's slices: the SIM queries, read with six slices, get their
// answer although a line came with it.
TEST_F(Quirky, UnsolicitedLinesLeaveTheSimQueriesTheirSlices) {
  for (const char *quirk : {"urc-before-echo=+CREG: 2", "urc-before-ok=RING"}) {
    quirks({quirk});
    char text[QUORVEL_PIN_STATUS_SIZE] = "";
    EXPECT_EQ(quorvel_getPINStatus_wRetry(text, 0), 0) << quirk;
    EXPECT_STREQ(text, "READY") << quirk;
    EXPECT_EQ(quorvel_getSIMlockstatus_wRetry(text, 0), 0) << quirk;
    EXPECT_STREQ(text, "1") << quirk;
  }
}

// A reply of several lines with an unsolicited line inside it comes whole
// within the line reader's slices, and a "+CREG:" indication is not taken
// for the answer to "AT+CREG?".
TEST_F(Quirky, UnsolicitedLinesInsideALongReply) {
  sim().on("ATI",
           Reply().line("Quorvel Sim").line("QV-1").line("RING").line("Revision: QVSIM01A01").ok());
  char version[QUORVEL_VERSION_SIZE] = "";
  EXPECT_EQ(quorvel_getVersionModule_wRetry(version, 0), 0);
  EXPECT_STREQ(version, "QVSIM01A01");

  sim().on("AT+CREG?", Reply().line("+CREG: 1").line("+CREG: 0,5").ok());
  int stat = 7;
  EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), 0);
  EXPECT_EQ(stat, 5);
  sim().on("AT+CREG?", Reply().line("+CREG: 1").ok());  // only the indication
  EXPECT_EQ(quorvel_getStatusRegister_wRetry(&stat, 0), -1);
  EXPECT_EQ(stat, -1);
}

TEST_F(Quirky, UnsolicitedLinesBetweenReplyLinesAreStepsOverWhereThereIsAPrefix) {
  quirks({"urc-between-lines=RING"});
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, "\"ZAV Telecom\"");
  char number[QUORVEL_SIM_NUMBER_SIZE] = "";
  EXPECT_EQ(quorvel_getSimNumber_wRetry(number, 0), 0);
  EXPECT_STREQ(number, "\"+5511987654321\"");
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), 0);
  EXPECT_EQ(mcc, 724);
  EXPECT_EQ(mnc, 5);
}

// The IMEI and the IMSI are taken right after the echo; an unsolicited line
// between the echo and the value must not be taken for the value.
TEST_F(Quirky, UnsolicitedLinesBetweenTheEchoAndTheValueAreNotTheValue) {
  quirks({"urc-between-lines=RING"});
  const int imei = quorvel_getIMEI_wRetry(text_, 0);
  EXPECT_NE(std::string(text_), "RING");
  EXPECT_EQ(imei, 0);
  EXPECT_STREQ(text_, kImei);
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), 0);
  EXPECT_EQ(mcc_, 724);
  EXPECT_EQ(mnc_, 5);
}

// ---------------------------------------------------------- split replies --

TEST_F(Quirky, RepliesCutInsideTheirLineEndsReadTheSame) {
  quirks({"split-after=\"\\r\"", "split-gap=100"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, kImei);
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, "\"ZAV Telecom\"");
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), 0);
  EXPECT_EQ(mcc_, 724);
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

TEST_F(Quirky, RepliesInPiecesOfThreeBytesReadTheSame) {
  quirks({"split-every=3", "split-gap=20"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, kImei);
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 2), 0);
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 2), -1);  // no PIN asked for now: refused
  EXPECT_EQ(sim().count("AT+CPIN=1234"), 2);
}

// A gap longer than the port's half-second read timeout ends the line
// reader's chunk in the middle of a line end.
TEST_F(Quirky, ALongGapInsideTheLineEndOfOkStillEndsTheReply) {
  quirks({"split-after=\"OK\\r\"", "split-gap=700"});
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(quorvel_getOperator_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, "\"ZAV Telecom\"");
}

TEST_F(Quirky, APromptCutInsideStillEndsThePassthrough) {
  quirks({"split-after=>", "split-gap=300"});
  EXPECT_EQ(pass_through("AT+CMGS=\"+5511912345678\""), 0);
  EXPECT_TRUE(reply_text().starts_with("AT+CMGS=\"+5511912345678\"\n\n\n\n>")) << reply_text();
}

// -------------------------------------------------------------- slow ones --

// A module busy with a command takes the next command line only once it has
// answered: the answer to a command whose caller gave up comes first, then
// the echo of the next command and its own answer. The late answer is never
// the next command's value, whichever reader reads it, with or without the
// module's echo.
using LateAnswer = Quirky;

TEST_F(LateAnswer, TheLateImeiIsNotTheNextImsi) {
  quirks({"slow=7500 AT+GSN"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), -1);
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), 0);
  EXPECT_EQ(mcc_, 724);
  EXPECT_EQ(mnc_, 5);
}

TEST_F(LateAnswer, TheLateImsiIsNotTheNextImei) {
  quirks({"slow=7500 AT+CIMI"});
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc_, &mcc_, 0), -1);
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), 0);
  EXPECT_STREQ(text_, kImei);
}

// The prompt-aware reader waits 1 s for a first byte: this late answer
// comes half a second after the IMEI caller gave up.
TEST_F(LateAnswer, ThePromptAwareReaderStepsOverItToo) {
  quirks({"slow=7500 AT+GSN"});
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), -1);
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

// Without the echo the bytes cannot tell the late answer from the next
// one: the module is made to echo for the next command, which it echoes
// only after its late answer, and is left without the echo again.
TEST_F(LateAnswer, WithoutTheEchoTheModuleEchoesTheNextCommand) {
  quirks({"no-echo", "slow=7500 AT+GSN"});  // the IMEI caller waits 7 s without an echo
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 0), -1);
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
  EXPECT_EQ(pass_through("AT+CGMI"), 0);
  EXPECT_EQ(reply_text(), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

// A module without echo answers every read of an NV item 300 ms late: a
// caller killed while its read of the IMS item is under way leaves that
// answer to come, and none of twenty reads of another item takes it.
TEST_F(LateAnswer, AKilledReadersAnswerIsNoOtherReadsWithoutTheEcho) {
  quirks({"no-echo", "slow=300 AT+QNVFR"});
  ASSERT_TRUE(killed_while_answered(
      sim(),
      [] {
        int ims = -1;
        quorvel_getQNVFRIMS_wRetry(&ims, 0);
      },
      100ms));

  for (int read = 0; read < 20; ++read) {
    int sms_only = -1;  // the IMS item reads 1, this one 0
    EXPECT_EQ(quorvel_getQNVFRSMS_wRetry(&sms_only, 0), 0) << read;
    EXPECT_EQ(sms_only, 0) << read;
  }
}

// The passthrough after a command whose caller gave up, each answered late:
// the file holds the answer to the command written, not the late one.
TEST_F(LateAnswer, ThePassthroughStoresItsOwnCommandsAnswer) {
  quirks({"no-echo", "slow=1500 AT+CGSN", "slow=300 AT+CIMI"});
  EXPECT_EQ(pass_through("AT+CGSN"), -1);  // nothing within the first second
  EXPECT_EQ(pass_through("AT+CIMI"), 0);
  EXPECT_NE(reply_text().find("724051234567890"), std::string::npos) << reply_text();
  EXPECT_EQ(reply_text().find(kImei), std::string::npos) << reply_text();
}

// A module without echo that sends an unsolicited line 50 ms after each
// answer: every operation is answered as with the echo, at once.
TEST_F(LateAnswer, AnUnsolicitedLineAfterEachAnswerIsNoLateAnswer) {
  quirks({"no-echo", "urc-after-ok=50 +CREG: 1"});
  int rssi = -5, ber = -5, stat = -5, used = -5;
  float voltage = 0;
  char technology[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
  const auto start = modemsim::Clock::now();
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), 0);
  EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), 0);
  EXPECT_EQ(quorvel_getSignalLevel2G_3G_wRetry(&stat, 0), 0);
  EXPECT_EQ(quorvel_getVoltageModule_wRetry(&voltage, 0), 0);
  EXPECT_EQ(quorvel_getAccessTecnology_wRetry(technology, 0), 0);
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 2);
  EXPECT_EQ(quorvel_getVersionModule_wRetry(text_, 0), 0);
  EXPECT_LT(ms_between(start, modemsim::Clock::now()), 1000);
  EXPECT_EQ(rssi, -73);
  EXPECT_STREQ(technology, "FDD LTE");
}

// A call rings (RING every second) at a module without echo: every one of
// forty signal readings is answered.
TEST_F(LateAnswer, ARingingCallIsNoLateAnswer) {
  quirks({"no-echo"});
  sim().model([](modemsim::Model &m) {
    m.urc_port = "usbat";
    m.ring_interval_ms = 1000;
  });
  ASSERT_EQ(sim().control("ring +5511988887777"), "ok\n");
  for (int reading = 0; reading < 40; ++reading) {
    int rssi = -5, ber = -5;
    EXPECT_EQ(quorvel_getSignalLevel2G_wRetry(&rssi, &ber, 0), 0) << reading;
    EXPECT_EQ(rssi, -73) << reading;
    std::this_thread::sleep_for(100ms);
  }
}

// ----------------------------------------------------------------- reboot --

TEST_F(Quirky, APortThatVanishesDuringARebootIsBackForTheRetries) {
  quirks({"reboot=1200"});
  sim().on("AT+CFUN=1,1", Reply().ok());
  EXPECT_EQ(pass_through("AT+CFUN=1,1"), 0);

  // While the module is away the port cannot be opened.
  const auto deadline = modemsim::Clock::now() + 3s;
  struct stat link {};
  while (lstat(port_path_.c_str(), &link) == 0 && modemsim::Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  {
    Captured out;
    EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), -1);
    EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
  }
  EXPECT_EQ(status_, -1);
  // Retries 100 ms apart bridge the reboot.
  EXPECT_EQ(quorvel_getIMEI_wRetry(text_, 40), 0);
  EXPECT_STREQ(text_, kImei);
  EXPECT_EQ(sim().openings(), 2);
}

TEST_F(Quirky, AModuleThatRebootsInsteadOfAnsweringIsTriedAgainOnceItIsBack) {
  sim().once("AT", Reply().pause(100ms).reboot(800ms));
  {
    Captured quiet;  // "Erro ao abrir a porta" while the module is away
    EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 30), 0);
  }
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(sim().count("AT"), 2);
}

// ------------------------------------------------------ interpreter state --

TEST_F(Quirky, RefusedCodesAreRefusedWhateverTheErrorFormat) {
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  for (const char *cmee : {"0", "1", "2"}) {
    std::string error;
    ASSERT_TRUE(sim().set_state("cmee", cmee, error)) << error;
    EXPECT_EQ(quorvel_setPIN_wRetry("9999", 3), -1) << "AT+CMEE=" << cmee;
  }
  EXPECT_EQ(sim().count("AT+CPIN=9999"), 3);  // each refused at once
  EXPECT_EQ(sim().model_snapshot().pin_state(), "SIM PUK");
}

// A module switched to numeric result codes (ATV0) ends its replies with
// "0" and a CR, which no reader of the library takes for a final result
// code: the library relies on verbose result codes.
TEST_F(Quirky, NumericResultCodesAreNoAnswer) {
  std::string error;
  ASSERT_TRUE(sim().set_state("verbose", "no", error)) << error;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status_, 0), -1);
  EXPECT_EQ(status_, -1);
}

}  // namespace
}  // namespace quorvel::testing
