// Exchanges in a session against the simulator: the classified reply, the
// same for every way the module's bytes are cut, and the session's shape
// (several commands in one hold of the lock, reopening, the USSD and
// blind-search windows).
#include "transport/session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"
#include "support/readers.hpp"

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SplitCase {
  std::string name;
  Read how;
  std::string answer;  // the module's bytes after its echo
  int read;            // the reader's own result
  Outcome outcome;
  int code;
};
void PrintTo(const SplitCase &c, std::ostream *out) {
  *out << c.name;
}

class SplitReplies : public ModemTest, public ::testing::WithParamInterface<SplitCase> {
 protected:
  quorvel::Reply<512> exchange() {
    Session session;
    return session.exchange<512>("AT+QTEST", GetParam().how);
  }
};

// The module's answer cut in two at every byte, with a short gap between
// the pieces: each cut gives the same ending and the same text.
TEST_P(SplitReplies, EndTheSameWhereverTheyAreCut) {
  const SplitCase &c = GetParam();
  sim().set_echo_line_feed(false);
  sim().on("AT+QTEST", Reply().raw(c.answer));
  const quorvel::Reply<512> whole = exchange();
  ASSERT_EQ(whole.outcome, c.outcome) << whole.text;
  EXPECT_EQ(whole.error_code(), c.code);
  const int read = c.how.with == Read::With::lines ? line_reader_result(whole.outcome)
                                                   : response_reader_result(whole.outcome);
  EXPECT_EQ(read, c.read);

  for (std::size_t cut = 1; cut < c.answer.size(); ++cut) {
    sim().on("AT+QTEST",
             Reply().raw(c.answer.substr(0, cut)).pause(20ms).raw(c.answer.substr(cut)));
    const quorvel::Reply<512> split = exchange();
    EXPECT_EQ(split.outcome, whole.outcome) << "cut after " << cut;
    EXPECT_STREQ(split.text, whole.text) << "cut after " << cut;
  }
}

const std::string kListing =
    "\r\n+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\r\nOK\r\n"
    "+CMGL: 2,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:01:00-12\"\r\nChego às 10, OK\r\n"
    "\r\nOK\r\n";

INSTANTIATE_TEST_SUITE_P(
    Transport, SplitReplies,
    ::testing::Values(
        SplitCase{"LinesOk", read_reply(), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 0, Outcome::ok, -1},
        SplitCase{"LinesCmeError", read_reply(), "\r\n+CME ERROR: 10\r\n", 0, Outcome::cme_error,
                  10},
        SplitCase{"LinesCmsError", read_reply(), "\r\n+CMS ERROR: 321\r\n", 0, Outcome::cms_error,
                  321},
        SplitCase{"ResponseOk", read_response(3), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 0, Outcome::ok,
                  -1},
        SplitCase{"ResponseError", read_response(3), "\r\nERROR\r\n", -1, Outcome::error, -1},
        SplitCase{"ResponseCmsError", read_response(3), "\r\n+CMS ERROR: 500\r\n", -1,
                  Outcome::cms_error, 500},
        SplitCase{"ResponseListing", read_response(3), kListing, 0, Outcome::ok, -1}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return info.param.name; });

using Sessions = ModemTest;

TEST_F(Sessions, ListingWhoseMessagesLookLikeCodesComesBackWhole) {
  sim().set_echo_line_feed(false);
  sim().on("AT+CMGL=\"ALL\"", Reply().raw(kListing));
  const auto reply = transact<512>("AT+CMGL=\"ALL\"", read_response(3));
  EXPECT_EQ(reply.outcome, Outcome::ok);
  EXPECT_NE(std::string(reply.text).find("Chego às 10, OK\n\n\n\nOK\n\n"), std::string::npos);
}

