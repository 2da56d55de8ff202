// Tests of the module simulator. Each test plays the library's side of the
// port by hand: it opens the published link the way the library does (raw
// 8N1 with ICRNL, so every CR the module sends is read as LF), writes
// commands and reads what comes back.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"
#include "modemsim/modemsim.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Clock;
using modemsim::Model;
using modemsim::Reply;
using modemsim::Simulator;
using modemsim::Technology;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// ------------------------------------------------------------------ port --

TEST(SimulatorLink, PointsAtThePtyReplacesAnOldLinkAndIsRemovedAtTheEnd) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  ASSERT_EQ(::symlink("/nonexistent", link.c_str()), 0);
  {
    // Lives only in this block, so that its destructor has run before the lstat below.
    Simulator sim(link);
    EXPECT_EQ(sim.link(), link);
    const std::string target = std::filesystem::read_symlink(link).string();
    EXPECT_NE(target, "/nonexistent");
    struct stat st {};
    // stat follows the link, so st describes the terminal behind it, which is a character device.
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  struct stat st {};
  // lstat looks at the link itself, so success would mean that it is still there, even if it
  // pointed nowhere.
  EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(SimulatorLink, MakesTheDirectoryOfItsLink) {
  TempDir dir;
  // Neither missing nor deeper exists yet; both levels are made on the way to the link.
  Simulator simulator(dir.path("missing/deeper/ttyAT"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("missing/deeper/ttyAT")));
}

TEST(SimulatorLink, FailsWhenTheLinkCannotBeMade) {
  TempDir dir;
  std::ofstream(dir.path("file")).put('x');  // a file where a directory must be
  EXPECT_THROW(Simulator(dir.path("file/ttyAT")), std::runtime_error);
}

// ------------------------------------------------------------------ echo --

struct EchoCase {
  const char *name;
  bool echo;
  // Whether the echoed line end is CR LF or just CR; without echo it has no effect.
  bool line_feed;
  const char *expected;  // as the host reads it
};
void PrintTo(const EchoCase &c, std::ostream *out) {
  *out << c.name;
}

class SimulatorEcho : public SimulatorTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(SimulatorEcho, FramesEchoAndResultAsTheHostReadsThem) {
  const EchoCase &c = GetParam();
  sim_.set_echo(c.echo);
  sim_.set_echo_line_feed(c.line_feed);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT"), c.expected);
  EXPECT_EQ(port.read_for(30ms), "");
}

// The host reads CR as LF. With echo, AT CR LF is followed by CR LF OK CR LF, so four LFs stand
// between AT and OK; without the echoed line feed there are three, and without echo only the two
// that belong to the result.
INSTANTIATE_TEST_SUITE_P(Modes, SimulatorEcho,
                         ::testing::Values(EchoCase{"cr_and_lf", true, true, "AT\n\n\n\nOK\n\n"},
                                           EchoCase{"cr_only", true, false, "AT\n\n\nOK\n\n"},
                                           EchoCase{"off", false, true, "\n\nOK\n\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, Ate0IsStillEchoedAndAte1IsNot) {
  HostPort port(sim_.link());
  // The setting counts from the next line: ATE0 arrives while echo is still on, and ATE1 while it
  // is still off.
  EXPECT_EQ(ask(port, "ATE0"), "ATE0\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "ATE1"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
}

// ----------------------------------------------------------------- input --

TEST_F(SimulatorTest, CommandsEndAtCrWhateverTheWritesAre) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  port.write("AT+C");
  // Keeps the two halves apart in time, so that the simulator has to join them into one line.
  std::this_thread::sleep_for(20ms);
  port.write("SQ\r\n");
  EXPECT_EQ(port.read_answer(), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");  // one command
  port.write("AT\r\nATI\r\n\r\n");
  EXPECT_EQ(port.read_answer(), "\n\nOK\n\n");
  // Takes the answer to ATI out of the way, so that the silence check below sees only what the
  // empty line might cause.
  port.read_answer();
  ASSERT_TRUE(sim_.wait_for_commands(3, kPatience));
  EXPECT_EQ(port.read_for(30ms), "");  // the empty line is not a command
  EXPECT_EQ(sim_.commands(), (std::vector<std::string>{"AT+CSQ", "AT", "ATI"}));
  // count and received compare whole commands: the other two also begin with AT but do not count,
  // and AT+CS does not stand for AT+CSQ.
  EXPECT_EQ(sim_.count("AT"), 1);
  EXPECT_TRUE(sim_.received("AT+CSQ"));
  EXPECT_FALSE(sim_.received("AT+CS"));
}

TEST_F(SimulatorTest, WaitForCommandsTimesOutAndCountsFromTheLastClear) {
  EXPECT_FALSE(sim_.wait_for_commands(1, 20ms));
  HostPort port(sim_.link());
  port.write("AT\r\nAT\r\n");
  EXPECT_TRUE(sim_.wait_for_commands(2, kPatience));
  // Empties the records, and with them the count that wait_for_commands goes by: the two commands
  // already received no longer satisfy it.
  sim_.clear_records();
  EXPECT_TRUE(sim_.records().empty());
  EXPECT_FALSE(sim_.wait_for_commands(1, 20ms));
}

// ------------------------------------------------------------- overrides --

TEST_F(SimulatorTest, OverridesAreTriedNewestFirstBeforeTheModel) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  sim_.on("AT+CSQ", Reply().line("+CSQ: 20,99").ok());
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");

  // Serves a single command and is then spent, so the older entry answers again.
  sim_.once("AT+CSQ", Reply().cme_error(100));
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CME ERROR: 100\n\n");
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");

  sim_.on_prefix("AT+CS", Reply().cms_error(500));  // newer, so it wins
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CMS ERROR: 500\n\n");
  EXPECT_EQ(ask(port, "AT+CSCA?"), "\n\n+CMS ERROR: 500\n\n");
  EXPECT_EQ(ask(port, "AT+C"), "\n\nERROR\n\n");  // shorter than the prefix

  // Drops the exact and the prefix entries together; from here on only the model answers.
  sim_.clear_overrides();
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");  // the model's answer
  EXPECT_EQ(ask(port, "AT+GSN"), "\n\n867698041234567\n\n\n\nOK\n\n");
}

TEST_F(SimulatorTest, HandlersSeeAndChangeTheModel) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // The handler gets the live model by reference, so what it stores is still there for the
  // AT+CFUN? that the model itself answers.
  sim_.on("AT+CFUN=0", [](const std::string &, Model &m) {
    m.functionality = 0;
    return Reply().ok();
  });
  sim_.on_prefix("AT+X=", [](const std::string &command, Model &) {
    // AT+X= has five characters, so substr(5) leaves the argument: abc for AT+X=abc.
    return Reply().line("+X: " + command.substr(5)).ok();
  });
  EXPECT_EQ(ask(port, "AT+CFUN=0"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CFUN?"), "\n\n+CFUN: 0\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.model_snapshot().functionality, 0);
  EXPECT_EQ(ask(port, "AT+X=abc"), "\n\n+X: abc\n\n\n\nOK\n\n");

  // Changes the model from outside while the port is open; the next AT+GSN already shows the new
  // number.
  sim_.model([](Model &m) { m.imei = "490154203237518"; });
  EXPECT_EQ(ask(port, "AT+GSN"), "\n\n490154203237518\n\n\n\nOK\n\n");
}

TEST_F(SimulatorTest, SilenceSendsNothingAndNoEchoSkipsOnlyTheEcho) {
  HostPort port(sim_.link());
  // silence() suppresses the echo as well, which is on in this test, while the command is still
  // recorded.
  sim_.on("AT+CFUN=1,1", Reply::silence());
  sim_.on("AT+Q", Reply().no_echo().ok());
  port.write("AT+CFUN=1,1\r\n");
  EXPECT_EQ(port.read_for(150ms), "");
  EXPECT_TRUE(sim_.received("AT+CFUN=1,1"));
  EXPECT_EQ(ask(port, "AT+Q"), "\n\nOK\n\n");
}

TEST_F(SimulatorTest, UnsolicitedBytesAreSentAtOnce) {
  HostPort port(sim_.link());
  sim_.send("\r\n+CMTI: \"SM\",3\r\n");
  // read_until stops at the LF made from the CR, which leaves the last LF for the read below.
  EXPECT_EQ(port.read_until("3\n"), "\n\n+CMTI: \"SM\",3\n");
  EXPECT_EQ(port.read_for(20ms), "\n");
  EXPECT_TRUE(sim_.records().empty());
}

// ----------------------------------------------------------------- timing --

TEST_F(SimulatorTest, PauseSplitsAReplyInTime) {
  sim_.set_echo(false);
  sim_.on("AT+SLOW", Reply().line("first").pause(150ms).line("second").ok());
  HostPort port(sim_.link());
  const auto sent = Clock::now();  // the pause cannot start before the command
  port.write("AT+SLOW\r\n");
  EXPECT_EQ(port.read_until("first\n\n"), "\n\nfirst\n\n");
  EXPECT_EQ(port.read_for(60ms), "");  // the rest is still held back
  EXPECT_EQ(port.read_answer(), "\n\nsecond\n\n\n\nOK\n\n");
  // Only a lower bound is checked, since a busy machine may take longer but must not take less.
  EXPECT_GE(Clock::now() - sent, 150ms);
}

TEST_F(SimulatorTest, LatencyDelaysTheAnswerButNotTheEcho) {
  sim_.set_latency(150ms);
  HostPort port(sim_.link());
  port.write("AT\r\n");
  EXPECT_EQ(port.read_until("AT\n\n"), "AT\n\n");
  EXPECT_EQ(port.read_for(60ms), "");
  EXPECT_EQ(port.read_answer(), "\n\nOK\n\n");
  const auto records = sim_.records();
  ASSERT_EQ(records.size(), 1u);
  // Measured from the arrival the simulator noted, not from the write, so the time on the way does
  // not count towards the latency.
  EXPECT_GE(Clock::now() - records[0].at, 150ms);
}

// ------------------------------------------------------------- text phase --

TEST_F(SimulatorTest, PromptCollectsTheTextUpToCtrlZ) {
  HostPort port(sim_.link());
  const std::string cmgs = "AT+CMGS=\"+5511912345678\"";
  EXPECT_EQ(ask(port, cmgs), cmgs + "\n\n\n\n> ");
  // The LF is part of the message; Ctrl-Z (0x1a) is what ends it.
  port.write("Hello\nworld\x1a");
  // The text is echoed, but not the Ctrl-Z and no line end, so only the two LFs of the answer
  // stand behind it.
  EXPECT_EQ(port.read_answer(), "Hello\nworld\n\n+CMGS: 1\n\n\n\nOK\n\n");

  EXPECT_EQ(ask(port, cmgs), cmgs + "\n\n\n\n> ");
  port.write("Again\x1a");
  EXPECT_EQ(port.read_answer(), "Again\n\n+CMGS: 2\n\n\n\nOK\n\n");

  // A text is recorded as an entry of its own, with its Ctrl-Z, which the message stored in the
  // model does not have.
  EXPECT_EQ(sim_.commands(),
            (std::vector<std::string>{cmgs, "Hello\nworld\x1a", cmgs, "Again\x1a"}));
  EXPECT_EQ(sim_.raw_input(), cmgs + "\r\nHello\nworld\x1a" + cmgs + "\r\nAgain\x1a");
  const auto sent = sim_.model_snapshot().sent;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].destination, "+5511912345678");
  EXPECT_EQ(sent[0].text, "Hello\nworld");
  EXPECT_EQ(sent[1].reference, 2);
}

TEST_F(SimulatorTest, TheTextIsAnsweredByLookupLikeACommand) {
  sim_.set_echo(false);
  sim_.on("AT+CMGS=5", Reply().pause(20ms).prompt());
  // The key has to include the Ctrl-Z, because the text is looked up with the byte that ended it.
  sim_.on("Hi\x1a", Reply().cms_error(304));
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CMGS=5"), "\n\n> ");
  port.write("Hi\x1a");
  EXPECT_EQ(port.read_answer(), "\n\n+CMS ERROR: 304\n\n");
}

TEST_F(SimulatorTest, EscapeAbandonsTheTextWithoutAnswer) {
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CMGS=12"), "AT+CMGS=12\n\n\n\n> ");
  // Escape (0x1b) ends the text phase. Even the echo of the draft is left out, although echo is
  // on.
  port.write("draft\x1b");
  EXPECT_EQ(port.read_for(50ms), "");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");  // back to commands
  EXPECT_EQ(sim_.commands(), (std::vector<std::string>{"AT+CMGS=12", "draft\x1b", "AT"}));
}

TEST_F(SimulatorTest, ListingMarksMessagesReadAndDeletingEmptiesTheStore) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  const std::string unread =
      "\n\n+CMGL: 2,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:05:00-12\"\n\n"
      "Reuniao adiada para as 15h\n\n\n\nOK\n\n";
  // The model starts with two messages, of which only the second is unread.
  EXPECT_EQ(ask(port, "AT+CMGL=\"REC UNREAD\""), unread);
  // Listing it has marked it read, so the same request now finds nothing, which is an OK and no
  // error.
  EXPECT_EQ(ask(port, "AT+CMGL=\"REC UNREAD\""), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGD=1"), "\n\nOK\n\n");
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 1u);
  // Message 1 is already gone. The 4 asks for the whole store to be emptied whatever the index, so
  // message 2 goes too.
  EXPECT_EQ(ask(port, "AT+CMGD=1,4"), "\n\nOK\n\n");
  EXPECT_TRUE(sim_.model_snapshot().messages.empty());
}

