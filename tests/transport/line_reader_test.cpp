// The line reader: chunks of two line feeds, a limit of silence.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "quorvel.h"
#include "support/modem_fixture.hpp"
#include "support/readers.hpp"
#include "transport/port.hpp"

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

class LineReader : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    fd_ = open_modem_port();
    ASSERT_GT(fd_, 0);
  }
  void TearDown() override {
    close_modem_port(fd_);
    ModemTest::TearDown();
  }

  // Writes "AT" and reads its reply; returns the reader's result.
  int exchange(int timeout_ms, char *buffer, int size) {
    EXPECT_EQ(write_at_command(fd_, "AT", 1), 0);
    const auto start = Clock::now();
    const int result = read_at_lines(fd_, buffer, size, timeout_ms);
    elapsed_ms_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
  }

  int fd_ = -1;
  double elapsed_ms_ = 0;
};

struct ReplyCase {
  std::string name;
  bool echo_line_feed;
  Reply reply;
  int timeout_ms;
  int result;
  std::string buffer;
};
void PrintTo(const ReplyCase &c, std::ostream *out) {
  *out << c.name;
}

class LineReplies : public LineReader, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LineReplies, EndAtFinalResultCodes) {
  const ReplyCase &c = GetParam();
  sim().set_echo_line_feed(c.echo_line_feed);
  sim().on("AT", c.reply);
  char buffer[256];
  EXPECT_EQ(exchange(c.timeout_ms, buffer, sizeof buffer), c.result);
  EXPECT_EQ(std::string(buffer), c.buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, LineReplies,
    ::testing::Values(
        // The echo "AT\r" and "\r\nOK\r\n": chunks "AT\n\n" and "\nOK\n", and
        // the line feed that closes the OK.
        ReplyCase{"OkInTwoChunks", false, Reply().ok(), 6000, 0, "AT\n\n\nOK\n\n"},
        // The echo "AT\r\n": chunks "AT\n\n", "\n\n" and "OK\n\n".
        ReplyCase{"OkInThreeChunks", true, Reply().ok(), 6000, 0, "AT\n\n\n\nOK\n\n"},
        ReplyCase{"ErrorCompletes", false, Reply().error(), 6000, 0, "AT\n\n\nERROR\n\n"},
        ReplyCase{"CmeErrorCompletes", false, Reply().cme_error(10), 6000, 0,
                  "AT\n\n\n+CME ERROR: 10\n\n"},
        // "O", 0.6 s, "K": the chunks "\nO" and "K\n" each lack "OK\n".
        ReplyCase{"OkSplitByAGapIsNotSeen", false, Reply().raw("\r\nO").pause(600ms).raw("K\r\n"),
                  2000, -1, "AT\n\n\nOK\n\n"},
        // Only silence uses up the limit: many lines sent at once are read
        // to their end, however short the limit.
        ReplyCase{"ManyLinesAreReadWhole", false,
                  Reply().line("+A: 1").line("+B: 2").line("+C: 3").line("+D: 4").ok(), 500, 0,
                  "AT\n\n\n+A: 1\n\n\n\n+B: 2\n\n\n\n+C: 3\n\n\n\n+D: 4\n\n\n\nOK\n\n"}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return info.param.name; });

TEST_F(LineReader, SilenceEndsWithTheSlices) {
  sim().on("AT", Reply::silence());
  char buffer[64];
  EXPECT_EQ(exchange(500, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_GE(elapsed_ms_, 2000);  // two slices of one second
  EXPECT_LT(elapsed_ms_, 2600);
}

// A module that keeps sending without a final result code cannot keep the
// reader going: it ends one second after its limit.
TEST_F(LineReader, EndlessIndicationsEndWithinTheLimitAndOneSecond) {
  Reply rings;
  for (int i = 0; i < 20; ++i)
    rings.line("RING").pause(300ms);
  sim().on("AT", rings);
  char buffer[512];
  EXPECT_EQ(exchange(500, buffer, sizeof buffer), -1);  // two slices
  EXPECT_GE(elapsed_ms_, 2000);
  EXPECT_LT(elapsed_ms_, 3500);
}

// Replies of many lines through the exports that read them: a call list of
// seven calls, a module's list of twenty profiles, each answered at once.
using LongReplies = ModemTest;

TEST_F(LongReplies, AreReadWholeByTheExports) {
  Reply calls;
  for (int index = 1; index <= 7; ++index)
    calls.line("+CLCC: " + std::to_string(index) + ",1,5,0,0,\"+551198888777" +
               std::to_string(index) + "\",145");
  sim().on("AT+CLCC", calls.ok());
  int status = -5, direction = -5;
  EXPECT_EQ(quorvel_getStatusCall_wRetry(7, &status, &direction, 0), 0);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(direction, 1);

  Reply profiles;
  for (int index = 0; index < 19; ++index)
    profiles.line("+QMBNCFG: \"List\"," + std::to_string(index) + ",0,0,\"Carrier_" +
                  std::to_string(index) + "_VoLTE\",0x0501081F,201901141");
  profiles.line("+QMBNCFG: \"List\",19,1,1,\"ZAV_Brasil_VoLTE\",0x0501081F,201901141");
  sim().on("AT+QMBNCFG=\"list\"", profiles.ok());
  int selected = 0, present = 0;
  EXPECT_EQ(quorvel_listMbn_wRetry("ZAV", &selected, &present, 0), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(selected, 1);
}

TEST_F(LineReader, FullBufferKeepsSizeMinusOneBytes) {
  sim().set_echo_line_feed(false);
  sim().on("AT", Reply().line("+LONG: 0123456789").ok());
  char area[32];
  std::memset(area, 'X', sizeof area);
  EXPECT_EQ(exchange(6000, area, 8), -1);
  EXPECT_EQ(std::string(area, 8), std::string("AT\n\n\n+L\0", 8));
  EXPECT_EQ(std::string(area + 8, sizeof area - 8), std::string(sizeof area - 8, 'X'));
}

TEST_F(LineReader, OneByteBufferStoresNothing) {
  char area[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(exchange(6000, area, 1), -1);
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(area[1], 'X');
}

TEST_F(LineReader, FailedWaitIsAFailure) {
  const int closed = dup(0);
  close(closed);
  Captured out;
  char buffer[16];
  EXPECT_EQ(read_at_lines(closed, buffer, sizeof buffer, 6000), -1);
  EXPECT_EQ(out.text(),
            "Error Code: Bad file descriptor, PID=" + std::to_string(getpid()) + "\n\n");
}

void on_signal(int) {}

// Interrupts this thread's wait with a signal after 300 ms.
class Interrupter {
 public:
  Interrupter() : target_(pthread_self()) {
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the wait fails with EINTR
    sigaction(SIGUSR2, &action, nullptr);
    thread_ = std::thread([this] {
      std::this_thread::sleep_for(300ms);
      pthread_kill(target_, SIGUSR2);
    });
  }
  ~Interrupter() { thread_.join(); }

 private:
  pthread_t target_;
  std::thread thread_;
};

TEST_F(LineReader, InterruptedWaitIsAFailure) {
  sim().on("AT", Reply::silence());
  Interrupter interrupter;
  Captured out;
  char buffer[16];
  EXPECT_EQ(exchange(6000, buffer, sizeof buffer), -1);
  EXPECT_LT(elapsed_ms_, 600);
  EXPECT_EQ(out.text(),
            "Error Code: Interrupted system call, PID=" + std::to_string(getpid()) + "\n\n");
}

TEST_F(LineReader, InterruptedWaitOfABlindSearchCountsAsSilence) {
  sim().on("AT", Reply::silence());
  isBlindSearch = 1;
  Interrupter interrupter;
  Captured out;
  char buffer[16];
  EXPECT_EQ(exchange(1000, buffer, sizeof buffer), -1);  // two slices, the first interrupted
  EXPECT_GE(elapsed_ms_, 1200);
  EXPECT_EQ(out.text(), "Error Code: Interrupted system call, PID=" + std::to_string(getpid()) +
                            "\n\nIs Blind Search\n");
  isBlindSearch = 0;
}

}  // namespace
}  // namespace quorvel::testing
