// The prompt-aware reader: endings, idle ticks and the USSD mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"
#include "support/readers.hpp"
#include "transport/port.hpp"

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The reader's callback is a plain function without arguments, so the count has to live in a
// global; SetUp clears it for each test.
int g_ticks = 0;
void count_tick() {
  ++g_ticks;
}

class ResponseReader : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    // The echo now ends in CR alone, which is read as one line feed. With the CR LF that opens the
    // reply, three line feeds follow the echo in the expected texts.
    sim().set_echo_line_feed(false);
    fd_ = open_modem_port();
    ASSERT_GT(fd_, 0);
    g_ticks = 0;
  }
  void TearDown() override {
    close_modem_port(fd_);
    // The USSD tests clear this global. Restoring it here, not in their bodies, keeps the mode
    // from leaking into later tests even when an assertion ends one early.
    notUssd = 1;
    ModemTest::TearDown();
  }

  int exchange(const char *command, char *buffer, int size, int idle_limit,
               void (*callback)(void) = count_tick) {
    EXPECT_EQ(write_at_command(fd_, command, 1), 0);
    // The clock starts after the write, so the time limits below measure the reader alone.
    const auto start = Clock::now();
    const int result = read_at_response(fd_, buffer, size, idle_limit, callback);
    elapsed_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
  }

  int fd_ = -1;
  double elapsed_ms_ = 0;
};

TEST_F(ResponseReader, EndsAtOk) {
  sim().on("AT+CSQ", Reply().line("+CSQ: 20,99").ok());
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+CSQ", buffer, sizeof buffer, 3), 0);
  EXPECT_STREQ(buffer, "AT+CSQ\n\n\n+CSQ: 20,99\n\n\n\nOK\n\n");
  EXPECT_EQ(g_ticks, 0);
}

// The prompt "> " has no line end after it, so the reader must recognise it without waiting for a
// finished line.
TEST_F(ResponseReader, EndsAtTheSmsPromptAtOnce) {
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+CMGS=\"+5511987654321\"", buffer, sizeof buffer, 3), 0);
  EXPECT_STREQ(buffer, "AT+CMGS=\"+5511987654321\"\n\n\n> ");
  EXPECT_EQ(g_ticks, 0);             // no idle tick waited for
  write_at_command(fd_, "\x1b", 0);  // leave the text phase
}

TEST_F(ResponseReader, ErrorCodesEndWithFailure) {
  // All three kinds of error give the same -1; the numbers 30 and 500 don't reach the caller
  // through the result.
  for (const auto &reply : {Reply().error(), Reply().cme_error(30), Reply().cms_error(500)}) {
    sim().on("AT+CMGS=\"1\"", reply);
    char buffer[128] = {};
    EXPECT_EQ(exchange("AT+CMGS=\"1\"", buffer, sizeof buffer, 3), -1) << buffer;
  }
}

TEST_F(ResponseReader, DuringUssdOkIsThrownAwayUntilTheAnswer) {
  // The 800 ms pause is longer than one idle tick of about 0.6 s, so the idle limit has to leave
  // room for the answer to come.
  sim().on("AT+CUSD=1,\"*222#\"", Reply().ok().pause(800ms).line("+CUSD: 0,\"Saldo R$ 10,00\",15"));
  notUssd = 0;
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+CUSD=1,\"*222#\"", buffer, sizeof buffer, 60), 0);
  // The echo went together with the early OK: the buffer begins at the line feeds that precede the
  // answer.
  EXPECT_STREQ(buffer, "\n\n+CUSD: 0,\"Saldo R$ 10,00\",15\n\n");
}

TEST_F(ResponseReader, OkAfterTheUssdAnswerKeepsTheAnswer) {
  // Here the answer comes first, so the OK that follows ends the reply and nothing read before it
  // is dropped.
  sim().on("AT+CUSD=1,\"*222#\"", Reply().line("+CUSD: 0,\"x\",15").pause(200ms).ok());
  notUssd = 0;
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+CUSD=1,\"*222#\"", buffer, sizeof buffer, 3), 0);
  EXPECT_STREQ(buffer, "AT+CUSD=1,\"*222#\"\n\n\n+CUSD: 0,\"x\",15\n\n\n\nOK\n\n");
}

TEST_F(ResponseReader, EchoThenSilenceUsesUpTheIdleTicks) {
  // An empty Reply still echoes the command, unlike Reply::silence(), which sends nothing. The
  // echo gets the reader past its first wait and into the idle ticks.
  sim().on("AT+QGPSLOC?", Reply());
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+QGPSLOC?", buffer, sizeof buffer, 3), -1);
  EXPECT_STREQ(buffer, "AT+QGPSLOC?\n");
  EXPECT_EQ(g_ticks, 3);
  EXPECT_GE(elapsed_ms_, 1500);  // three ticks of about 0.6 s
  EXPECT_LT(elapsed_ms_, 2600);
}

TEST_F(ResponseReader, NullCallbackOnlySleeps) {
  // The same silence after the echo as above, but the idle passes must run out without calling
  // through the null pointer.
  sim().on("AT+QGPSLOC?", Reply());
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+QGPSLOC?", buffer, sizeof buffer, 2, nullptr), -1);
  EXPECT_EQ(g_ticks, 0);
}

TEST_F(ResponseReader, IdleLimitZeroReadsOnce) {
  // The line has no final result code after it, so a single read can't complete the reply and the
  // result is a failure.
  sim().on("AT+QGPSLOC?", Reply().line("+QGPSLOC: partial"));
  char buffer[128] = {};
  EXPECT_EQ(exchange("AT+QGPSLOC?", buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(g_ticks, 0);
}

TEST_F(ResponseReader, OneByteBufferReadsNothing) {
  char area[4] = {'X', 'X', 'X', 'X'};
  // Set beforehand, so the check below holds whether or not the reader stores a terminator. The
  // size leaves no room for data, which gives -2 instead of the usual -1.
  area[0] = '\0';
  EXPECT_EQ(exchange("AT", area, 1, 3), -2);
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(area[1], 'X');
}

TEST_F(ResponseReader, LongReplyIsCutAtTheBuffer) {
  // Of the 31 usable bytes, the echo and its line feeds take 13 + 3, leaving 15 for the x's. The
  // OK never fits, hence -1. The upper half of the area is a guard against writes past the size.
  sim().on("AT+CMGL=\"ALL\"", Reply().line(std::string(100, 'x')).ok());
  char area[64];
  std::memset(area, 0, 32);
  std::memset(area + 32, 'X', 32);
  EXPECT_EQ(exchange("AT+CMGL=\"ALL\"", area, 32, 3), -1);
  EXPECT_EQ(std::strlen(area), 31u);
  EXPECT_EQ(std::string(area + 32, 32), std::string(32, 'X'));
}

TEST_F(ResponseReader, NothingWithinASecondFails) {
  sim().on("AT", Reply::silence());
  char buffer[16] = {};
  EXPECT_EQ(exchange("AT", buffer, sizeof buffer, 3), -1);
  EXPECT_GE(elapsed_ms_, 1000);
  // Three idle ticks would add about 1.8 s, so this bound and the zero count show that ticks don't
  // begin until something has arrived.
  EXPECT_LT(elapsed_ms_, 1500);
  EXPECT_EQ(g_ticks, 0);
}

}  // namespace
}  // namespace quorvel::testing