TEST_F(SimulatorTest, UssdAnswersComeLaterWhereUrcsAreRouted) {
  sim_.model([](Model &m) {
    m.ussd_answer_delay_ms = 50;
    m.urc_port = "uart1";
  });
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // The OK only confirms the request; the network's answer comes later as a line of its own.
  EXPECT_EQ(ask(port, "AT+CUSD=1,\"*222#\""), "\n\nOK\n\n");
  // Six times the delay, so a missing answer is not just a late one.
  EXPECT_EQ(port.read_for(300ms), "");  // the answer went to the UART

  EXPECT_EQ(ask(port, "AT+QURCCFG=\"urcport\",\"usbat\""), "\n\nOK\n\n");
  // One dialogue in three steps: *144# opens the menu, the first 1 picks an entry and closes it,
  // and the second 1 meets no open menu, so it is answered as an unknown application.
  const struct {
    const char *code;
    std::string answer;  // after the OK
  } session[] = {
      {"*144#", "\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n"},
      {"1", "\n\n+CUSD: 0,\"Informe o valor da recarga\",15\n\n"},
      {"1", "\n\n+CUSD: 2,\"UNKNOWN APPLICATION\",15\n\n"},  // the menu is closed
  };
  for (const auto &step : session) {
    EXPECT_EQ(ask(port, "AT+CUSD=1,\"" + std::string(step.code) + "\""), "\n\nOK\n\n");
    // The three answers end alike, so this text marks the end of each; a plain LF would stop
    // inside the menu.
    EXPECT_EQ(port.read_until(",15\n\n"), step.answer) << step.code;
  }
  EXPECT_EQ(ask(port, "AT+CUSD=1,\"*144#\""), "\n\nOK\n\n");
  // Takes the menu off the port, or it would stand in front of the answer to the next command.
  port.read_until(",15\n\n");
  // The menu is open again but has no entry 7, and here the error comes at once in place of the
  // OK.
  EXPECT_EQ(ask(port, "AT+CUSD=1,\"7\""), "\n\n+CME ERROR: 100\n\n");

  // The request is still accepted with OK, but no answer follows, even after 300 ms.
  sim_.model([](Model &m) { m.ussd_network_answers = false; });
  EXPECT_EQ(ask(port, "AT+CUSD=1,\"*222#\""), "\n\nOK\n\n");
  EXPECT_EQ(port.read_for(300ms), "");
}

