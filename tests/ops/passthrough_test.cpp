// The raw command passthrough.
#include <gtest/gtest.h>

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
