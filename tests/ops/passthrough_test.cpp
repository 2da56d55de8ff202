// The raw command passthrough.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Passthrough = PassthroughTest;

TEST_F(Passthrough, StoresTheReplyAsRead) {
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", reply_file().c_str(), 256, 0), 0);
  EXPECT_EQ(reply_text(), "AT\n\n\n\nOK\n\n");
}

TEST_F(Passthrough, RefusedCommandWritesNoFile) {
  sim().on("AT+QFOO", Reply().error());
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 256, 2), -1);
  EXPECT_FALSE(reply_exists());
  EXPECT_EQ(sim().count("AT+QFOO"), 3);
}

// A reply that did not end as a module ends one is not stored: the file
// holds a reply only when it came whole.
TEST_F(Passthrough, OnlyAWholeReplyIsStored) {
  const struct {
    const char *name;
    Reply reply;
    int result;
    const char *stored;  // nullptr: no file
  } cases[] = {
      {"unsolicited lines kept as they came",
       Reply().line("RING").line("+QFOO: 1").line("+CREG: 1").ok(), 0,
       "AT+QFOO\n\n\n\nRING\n\n\n\n+QFOO: 1\n\n\n\n+CREG: 1\n\n\n\nOK\n\n"},
      {"cme error", Reply().cme_error(10), -1, nullptr},
      {"cms error", Reply().cms_error(500), -1, nullptr},
      {"module gone mid-line", Reply().raw("\r\n+QFOO: 1,").hang_up(), -1, nullptr},  // last
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(reply_file().c_str());
    sim().on("AT+QFOO", c.reply);
    EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 256, 0), c.result);
    if (c.stored == nullptr) {
      EXPECT_FALSE(reply_exists());
    } else {
      EXPECT_EQ(reply_text(), c.stored);
    }
  }
}

TEST_F(Passthrough, ReplyFillingTheBufferWritesNoFile) {
  sim().on("AT+CMGL", Reply().line(std::string(64, 'x')).ok());
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+CMGL", reply_file().c_str(), 16, 0), -1);
  EXPECT_FALSE(reply_exists());
}

TEST_F(Passthrough, OneByteBufferStoresAnEmptyFile) {
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", reply_file().c_str(), 1, 0), 0);
  EXPECT_TRUE(reply_exists());
  EXPECT_EQ(reply_text(), "");
}

// A buffer too small for any text still gets the module's outcome: the
// reply is read whole before it is held against the buffer.
TEST_F(Passthrough, OneByteBufferStillTakesTheModulesOutcome) {
  sim().on("AT+QFOO", Reply().error());
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 1, 1), -1);
  EXPECT_FALSE(reply_exists());
  EXPECT_EQ(sim().count("AT+QFOO"), 2);
  sim().on("AT+QFOO", Reply().cme_error(10));
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 1, 0), -1);
  EXPECT_FALSE(reply_exists());
}

// The reader waits 1 s for the first byte: a module with echo off that
// answers later has not answered.
TEST_F(Passthrough, EchoOffAnswerAfterTheFirstSecondIsNoReply) {
  sim().on("AT+QFOO", Reply().no_echo().pause(2000ms).line("+QFOO: 1").ok());
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 256, 0), -1);
  EXPECT_FALSE(reply_exists());
}

// A reply with nowhere to go never lets its command run: a dial would
// dial, and each retry dial again.
TEST_F(Passthrough, UncreatableFileIsRefusedBeforeTheCommand) {
  const unsigned pauses = quorvel_test_retry_pauses();
  const std::string path = dir_.file("missing/reply.txt");
  Captured out;
  EXPECT_EQ(quorvel_sendCommand_wRetry("ATD+5511987654321;", path.c_str(), 256, 3), -1);
  EXPECT_EQ(out.text(), "Não é possivel abrir o arquivo " + path + ".\n");
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
}

// A file that was there keeps what it held until a reply replaces it.
TEST_F(Passthrough, ExistingFileChangesOnlyWithAStoredReply) {
  std::ofstream(reply_file()) << "an earlier, longer reply\n";
  sim().on("AT+QFOO", Reply().error());
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT+QFOO", reply_file().c_str(), 256, 0), -1);
  EXPECT_EQ(reply_text(), "an earlier, longer reply\n");

  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", reply_file().c_str(), 256, 0), 0);
  EXPECT_EQ(reply_text(), "AT\n\n\n\nOK\n\n");
}

// A symlink is never followed: neither the file it points to nor one at
// its dangling end is written, and nothing reaches the module.
TEST_F(Passthrough, SymlinkIsRefusedAndNothingWritten) {
  const std::string other = dir_.file("other.txt"), missing = dir_.file("missing.txt");
  std::ofstream(other) << "the other file\n";
  for (const std::string &target : {other, missing}) {
    std::remove(reply_file().c_str());
    ASSERT_EQ(symlink(target.c_str(), reply_file().c_str()), 0);
    Captured out;
    EXPECT_EQ(quorvel_sendCommand_wRetry("AT", reply_file().c_str(), 256, 3), -1) << target;
    EXPECT_EQ(out.text(), "Não é possivel abrir o arquivo " + reply_file() + ".\n");
  }
  EXPECT_EQ(file_text(other), "the other file\n");
  EXPECT_FALSE(std::ifstream(missing).good());
  EXPECT_EQ(sim().openings(), 0);
}