TEST_F(SimulatorTest, DataPhaseTakesTheAnnouncedBytesWhateverTheyAre) {
  // receive(6) sets the length by itself: the 6 in the host's command is not read by this entry.
  sim_.on_prefix("AT+QFUPL=",
                 Reply().line("CONNECT").receive(6, [](const std::string &data, Model &) {
                   return Reply().line("+QFUPL: " + std::to_string(data.size()) + ",0").ok();
                 }));
  HostPort port(sim_.link());
  port.write("AT+QFUPL=\"RAM:a\",6\r\n");
  EXPECT_EQ(port.read_until("CONNECT\n\n"), "AT+QFUPL=\"RAM:a\",6\n\n\n\nCONNECT\n\n");
  port.write(std::string("AT\r\n", 4));
  // The explicit length is needed because a C string would end at the NUL. With the four bytes
  // above this makes the six announced.
  port.write(std::string("\0\x1a", 2));  // a CR LF, Ctrl-Z and NUL are data too
  // Data is not echoed, unlike a text at the prompt, and the handler has got six bytes.
  EXPECT_EQ(port.read_answer(), "\n\n+QFUPL: 6,0\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");  // back to commands
  EXPECT_EQ(sim_.commands(), (std::vector<std::string>{"AT+QFUPL=\"RAM:a\",6",
                                                       std::string("AT\r\n\0\x1a", 6), "AT"}));
}