TEST_F(Sessions, SeveralExchangesInOneHoldOfTheLock) {
  {
    Session session;
    EXPECT_TRUE(session.exchange<64>("AT", read_reply()).is_ok());
    EXPECT_TRUE(session.reopen());
    const auto second = session.exchange<64>("AT+QFOO", read_reply());
    EXPECT_TRUE(second.completed());
    EXPECT_TRUE(second.is_error());
    EXPECT_FALSE(second.is_ok());
  }
  const auto records = sim().records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].opening, records[0].opening + 1);
  EXPECT_TRUE(records[0].lock_held && records[1].lock_held);
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

TEST_F(Sessions, WithoutAPortNothingIsWritten) {
  sim_.reset();
  Captured out;
  const auto reply = transact<64>("AT", read_reply(), PortNotice::none);
  EXPECT_FALSE(reply.written());
  EXPECT_EQ(reply.outcome, Outcome::not_written);
  EXPECT_FALSE(reply.completed());
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

TEST_F(Sessions, EachNoticeOfAPortThatCannotBeOpened) {
  sim_.reset();
  const struct {
    PortNotice notice;
    std::string out, err;
  } cases[] = {
      {PortNotice::standard, "Erro ao abrir a porta: " + port_path_, ""},
      {PortNotice::english, "Error: Unable to open port: " + port_path_, ""},
      {PortNotice::band_report, "", "Erro ao abrir a porta: " + port_path_ + "."},
      {PortNotice::none, "", ""},
  };
  for (const auto &c : cases) {
    Captured out(1), err(2);
    EXPECT_FALSE(Session(c.notice).is_open());
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST_F(Sessions, TextIsWrittenWithoutALineEnd) {
  Session session;
  const auto prompt = session.exchange<64>("AT+CMGS=\"+5511987654321\"", read_response(3));
  EXPECT_EQ(prompt.outcome, Outcome::prompt);
  const auto sent = session.send_text<64>("Oi\x1a", read_response(3));
  EXPECT_TRUE(sent.is_ok());
  EXPECT_EQ(sim().commands().back(), "Oi\x1a");
}

std::atomic<int> g_ussd_flag{-1};

TEST_F(Sessions, UssdRequestIsReadWithNotUssdCleared) {
  sim().on("AT+CUSD=1,\"*222#\"", [](const std::string &, modemsim::Model &) {
    // The handler runs on the simulator's thread while the request is being
    // read; the library sets the flag through atomic stores.
    g_ussd_flag = std::atomic_ref<int16_t>(notUssd).load();
    return Reply().ok().pause(100ms).line("+CUSD: 0,\"Saldo R$ 10,00\",15");
  });
  const auto reply = transact<256>("AT+CUSD=1,\"*222#\"", read_response(60).during_ussd());
  EXPECT_EQ(reply.outcome, Outcome::ussd);
  EXPECT_STREQ(reply.text, "\n\n+CUSD: 0,\"Saldo R$ 10,00\",15\n\n");
  EXPECT_EQ(g_ussd_flag, 0);
  EXPECT_EQ(notUssd, 1);
}

std::atomic<int> g_scan_flag{-1};
void note_scan_flag() {
  g_scan_flag = isBlindSearch;
}

TEST_F(Sessions, BlindSearchFlagIsSetOnlyWhileTheScanIsRead) {
  sim().on("AT+QCOPS=7,0", Reply().pause(800ms).line("+QCOPS: \"4G\"").ok());
  Session session;
  auto reply = session.exchange<256>("AT+QCOPS=7,0",
                                     read_response(10, note_scan_flag).during_blind_search());
  EXPECT_EQ(reply.outcome, Outcome::ok);
  EXPECT_EQ(g_scan_flag, 1);
  EXPECT_EQ(isBlindSearch, 0);
}

TEST_F(Sessions, ReadingOnKeepsWhatTheFirstReadGathered) {
  sim().on("AT+QCOPS=2,0", Reply().line("+QCOPS: \"3G\"").pause(1200ms).ok());
  Session session;
  auto reply = session.exchange<256>("AT+QCOPS=2,0", read_response(1));
  EXPECT_EQ(reply.outcome, Outcome::cut_off);
  session.read_on(reply, read_response(3));
  EXPECT_EQ(reply.outcome, Outcome::ok);
  EXPECT_STREQ(reply.text, "AT+QCOPS=2,0\n\n\n\n+QCOPS: \"3G\"\n\n\n\nOK\n\n");
}

TEST_F(Sessions, PauseBetweenWritingAndReading) {
  const auto start = Clock::now();
  const auto reply = transact<64>("AT", read_reply().after_pause(300));
  EXPECT_TRUE(reply.is_ok());
  EXPECT_GE(ms_since(start), 300);
}

TEST_F(Sessions, ModuleThatLeavesTheBusIsAPortFailure) {
  for (const Read how : {read_reply(), read_response(240)}) {
    sim_.reset();  // a link is served by one simulator at a time
    sim_ = std::make_unique<modemsim::Simulator>(port_path_);
    sim().on("AT+QGPSLOC?", Reply().pause(100ms).hang_up());
    const auto start = Clock::now();
    const auto reply = transact<64>("AT+QGPSLOC?", how);
    EXPECT_EQ(reply.outcome, Outcome::port_failure);
    EXPECT_FALSE(reply.completed());
    EXPECT_LT(ms_since(start), 1000);
  }
}

TEST_F(Sessions, BytesAreWrittenAsTheyAre) {
  const std::string data("\0\r\nAT\x1a\xff", 7);
  sim().on("AT+QFUPL=\"RAM:f\",7",
           Reply().line("CONNECT").receive(7, [](const std::string &, modemsim::Model &) {
             return Reply().line("+QFUPL: 7,0").ok();
           }));
  Session session;
  // Three slices: the echo, a blank line and "CONNECT".
  const auto connect = session.exchange<64>("AT+QFUPL=\"RAM:f\",7", read_lines(2000));
  EXPECT_TRUE(connect.contains("\n\nCONNECT\n\n"));
  EXPECT_TRUE(session.write_bytes(data.data(), 3));
  EXPECT_TRUE(session.write_bytes(data.data() + 3, 4));
  EXPECT_TRUE(session.write_bytes(nullptr, 0));
  quorvel::Reply<64> answer;
  session.read_on(answer, read_reply());
  EXPECT_STREQ(answer.text, "\n\n+QFUPL: 7,0\n\n\n\nOK\n\n");
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+QFUPL=\"RAM:f\",7", data}));
}

