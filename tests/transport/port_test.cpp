// Opening, configuring and writing the port.
#include "transport/port.hpp"
#include "support/readers.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using Port = ModemTest;

TEST_F(Port, IsConfiguredRawWithCarriageReturnsAsLineFeeds) {
  const int fd = open_modem_port();
  ASSERT_GT(fd, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  EXPECT_EQ(cfgetispeed(&settings), B115200);
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
  EXPECT_TRUE(settings.c_cflag & CREAD);
  EXPECT_TRUE(settings.c_cflag & CLOCAL);
  // The whole input mask is compared, so software flow control and parity flags must be off too.
  // ICRNL is why replies in these tests hold two line feeds where the module sent CR LF.
  EXPECT_EQ(settings.c_iflag, tcflag_t{ICRNL});
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
  // With VMIN 0 and VTIME 5 a blocking read returns empty after half a second without a byte, so
  // silence can't hang a reader.
  EXPECT_EQ(settings.c_cc[VMIN], 0);
  EXPECT_EQ(settings.c_cc[VTIME], 5);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block
  close_modem_port(fd);
}

TEST_F(Port, DiscardsWhatArrivedBeforeTheCommand) {
  sim().send("\r\n+CREG: 1\r\n");  // an unsolicited line waiting on the port
  // Gives the line time to reach the port before it is opened; otherwise it could arrive after the
  // discard and turn up in the reply.
  std::this_thread::sleep_for(100ms);
  const int fd = open_modem_port();
  ASSERT_EQ(write_at_command(fd, "AT", 1), 0);
  char reply[64] = {};
  EXPECT_EQ(read_at_reply(fd, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "AT\n\n\n\nOK\n\n");
  close_modem_port(fd);
}

TEST_F(Port, DescriptorZeroIsNeverClosed) {
  close_modem_port(0);
  close_modem_port(-1);
  // F_GETFD fails only on a closed descriptor, so this shows that standard input survived both
  // calls.
  EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST_F(Port, CommandsUpToTheWritersBuffer) {
  const int fd = open_modem_port();
  // The limit is 255 bytes including any line end: 253 + 2 fits and 254 + 2 is refused, while
  // without CR LF 255 fits and 256 is refused.
  const std::string longest(253, 'A');
  EXPECT_EQ(write_at_command(fd, longest.c_str(), 1), 0);  // 255 bytes with CR LF
  EXPECT_EQ(write_at_command(fd, (longest + "B").c_str(), 1), -1);
  EXPECT_EQ(write_at_command(fd, (longest + "BC").c_str(), 0), 0);  // 255 without
  EXPECT_EQ(write_at_command(fd, (longest + "BCD").c_str(), 0), -1);
  EXPECT_EQ(write_at_command(fd, nullptr, 1), -1);
  close_modem_port(fd);

  ASSERT_TRUE(sim().wait_for_commands(1, 1s));
  // Only the first write both fits and carries a line end. The unterminated 255 bytes don't count
  // as a command.
  const auto commands = sim().commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], longest);
}

TEST_F(Port, OnlyOneMeansLineEnd) {
  const int fd = open_modem_port();
  // Any value but 1 adds no CR LF, so this text and the next write join into one command line.
  EXPECT_EQ(write_at_command(fd, "AT", 2), 0);  // written alone
  EXPECT_EQ(write_at_command(fd, "+CSQ", 1), 0);
  close_modem_port(fd);
  ASSERT_TRUE(sim().wait_for_commands(1, 1s));
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+CSQ"});
}

TEST_F(Port, UnopenablePortIsReported) {
  sim_.reset();
  Captured out;
  // Starts at 0 so that the -1 below must have been stored by the call.
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), -1);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
  EXPECT_EQ(open_modem_port(), -1);
}

}  // namespace
}  // namespace quorvel::testing