TEST_F(SimulatorTest, EmptyDataPhaseIsAnsweredAtOnce) {
  // With a length of 0 the handler is called at once with an empty string, since no byte will come
  // to set it off.
  sim_.on("AT+QFUPL=\"RAM:e\",0",
          Reply().line("CONNECT").receive(0, [](const std::string &data, Model &) {
            return Reply().line("+QFUPL: " + std::to_string(data.size()) + ",0").ok();
          }));
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+QFUPL=\"RAM:e\",0"),
            "AT+QFUPL=\"RAM:e\",0\n\n\n\nCONNECT\n\n\n\n+QFUPL: 0,0\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
}

// --------------------------------------------------------------- records --

TEST_F(SimulatorTest, OpeningsAreCountedAcrossCloseAndReopen) {
  EXPECT_EQ(sim_.openings(), 0);
  for (int opening = 1; opening <= 3; ++opening) {
    // Closed at the end of each pass, so the next pass opens the link anew.
    HostPort port(sim_.link());
    EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n") << "opening " << opening;
    EXPECT_EQ(sim_.openings(), opening);
  }
  const auto records = sim_.records();
  ASSERT_EQ(records.size(), 3u);
  // The opening number starts at 1: the command sent in the first pass carries 1, the one in the
  // third 3.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(records[i].opening, i + 1);
  EXPECT_LE(records[0].at, records[1].at);
}

TEST_F(SimulatorTest, LeftoverOutputDoesNotReachTheNextOpening) {
  sim_.on("AT+LATE", Reply().pause(50ms).line("late").ok());
  {
    HostPort port(sim_.link());
    port.write("AT+LATE\r\n");
    // Without this wait the port could be closed before the command has been read, and no late
    // line would come about.
    ASSERT_TRUE(sim_.wait_for_commands(1, kPatience));
  }
  std::this_thread::sleep_for(100ms);  // "late" is sent while the port is closed
  HostPort port(sim_.link());
  // A leftover line would stand in front of the echo and break the comparison.
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
}

// On Linux the caller has to define the union that semctl takes as its fourth argument; this test
// fills in only val.
union SemaphoreValue {
  int val;
  semid_ds *buf;
  unsigned short *array;
};

// A semaphore set under a key of its own; removed at the end.
class Semaphore {
 public:
  // ftok derives the key from the file and the project number. IPC_EXCL makes semget refuse a key
  // that is in use, so up to 255 numbers are tried until a fresh set is made, and a set that
  // belongs to something else is never taken over. The loop ends as soon as id_ is no longer
  // negative.
  explicit Semaphore(const std::string &file) {
    for (int project = 1; project < 256 && id_ < 0; ++project) {
      key_ = ::ftok(file.c_str(), project);
      id_ = ::semget(key_, 1, IPC_CREAT | IPC_EXCL | 0600);
    }
    if (id_ < 0) throw std::runtime_error("semget");
  }
  // System V semaphores outlive the process that made them, so the set has to be removed
  // explicitly.
  ~Semaphore() { remove(); }
  Semaphore(const Semaphore &) = delete;
  Semaphore &operator=(const Semaphore &) = delete;

  key_t key() const { return key_; }
  void set(int value) {
    SemaphoreValue arg{};
    arg.val = value;
    // ASSERT returns from set() only, so the test itself goes on after a failure here.
    ASSERT_EQ(::semctl(id_, 0, SETVAL, arg), 0);
  }
  void remove() {
    if (id_ >= 0) ::semctl(id_, 0, IPC_RMID);
    // Marks the set as gone, so the destructor does nothing after an explicit remove().
    id_ = -1;
  }

 private:
  key_t key_ = -1;
  int id_ = -1;
};

TEST_F(SimulatorTest, WatchedLockIsHeldWhileTheSemaphoreIsZero) {
  Semaphore lock(dir_.write("lockfile", ""));
  HostPort port(sim_.link());
  // Zero means taken, and the semaphore stays at zero for the next two commands.
  lock.set(0);
  ask(port, "AT");  // not watched yet
  sim_.watch_lock(lock.key());
  ask(port, "AT");
  lock.set(1);
  ask(port, "AT");
  // With the set gone there is no value to read, which counts as not held.
  lock.remove();
  ask(port, "AT");

  const auto records = sim_.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records[0].lock_held);
  EXPECT_TRUE(records[1].lock_held);
  EXPECT_FALSE(records[2].lock_held);
  EXPECT_FALSE(records[3].lock_held);  // the set is gone
}

// ---------------------------------------------------------- default model --

using ModelCase = AnswerCase;

class DefaultAnswers : public Answers {};

TEST_P(DefaultAnswers, MatchTheModule) {
  expect_the_answer();
}