// The module answers as a busy module does: a command line that arrives
// while an answer is still due waits for it, and is echoed when taken.
TEST_F(Sessions, ACommandWrittenDuringASlowAnswerIsTakenAfterIt) {
  modemsim::Quirks quirks;
  ASSERT_EQ(modemsim::add_quirk(quirks, "slow", "500 AT+GSN"), "");
  sim().set_quirks(quirks);
  Session session;
  const std::string both = "AT+GSN\r\nAT+CGMI\r\n";
  ASSERT_TRUE(session.write_bytes(both.data(), both.size()));
  std::this_thread::sleep_for(800ms);
  quorvel::Reply<256> reply;
  session.read_on(reply, read_response(2));
  EXPECT_STREQ(reply.text,
               "AT+GSN\n\n\n\n867698041234567\n\n\n\nOK\n\n"
               "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

// Sets the lock's exchange mark, as a holder that gave up on a command
// leaves it.
void leave_exchange_open(key_t key) {
  ASSERT_EQ(semctl(semget(key, 0, 0), 2, SETVAL, 1), 0);
}

// After a holder gave up, the module echoes (ATE1) and whole answers before
// the echo of the command are earlier commands': the reply is what follows
// the echo. The wait for it starts afresh three times at most: the line
// reader, which ends at each answer's OK, gives up at the fourth, where the
// prompt-aware reader has all of them and the echo at once.
TEST_F(Sessions, LateAnswersBeforeTheEchoAreSteppedOver) {
  struct Case {
    Read how;
    int late;
    bool answered;
  };
  for (const Case &c : {Case{read_reply(), 1, true}, Case{read_reply(), 3, true},
                        Case{read_reply(), 4, false}, Case{read_response(3), 4, true}}) {
    Reply answer = Reply().no_echo();
    for (int i = 0; i < c.late; ++i)
      answer.raw("\r\n86769804123456" + std::to_string(i) + "\r\n\r\nOK\r\n");
    sim().on("AT+CGMI", answer.raw("AT+CGMI\r\n").line("Quorvel Sim").ok());
    leave_exchange_open(lock_key_);
    const auto reply = transact<256>("AT+CGMI", c.how);
    const bool lines = c.how.with == Read::With::lines;
    if (c.answered) {
      EXPECT_TRUE(reply.is_ok()) << c.late << lines;
      EXPECT_STREQ(reply.text, "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n") << c.late << lines;
    } else {
      EXPECT_EQ(reply.outcome, Outcome::cut_off) << c.late << lines;
      EXPECT_STREQ(reply.text, "") << c.late << lines;
    }
  }
}

// Without a holder that gave up, a reply is taken as it comes: a module
// without echo answers at once, whatever follows its final result code.
TEST_F(Sessions, WithoutAnEarlierFailureNothingIsSteppedOver) {
  sim().set_echo(false);
  sim().on("AT+CGMI", Reply().line("Quorvel Sim").ok().line("RING"));
  const auto start = Clock::now();
  const auto reply = transact<256>("AT+CGMI", read_reply());
  EXPECT_LT(ms_since(start), 100);
  EXPECT_TRUE(reply.is_ok());
  EXPECT_STREQ(reply.text, "\n\nQuorvel Sim\n\n\n\nOK\n\n");
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+CGMI"});
}

// A holder gives up on a slow command (its reader's time runs out, or it
// is killed while waiting); the module answers it late. The next command,
// with the module's echo on or off, gets its own answer and never the late
// one; the module's echo is as it was, and the command after it goes out
// alone.
struct LateCase {
  std::string name;
  bool echo;
  bool killed;
};
void PrintTo(const LateCase &c, std::ostream *out) {
  *out << c.name;
}

class LateAnswer : public ModemTest, public ::testing::WithParamInterface<LateCase> {};

const std::string kImsItem = "AT+QNVFR=\"/nv/item_files/ims/IMS_enable\"";

TEST_P(LateAnswer, IsNeverTakenForTheNextCommandsAnswer) {
  const LateCase &c = GetParam();
  sim().set_echo(c.echo);
  modemsim::Quirks quirks;
  ASSERT_EQ(modemsim::add_quirk(quirks, "slow", "1300 " + kImsItem), "");
  sim().set_quirks(quirks);
  sim().set_echo(c.echo);

  if (c.killed) {
    ASSERT_TRUE(killed_while_answered(sim(), [] {
      int ims = -1;
      quorvel_getQNVFRIMS_wRetry(&ims, 0);
    }));
  } else {
    const auto given_up = transact<64>(kImsItem.c_str(), read_lines(0));  // a second of silence
    EXPECT_FALSE(given_up.completed());
  }

  // The IMS item reads 1, the item asked for next 0.
  int sms_only = -1;
  EXPECT_EQ(quorvel_getQNVFRSMS_wRetry(&sms_only, 0), 0);
  EXPECT_EQ(sms_only, 0);

  sim().clear_records();
  const auto probe = transact<64>("AT", read_reply());
  EXPECT_TRUE(probe.is_ok());
  EXPECT_EQ(std::string(probe.text).rfind("AT", 0) == 0, c.echo) << probe.text;
  EXPECT_EQ(sim().raw_input(), "AT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Transport, LateAnswer,
                         ::testing::Values(LateCase{"EchoOnTimedOut", true, false},
                                           LateCase{"EchoOffTimedOut", false, false},
                                           LateCase{"EchoOnKilled", true, true},
                                           LateCase{"EchoOffKilled", false, true}),
                         [](const auto &info) { return info.param.name; });

TEST_F(Sessions, BytesNeedAnOpenPort) {
  sim_.reset();
  Captured quiet;
  Session session;
  EXPECT_FALSE(session.write_bytes("x", 1));
}

// ------------------------------------------------- a holder that died --

// A caller killed while the module's text phase is open, or about to open,
// leaves a module that would take the next callers' commands for message
// text. The next caller's commands are answered all the same, and nothing
// is sent that nobody wrote.
struct DeadHolderCase {
  std::string name;
  std::string slow;  // the module's slow answer, as the quirk writes it
  int killed_after;  // records: 1 the AT+CMGS line, 2 the text as well
  bool stop_first;   // stopped at once, killed once the prompt is out
  std::size_t sent;  // messages the module sent
};
void PrintTo(const DeadHolderCase &c, std::ostream *out) {
  *out << c.name;
}

class DeadHolder : public ModemTest, public ::testing::WithParamInterface<DeadHolderCase> {};

TEST_P(DeadHolder, TheNextCallerIsAnswered) {
  const DeadHolderCase &c = GetParam();
  modemsim::Quirks quirks;
  ASSERT_EQ(modemsim::add_quirk(quirks, "slow", c.slow), "");
  sim().set_quirks(quirks);

  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    int result = 0;
    quorvel_sendSMS_wRetry("+5511912345678", "Oi", &result, 0);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const bool reached = sim().wait_for_commands(static_cast<std::size_t>(c.killed_after), 5s);
  if (reached && c.stop_first) {
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(1300ms);  // the prompt is out: the module waits for the text
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(reached);
  ASSERT_TRUE(WIFSIGNALED(status));

  char imei[QUORVEL_IMEI_SIZE] = "";
  EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), 0);
  EXPECT_STREQ(imei, "867698041234567");
  EXPECT_EQ(sim().model_snapshot().sent.size(), c.sent);

  // The text phase is left once: the calls after it go out as they are.
  sim().clear_records();
  int used = -1;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 2);
  EXPECT_EQ(sim().raw_input(), "AT+CPMS?\r\n");
}

// A host still running an earlier release made the set with the lock
// alone, or with the lock and the text-phase mark: the lock works the
// same, only without the marks it lacks.
TEST_F(Sessions, ASetOfAnEarlierReleaseStillLocks) {
  for (const int semaphores : {1, 2}) {
    semctl(semget(lock_key_, 1, 0), 0, IPC_RMID);
    const int id = semget(lock_key_, semaphores, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(id, 0);
    ASSERT_EQ(semctl(id, 0, SETVAL, 1), 0);
    quorvel_test_configure(port_path_.c_str(), lock_path_.c_str(), lock_project_);  // opened afresh

    sim().clear_records();
    int result = 0;
    EXPECT_EQ(quorvel_sendSMS_wRetry("+5511912345678", "Oi", &result, 0), 0);
    char imei[QUORVEL_IMEI_SIZE] = "";
    EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), 0);
    for (const modemsim::Record &record : sim().records())
      EXPECT_TRUE(record.lock_held) << record.command;
    EXPECT_EQ(semaphore_value(lock_key_), 1);
    EXPECT_EQ(semctl(id, 0, GETVAL), 1) << semaphores;
  }
}

INSTANTIATE_TEST_SUITE_P(Transport, DeadHolder,
                         ::testing::Values(
                             // Killed while the module was still on its way to the prompt.
                             DeadHolderCase{"WaitingForThePrompt", "1500 AT+CMGS", 1, false, 0},
                             // Killed at the prompt, the module in its text phase.
                             DeadHolderCase{"AtThePrompt", "1000 AT+CMGS", 1, true, 0},
                             // Killed after the text, while the network took the message.
                             DeadHolderCase{"WaitingForTheReference", "1500 Oi", 2, false, 1}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::testing