// Only a regular file or a new one takes a reply: anything else is refused
// at once, before the lock, and a FIFO is not waited on, with or without a
// reader.
TEST_F(Passthrough, PathThatIsNoRegularFileIsRefusedAtOnce) {
  const unsigned pauses = quorvel_test_retry_pauses();
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(reader, -1);
  Captured out;
  ASSERT_EQ(quorvel_sendCommand_wRetry("AT", fifo.c_str(), 256, 3), -1);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing was written into it
  close(reader);
  for (const std::string &path : {fifo, dir_.path(), std::string("/dev/null")}) {
    EXPECT_EQ(quorvel_sendCommand_wRetry("AT", path.c_str(), 256, 3), -1) << path;
  }
  out.text();
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
}

// A command line that would put the module into a data state (or start the
// multiplexer) leaves it taking every later command of every process as
// data: refused before the lock, wherever it stands on the line and in
// whatever case. Commands that only look alike go through.
TEST_F(Passthrough, CommandsThatLeaveCommandStateAreRefusedBeforeTheLock) {
  const unsigned pauses = quorvel_test_retry_pauses();
  for (const char *command : {
           "ATD*99#",
           "ATD*99***1#",
           "ATD*98#",
           "ATDT*99#",
           "ATD*99#;",
           "atd*99#",
           "AT D * 99 #",
           "ATD12345",  // a data call
           "ATO",
           "ATO0",
           "ATA",  // back online; answering a data call
           "AT+CGDATA",
           "AT+CGDATA=\"PPP\",1",
           "at+cgdata=",
           "AT+CGANS=1,\"PPP\"",
           "AT+CMUX=0",
           "ATE0D*99#",
           "AT&FD*99#",
           "ATS0=0O",
           "ATE0 O",  // after basic commands
           "AT+CSQ;+CGDATA=\"PPP\",1",
           "AT+CGDCONT=1,\"IP\",\"a;b\";D*99#",
           "ATD+5511987654321;O",
           "xxATD*99#",
           "A/",
           "a/",
       }) {
    EXPECT_EQ(quorvel_sendCommand_wRetry(command, reply_file().c_str(), 256, 3), -1) << command;
  }
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_FALSE(reply_exists());
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);

  const std::vector<std::string> passed = {
      "ATD+5511987654321;",
      "AT+COPS?",
      "AT+CGDATA=?",
      "AT+CMUX?",
      "AT+CGDCONT=1,\"IP\",\"o;a\"",
      "ATE0;+CSQ",
      "AT&D2",
      "AT+QCFG=\"band\"",
      "ATS7?",
  };
  for (const std::string &command : passed)
    quorvel_sendCommand_wRetry(command.c_str(), reply_file().c_str(), 256, 0);
  EXPECT_EQ(sim().commands(), passed);
}

TEST_F(Passthrough, RefusesBeforeTheLock) {
  const unsigned pauses = quorvel_test_retry_pauses();
  const std::string path = reply_file();
  const std::string longest(QUORVEL_AT_COMMAND_MAX, 'A');
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", path.c_str(), 0, 0), -1);
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", path.c_str(), -1, 0), -1);
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", path.c_str(), QUORVEL_SEND_COMMAND_MAX_LENGTH + 1, 0),
            -1);
  EXPECT_EQ(quorvel_sendCommand_wRetry((longest + "A").c_str(), path.c_str(), 256, 0), -1);
  // A line end would end the command early and start another.
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT\r\nAT+CFUN=0", path.c_str(), 256, 0), -1);
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT\nAT+CFUN=0", path.c_str(), 256, 0), -1);
  // Ctrl-Z ends an SMS text phase, ESC cancels it, backspace and DEL edit
  // the command line: no control character is passed on.
  for (const char *command : {"AT+CMGS=\"1\"\x1a"
                              "AT+CFUN=0",
                              "Oi\x1b", "ATZ\x08\x08", "AT\x7f", "AT\t"}) {
    EXPECT_EQ(quorvel_sendCommand_wRetry(command, path.c_str(), 256, 3), -1) << command;
  }
  EXPECT_EQ(quorvel_sendCommand_wRetry(nullptr, path.c_str(), 256, 0), -1);
  EXPECT_EQ(quorvel_sendCommand_wRetry("AT", nullptr, 256, 0), -1);
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_FALSE(reply_exists());
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);  // each refused at once

  sim().on(longest, Reply().ok());
  EXPECT_EQ(quorvel_sendCommand_wRetry(longest.c_str(), path.c_str(), 1024, 0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{longest});
}

}  // namespace
}  // namespace quorvel::testing