// Replies are written as the module sends them, with CR LF, and a null setup leaves the model as
// it starts. Nothing to report is not an error: an unknown own number or an empty message list
// gives a bare OK, and a missing registration cuts the operator to +COPS: 0. The store has 50
// places, so deleting message 51 is refused.
INSTANTIATE_TEST_SUITE_P(
    Commands, DefaultAnswers,
    ::testing::Values(
        ModelCase{"at", nullptr, "AT", "\r\nOK\r\n"},
        ModelCase{"unknown", nullptr, "AT+NOPE", "\r\nERROR\r\n"},
        ModelCase{"lowercase_is_the_same_command", nullptr, "at+gsn",
                  "\r\n867698041234567\r\n\r\nOK\r\n"},
        ModelCase{"imei", nullptr, "AT+GSN", "\r\n867698041234567\r\n\r\nOK\r\n"},
        ModelCase{"serial", nullptr, "AT+EGMR=0,5", "\r\n+EGMR: QV2412AB0001\r\n\r\nOK\r\n"},
        ModelCase{"imsi", nullptr, "AT+CIMI", "\r\n724051234567890\r\n\r\nOK\r\n"},
        ModelCase{"imsi_no_sim", no_sim, "AT+CIMI", "\r\n+CME ERROR: 10\r\n"},
        ModelCase{"iccid", nullptr, "AT+QCCID", "\r\n+QCCID: 89550534000012345678\r\n\r\nOK\r\n"},
        ModelCase{"iccid_no_sim", no_sim, "AT+QCCID", "\r\n+CME ERROR: 10\r\n"},
        ModelCase{"identification", nullptr, "ATI",
                  "\r\nQuorvel Sim\r\nQV-LTE1\r\nRevision: QVSIM01A01\r\n\r\nOK\r\n"},
        ModelCase{"own_number", nullptr, "AT+CNUM",
                  "\r\n+CNUM: \"\",\"+5511987654321\",145\r\n\r\nOK\r\n"},
        ModelCase{"own_number_unknown", [](Model &m) { m.own_number.clear(); }, "AT+CNUM",
                  "\r\nOK\r\n"},
        ModelCase{"own_number_no_sim", no_sim, "AT+CNUM", "\r\n+CME ERROR: 10\r\n"},
        ModelCase{"operator", nullptr, "AT+COPS?",
                  "\r\n+COPS: 0,0,\"ZAV Telecom\",7\r\n\r\nOK\r\n"},
        ModelCase{"operator_unregistered", [](Model &m) { m.registered = false; }, "AT+COPS?",
                  "\r\n+COPS: 0\r\n\r\nOK\r\n"},
        ModelCase{"functionality", nullptr, "AT+CFUN?", "\r\n+CFUN: 1\r\n\r\nOK\r\n"},
        ModelCase{"cell_lte", nullptr, "AT+QENG=\"servingcell\"",
                  "\r\n+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724,05,1A2B3C4,123,"
                  "2850,7,5,5,3A1,-95,-10,-65,15,40\r\n\r\nOK\r\n"},
        ModelCase{"cell_wcdma",
                  [](Model &m) {
                    m.technology = Technology::wcdma;
                    m.cell_state = "CONNECT";
                  },
                  "AT+QENG=\"servingcell\"",
                  "\r\n+QENG: \"servingcell\",\"CONNECT\",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,"
                  "123,1,-85,-6,0,1,2,3,4\r\n\r\nOK\r\n"},
        ModelCase{"cell_gsm", [](Model &m) { m.technology = Technology::gsm; },
                  "AT+QENG=\"servingcell\"",
                  "\r\n+QENG: \"servingcell\",\"NOCONN\",\"GSM\",724,05,1F4A,2B3C,20,1,0,-70,10,"
                  "-75,0,40,38,1,5,2,7,0,3,-72,-71,0,0\r\n\r\nOK\r\n"},
        ModelCase{"cell_none", [](Model &m) { m.technology = Technology::none; },
                  "AT+QENG=\"servingcell\"", "\r\n+QENG: \"servingcell\",\"NOCONN\"\r\n\r\nOK\r\n"},
        ModelCase{"cell_search", [](Model &m) { m.cell_state = "SEARCH"; },
                  "AT+QENG=\"servingcell\"", "\r\n+QENG: \"servingcell\",\"SEARCH\"\r\n\r\nOK\r\n"},
        ModelCase{"cell_limited",
                  [](Model &m) {
                    // Limited service still reports the cell in full, whereas SEARCH gives the
                    // state and nothing more.
                    m.cell_state = "LIMSRV";
                    m.technology = Technology::gsm;
                  },
                  "AT+QENG=\"servingcell\"",
                  "\r\n+QENG: \"servingcell\",\"LIMSRV\",\"GSM\",724,05,1F4A,2B3C,20,1,0,-70,10,"
                  "-75,0,40,38,1,5,2,7,0,3,-72,-71,0,0\r\n\r\nOK\r\n"},
        ModelCase{"sim_status", nullptr, "AT+QSIMSTAT?", "\r\n+QSIMSTAT: 0,1\r\n\r\nOK\r\n"},
        ModelCase{"sim_status_no_sim", no_sim, "AT+QSIMSTAT?", "\r\n+QSIMSTAT: 0,0\r\n\r\nOK\r\n"},
        ModelCase{"sim_detect", nullptr, "AT+QSIMDET?", "\r\n+QSIMDET: 1,0\r\n\r\nOK\r\n"},
        ModelCase{"pin_ready", nullptr, "AT+CPIN?", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        ModelCase{"pin_no_sim", no_sim, "AT+CPIN?", "\r\n+CME ERROR: 10\r\n"},
        ModelCase{"lock_query", nullptr, "AT+CLCK=\"SC\",2", "\r\n+CLCK: 1\r\n\r\nOK\r\n"},
        ModelCase{"message_prompt", nullptr, "AT+CMGS=\"+5511912345678\"", "\r\n> "},
        ModelCase{"message_prompt_pdu_mode", [](Model &m) { m.text_mode = false; },
                  "AT+CMGS=\"+5511912345678\"", "\r\n+CMS ERROR: 304\r\n"},
        ModelCase{"message_storage", nullptr, "AT+CPMS?",
                  "\r\n+CPMS: \"SM\",2,50,\"SM\",2,50,\"SM\",2,50\r\n\r\nOK\r\n"},
        ModelCase{"message_list", [](Model &m) { m.messages.resize(1); }, "AT+CMGL=\"ALL\"",
                  "\r\n+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\r\n"
                  "Chego as 10\r\n\r\nOK\r\n"},
        ModelCase{"message_list_empty", [](Model &m) { m.messages.clear(); }, "AT+CMGL=\"ALL\"",
                  "\r\nOK\r\n"},
        ModelCase{"message_list_pdu_mode", [](Model &m) { m.text_mode = false; }, "AT+CMGL=\"ALL\"",
                  "\r\n+CMS ERROR: 304\r\n"},
        ModelCase{"message_delete_out_of_range", nullptr, "AT+CMGD=51", "\r\n+CMS ERROR: 321\r\n"},
        ModelCase{"message_delete_word", nullptr, "AT+CMGD=all", "\r\nERROR\r\n"},
        ModelCase{"urc_port", nullptr, "AT+QURCCFG=\"urcport\"",
                  "\r\n+QURCCFG: \"urcport\",\"usbat\"\r\n\r\nOK\r\n"},
        ModelCase{"urc_port_unknown", nullptr, "AT+QURCCFG=\"urcport\",\"usb\"", "\r\nERROR\r\n"},
        ModelCase{"ussd_no_network", [](Model &m) { m.registered = false; }, "AT+CUSD=1,\"*222#\"",
                  "\r\n+CME ERROR: 30\r\n"},
        ModelCase{"ussd_unknown_code", nullptr, "AT+CUSD=1,\"*999#\"", "\r\n+CME ERROR: 258\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A sequence of commands against one model, and what the model holds after.
struct PinCase {
  const char *name;
  std::function<void(Model &)> setup;
  // Each step builds on the state the steps before it left in the model, so their order matters.
  std::vector<Exchange> exchanges;
  std::function<void(const Model &)> check;
};
void PrintTo(const PinCase &c, std::ostream *out) {
  *out << c.name;
}

class PinSequences : public SimulatorTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinSequences, FollowTheCardState) {
  const PinCase &c = GetParam();
  if (c.setup) sim_.model(c.setup);
  sim_.set_echo(false);
  HostPort port(sim_.link());
  for (const Exchange &e : c.exchanges) {
    // host_view turns the reply as the module sends it into what the host reads, CR as LF.
    EXPECT_EQ(ask(port, e.command), host_view(e.reply)) << e.command;
  }
  if (c.check) c.check(sim_.model_snapshot());
}

const char *const kWrong = "\r\n+CME ERROR: 16\r\n";
const char *const kNotAllowed = "\r\n+CME ERROR: 3\r\n";
const char *const kPinNeeded = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
const char *const kPukNeeded = "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n";
const char *const kReady = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
// The default card has its lock on, so this alone makes it ask for the PIN.
const auto pin_pending = [](Model &m) { m.pin_verified = false; };

// In the first case three wrong PINs, quoted or not, use up the attempts. Then even the correct
// 1234 is refused with 12, as only the PUK helps. A wrong PUK leaves the card waiting for another;
// the right one, 12345678, brings in 4321 as the new PIN and makes the card ready. In the second
// case the correct PIN makes up for two wrong ones, and a further PIN or PUK is not allowed
// because none is asked for.
INSTANTIATE_TEST_SUITE_P(
    Card, PinSequences,
    ::testing::Values(PinCase{"three_wrong_pins_then_puk",
                              pin_pending,
                              {{"AT+CPIN?", kPinNeeded},
                               {"AT+CPIN=0000", kWrong},
                               {"AT+CPIN=\"0000\"", kWrong},
                               {"AT+CPIN=0000", kWrong},
                               {"AT+CPIN?", kPukNeeded},
                               {"AT+CPIN=1234", "\r\n+CME ERROR: 12\r\n"},
                               {"AT+CPIN=\"00000000\",\"4321\"", kWrong},
                               {"AT+CPIN?", kPukNeeded},
                               {"AT+CPIN=\"12345678\",\"4321\"", kOk},
                               {"AT+CPIN?", kReady}},
                              [](const Model &m) {
                                EXPECT_EQ(m.pin, "4321");
                                EXPECT_EQ(m.pin_attempts_left, 3);
                                // One wrong PUK was spent on the way, so this shows that the count
                                // is filled up again.
                                EXPECT_EQ(m.puk_attempts_left, 10);
                                // The PUK also counts as entering the PIN; the new one is not
                                // asked for.
                                EXPECT_TRUE(m.pin_verified);
                              }},
                      PinCase{"correct_pin_restores_the_attempts",
                              pin_pending,
                              {{"AT+CPIN=9999", kWrong},
                               {"AT+CPIN=9999", kWrong},
                               {"AT+CPIN=\"1234\"", kOk},
                               {"AT+CPIN?", kReady},
                               {"AT+CPIN=1234", kNotAllowed},
                               {"AT+CPIN=\"12345678\",\"1111\"", kNotAllowed}},
                              [](const Model &m) { EXPECT_EQ(m.pin_attempts_left, 3); }},
                      PinCase{"last_wrong_puk_blocks_the_card",
                              [](Model &m) {
                                // Starts at the last PUK attempt; one wrong entry uses it up,
                                // after which even the right PUK gets 13.
                                m.pin_attempts_left = 0;
                                m.puk_attempts_left = 1;
                              },
                              {{"AT+CPIN?", kPukNeeded},
                               {"AT+CPIN=\"11111111\",\"1234\"", kWrong},
                               {"AT+CPIN?", "\r\n+CME ERROR: 13\r\n"},
                               {"AT+CPIN=\"12345678\",\"1234\"", "\r\n+CME ERROR: 13\r\n"},
                               {"AT+CLCK=\"SC\",2", "\r\n+CME ERROR: 13\r\n"}},
                              [](const Model &m) { EXPECT_EQ(m.pin_state(), ""); }},
                      PinCase{"lock_off_and_on_and_change_the_pin",
                              nullptr,
                              {{"AT+CLCK=\"SC\",0,\"9999\"", kWrong},
                               {"AT+CLCK=\"SC\",0,\"1234\"", kOk},
                               {"AT+CLCK=\"SC\",2", "\r\n+CLCK: 0\r\n\r\nOK\r\n"},
                               {"AT+CPWD=\"SC\",\"1234\",\"5678\"", kNotAllowed},
                               {"AT+CLCK=\"SC\",1,\"1234\"", kOk},
                               {"AT+CPWD=\"SC\",\"1234\",\"5678\"", kOk},
                               {"AT+CPWD=\"SC\",\"1234\",\"0000\"", kWrong},
                               {"AT+CLCK=\"SC\",2", "\r\n+CLCK: 1\r\n\r\nOK\r\n"}},
                              [](const Model &m) {
                                // Set by the first AT+CPWD; the second still names 1234 as the old
                                // PIN and is therefore wrong.
                                EXPECT_EQ(m.pin, "5678");
                                EXPECT_TRUE(m.pin_lock);
                                // The wrong 9999 took the count from 3 to 2 and the correct 1234
                                // restored it; the late wrong change takes one again, so 2 and not
                                // 1.
                                EXPECT_EQ(m.pin_attempts_left, 2);
                              }},
                      PinCase{"lock_change_needs_the_pin_entered",
                              pin_pending,
                              {{"AT+CLCK=\"SC\",0,\"1234\"", "\r\n+CME ERROR: 11\r\n"},
                               {"AT+CPWD=\"SC\",\"1234\",\"5678\"", kNotAllowed},
                               {"AT+CLCK=\"SC\",2", "\r\n+CLCK: 1\r\n\r\nOK\r\n"}},
                              [](const Model &m) {
                                // Both requests gave the right PIN and were still refused, because
                                // it had not been entered with AT+CPIN; lock, PIN and attempts are
                                // as at the start.
                                EXPECT_TRUE(m.pin_lock);
                                EXPECT_EQ(m.pin, "1234");
                                EXPECT_EQ(m.pin_attempts_left, 3);
                              }},
                      PinCase{"pin_commands_without_a_card",
                              no_sim,
                              {{"AT+CPIN=1234", "\r\n+CME ERROR: 10\r\n"},
                               {"AT+CLCK=\"SC\",0,\"1234\"", "\r\n+CME ERROR: 10\r\n"}},
                              nullptr},
                      PinCase{"sim_detection_is_stored_by_at_w",
                              [](Model &m) { m.settings_stored = true; },
                              {{"AT+QSIMDET=0,1", kOk},
                               {"AT+QSIMDET?", "\r\n+QSIMDET: 0,1\r\n\r\nOK\r\n"}},
                              [](const Model &m) {
                                EXPECT_EQ(m.sim_detect_enable, 0);
                                EXPECT_EQ(m.sim_detect_level, 1);
                                // The setup had set the flag; a changed setting clears it until
                                // AT&W stores the new one.
                                EXPECT_FALSE(m.settings_stored);
                              }},
                      PinCase{"at_w_stores_the_settings",
                              nullptr,
                              {{"AT+QSIMDET=1,1", kOk}, {"AT&W", kOk}},
                              [](const Model &m) { EXPECT_TRUE(m.settings_stored); }}),
    [](const auto &info) { return std::string(info.param.name); });

// -------------------------------------------------------------- scenario --

TEST_F(SimulatorTest, ScenarioInstallsItsAnswers) {
  // The blank ahead of the equals sign sets it apart from those inside a command, as in
  // AT+CPIN=1234. A bar separates the steps of an answer, a * at the end makes a prefix, and
  // surrounding blanks, comments, empty lines and a CR at the line end are dropped. In a file the
  // earlier line wins, so AT+COPS=0 gets the wait and the OK, not ERROR.
  const std::string file = dir_.write("good.scn",
                                      "# answers for a quick session\n"
                                      "\n"
                                      "  AT+CSQ   =  +CSQ: 23,99 | OK  \n"
                                      "AT+CPIN=1234 = +CME ERROR: 16\n"
                                      "AT+COPS=* = wait 100 | OK\n"
                                      "AT+COPS=0 = ERROR\n"  // the prefix above wins
                                      "AT+CFUN=1,1 = silent\n"
                                      "AT+QUIET = noecho | +CMS ERROR: 500\n"
                                      "AT+CMGS=1 = prompt\r\n"
                                      "AT+GSN = 000000000000000 | OK\n");
  std::string error;
  ASSERT_TRUE(sim_.load_scenario(file, error)) << error;
  HostPort port(sim_.link());

  EXPECT_EQ(ask(port, "AT+CSQ"), "AT+CSQ\n\n\n\n+CSQ: 23,99\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CPIN=1234"), "AT+CPIN=1234\n\n\n\n+CME ERROR: 16\n\n");
  // Entries of the scenario go before the model, which would give its own number here.
  EXPECT_EQ(ask(port, "AT+GSN"), "AT+GSN\n\n\n\n000000000000000\n\n\n\nOK\n\n");

  port.write("AT+COPS=0\r\n");
  EXPECT_EQ(port.read_until("AT+COPS=0\n\n"), "AT+COPS=0\n\n");
  // The echo is already out, but half of the 100 ms wait has to pass in silence.
  EXPECT_EQ(port.read_for(50ms), "");
  EXPECT_EQ(port.read_answer(), "\n\nOK\n\n");

  port.write("AT+CFUN=1,1\r\n");
  // silent drops the echo too; echo is on here.
  EXPECT_EQ(port.read_for(50ms), "");
  EXPECT_EQ(ask(port, "AT+QUIET"), "\n\n+CMS ERROR: 500\n\n");
  EXPECT_EQ(ask(port, "AT+CMGS=1"), "AT+CMGS=1\n\n\n\n> ");
  port.write("text\x1a");
  EXPECT_EQ(port.read_answer(), "text\n\n+CMGS: 1\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");  // the model answers the rest
}

struct BadScenario {
  const char *name;
  const char *content;
  const char *error;
};
void PrintTo(const BadScenario &c, std::ostream *out) {
  *out << c.name;
}

class ScenarioErrors : public SimulatorTest, public ::testing::WithParamInterface<BadScenario> {};

TEST_P(ScenarioErrors, NameTheLineAndInstallNothing) {
  const BadScenario &c = GetParam();
  const std::string file = dir_.write(
      "bad.scn", std::string("AT+CSQ = +CSQ: 1,1 | OK\n") + "# comment\n" + c.content + "\n");
  std::string error;
  EXPECT_FALSE(sim_.load_scenario(file, error));
  EXPECT_EQ(error, c.error);
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // 20,99 instead of 1,1 shows that the good first line was not installed either: a file is taken
  // whole or not at all.
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");  // the model's answer
}

// AT+CPIN=1234 has an equals sign but no blank ahead of it, so it is read as a command with no
// answer. A bar at the end leaves an empty step behind it, and wait takes no negative number.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScenarioErrors,
    ::testing::Values(
        BadScenario{"no_separator", "AT+CSQ OK", "line 3: expected 'COMMAND = ANSWER'"},
        BadScenario{"no_blank_before_equals", "AT+CPIN=1234",
                    "line 3: expected 'COMMAND = ANSWER'"},
        BadScenario{"no_command", " = OK", "line 3: missing command"},
        BadScenario{"no_answer", "AT =  ", "line 3: missing answer"},
        BadScenario{"empty_step", "AT = OK |", "line 3: empty step"},
        BadScenario{"silent_with_more", "AT = silent | OK",
                    "line 3: 'silent' must be the only step"},
        BadScenario{"wait_without_number", "AT = wait | OK",
                    "line 3: 'wait' needs a number of milliseconds"},
        BadScenario{"wait_negative", "AT = wait -5 | OK",
                    "line 3: 'wait' needs a number of milliseconds"},
        BadScenario{"cme_without_number", "AT = +CME ERROR: x", "line 3: bad +CME ERROR code"},
        BadScenario{"cms_without_number", "AT = +CMS ERROR:", "line 3: bad +CMS ERROR code"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, ScenarioThatCannotBeReadIsAnError) {
  std::string error;
  EXPECT_FALSE(sim_.load_scenario(dir_.path("absent.scn"), error));
  EXPECT_EQ(error, "cannot be read: No such file or directory");
  EXPECT_FALSE(sim_.load_scenario(dir_.path(""), error));
  EXPECT_EQ(error, "is a directory, not a scenario file");
}

// --------------------------------------------------------------- program --

TEST(SimulatorProgram, ServesUntilTerminatedAndRemovesTheLink) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  const std::string scenario = dir.write("s.scn", "AT+CSQ = +CSQ: 20,99 | OK\n");
  Child child = spawn_program({"--link", link, "--scenario", scenario, "--no-echo", "--verbose"});

  // Reading the banner first matters: the test relies on the link being there once the banner is
  // out.
  const std::string banner = read_stream(child.out, "\n");
  // The terminal's number differs from run to run, so only the start and the end are compared.
  EXPECT_TRUE(banner.starts_with("modemsim: serving /dev/")) << banner;
  EXPECT_TRUE(banner.ends_with(" at " + link + "\n")) << banner;
  {
    HostPort port(link);
    port.write("AT+CSQ\r\n");
    EXPECT_EQ(port.read_answer(), "\n\n+CSQ: 20,99\n\n\n\nOK\n\n");
  }
  ::kill(child.pid, SIGTERM);
  const std::string log = read_stream(child.err);
  // Status 0 means that the program caught SIGTERM and left by itself; the signal's default action
  // would have killed it.
  EXPECT_EQ(wait_exit(child), 0);
  // One line for the command, without its line end; the answer is not logged.
  EXPECT_EQ(log, "> AT+CSQ\n");
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

TEST(SimulatorProgram, RejectsBadArguments) {
  TempDir dir;
  const std::string bad = dir.write("bad.scn", "AT+CSQ\n");
  const std::string link = dir.path("ttyAT");
  // Status 2 stands for a wrong command line: no link, an option without its value, an unknown
  // option. Status 1 stands for a scenario that cannot be used.
  const struct {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{}, 2, "usage: "},
      {{"--link"}, 2, "usage: "},
      {{"--link", link, "--colour"}, 2, "usage: "},
      {{"--link", link, "--scenario", bad}, 1, "line 1: expected 'COMMAND = ANSWER'"},
  };
  for (const auto &c : cases) {
    Child child = spawn_program(c.args);
    const std::string err = read_stream(child.err);
    EXPECT_EQ(wait_exit(child), c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  struct stat st {};
  // None of the four runs may leave a link behind, not even the last, whose command line was
  // right.
  EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

}  // namespace
