// The data counter: the parser of its totals with real-looking replies, and
// the exports against the simulator's counter.
#include "ops/data_counter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// Checks the reading of the module's two 64-bit byte totals at two levels. First the parser gets
// literal replies and must store both numbers or neither. Then the exported calls run against the
// simulated modem, whose model supplies the byte counts, whose scripted replies stand for odd
// answers, and whose command log shows what was sent. Outputs in the failure tests start at a
// marker value, so that a write made before the failure was noticed becomes visible.
constexpr std::uint64_t kUntouched = 77;

// One reply with the return code and the two outputs it must give. The totals stand in the order
// of the reply line, which is also the order of the parser's output arguments.
struct CountCase {
  std::string name;
  std::string reply;
  int result;
  std::uint64_t first;  // kUntouched when the parser leaves it
  std::uint64_t second;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. A failing case is then shown by its name instead of a dump of the object.
void PrintTo(const CountCase &c, std::ostream *out) {
  *out << c.name;
}

class DataCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(DataCount, EachTotalAsFarAsTheLineCarriesIt) {
  const CountCase &c = GetParam();
  std::uint64_t first = kUntouched, second = kUntouched;
  EXPECT_EQ(ops::parse_data_count(c.reply.c_str(), &first, &second), c.result);
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(second, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, DataCount,
    ::testing::Values(
        CountCase{"InOrder", "AT+QGDCNT?\n\n\n\n+QGDCNT: 1000,2000\n\n\n\nOK\n\n", 0, 1000, 2000},
        CountCase{"AboveThirtyTwoBits", "\n\n+QGDCNT: 4294967296,12884901888\n\nOK\n\n", 0,
                  4294967296u, 12884901888u},
        CountCase{"Largest", "\n\n+QGDCNT: 18446744073709551615,0\n\n", 0, UINT64_MAX, 0},
        CountCase{"WithoutFinalCode", "AT+QGDCNT?\n\n\n\n+QGDCNT: 0,5\n\n", 0, 0, 5},
        CountCase{"BlankAfterTheComma", "\n\n+QGDCNT: 1, 2\n\nOK\n\n", 0, 1, 2},
        CountCase{"OneNumber", "AT+QGDCNT?\n\n\n\n+QGDCNT: 1000\n\n\n\nOK\n\n", -1, 1000,
                  kUntouched},
        CountCase{"CutInTheSecondNumber", "AT+QGDCNT?\n\n\n\n+QGDCNT: 1000,20", -1, 1000,
                  kUntouched},
        CountCase{"CutInTheFirstNumber", "AT+QGDCNT?\n\n\n\n+QGDCNT: 10", -1, kUntouched,
                  kUntouched},
        CountCase{"ThreeNumbers", "\n\n+QGDCNT: 1,2,3\n\nOK\n\n", -1, 1, 2},
        CountCase{"BeyondSixtyFourBits", "\n\n+QGDCNT: 18446744073709551616,1\n\nOK\n\n", -1,
                  kUntouched, kUntouched},
        CountCase{"Negative", "\n\n+QGDCNT: -1,1\n\nOK\n\n", -1, kUntouched, kUntouched},
        CountCase{"NotANumber", "\n\n+QGDCNT: 1,2x\n\nOK\n\n", -1, 1, kUntouched},
        CountCase{"EchoOnly", "AT+QGDCNT?\n\n\n\nERROR\n\n", -1, kUntouched, kUntouched},
        CountCase{"Empty", "", -1, kUntouched, kUntouched}),
    [](const ::testing::TestParamInfo<CountCase> &info) { return info.param.name; });

using DataCounter = ModemTest;

// The export takes its outputs in the reverse order of the reply: the received bytes go to the
// first pointer, the sent bytes to the second. Two different counts make a swap visible.
TEST_F(DataCounter, SecondTotalComesFirst) {
  sim().model([](modemsim::Model &m) {
    m.bytes_sent = 1000;
    m.bytes_received = 2000;
  });
  std::uint64_t second = 0, first = 0;
  EXPECT_EQ(quorvel_getDataConsumption_wRetry(&second, &first, 0), 0);
  EXPECT_EQ(second, 2000u);
  EXPECT_EQ(first, 1000u);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QGDCNT?"});
}

TEST_F(DataCounter, TotalsAboveThirtyTwoBitsAreWhole) {
  sim().model([](modemsim::Model &m) {
    // The sum is 4294967303. Cut to 32 bits it would read 7.
    m.bytes_sent = 4294967296u + 7;
    m.bytes_received = UINT64_MAX;
  });
  std::uint64_t second = 0, first = 0;
  EXPECT_EQ(quorvel_getDataConsumption_wRetry(&second, &first, 0), 0);
  EXPECT_EQ(first, 4294967303u);
  EXPECT_EQ(second, UINT64_MAX);
}

// A reply with one number fails, and keeps the first total it carried.
TEST_F(DataCounter, OneNumberIsTheFirstTotalOnly) {
  sim().on("AT+QGDCNT?", Reply().line("+QGDCNT: 12").ok());
  std::uint64_t second = kUntouched, first = kUntouched;
  const unsigned pauses = quorvel_test_retry_pauses();
  EXPECT_EQ(quorvel_getDataConsumption_wRetry(&second, &first, 1), -1);
  EXPECT_EQ(sim().count("AT+QGDCNT?"), 2);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses + 2);  // repeats until zero
  EXPECT_EQ(first, 12u);
  EXPECT_EQ(second, kUntouched);
}

// The totals count although the module did not end its reply in time.
TEST_F(DataCounter, ReplyWithoutFinalCodeStillCounts) {
  sim().on("AT+QGDCNT?", Reply().line("+QGDCNT: 3,4"));
  std::uint64_t second = 0, first = 0;
  EXPECT_EQ(quorvel_getDataConsumption_wRetry(&second, &first, 0), 0);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(second, 4u);
}

// The first round passes null for the first pointer, the second round for the other. The message
// appears once per call although three retries were asked for, and the port is not opened at all.
TEST_F(DataCounter, NullTotalsAreRefused) {
  std::uint64_t total = 0;
  for (int i = 0; i < 2; ++i) {
    Captured out;
    EXPECT_EQ(
        quorvel_getDataConsumption_wRetry(i == 0 ? nullptr : &total, i == 0 ? &total : nullptr, 3),
        -1);
    EXPECT_EQ(out.text(), "Erro: parametro invalido: ponteiro NULL\n");
  }
  EXPECT_EQ(sim().openings(), 0);
}

// An OK by itself is no success here. With the echo on, the command in the reply satisfies the
// check; with it off, a "+QGDCNT: 0,0" line does so in its place. The last step shows the other
// half of the rule: the echo is there, but the module's ERROR still gives -1.
TEST_F(DataCounter, ResetNeedsTheCommandInTheReply) {
  EXPECT_EQ(quorvel_resetDataCount_wRetry(0), 0);
  const auto model = sim().model_snapshot();
  EXPECT_EQ(model.bytes_sent, 0u);
  EXPECT_EQ(model.bytes_received, 0u);

  // Echo off: the module's "OK" alone.
  sim().set_echo(false);
  EXPECT_EQ(quorvel_resetDataCount_wRetry(0), -1);
  sim().on("AT+QGDCNT=0", Reply().line("+QGDCNT: 0,0").ok());
  EXPECT_EQ(quorvel_resetDataCount_wRetry(0), 0);

  sim().set_echo(true);
  sim().on("AT+QGDCNT=0", Reply().error());
  EXPECT_EQ(quorvel_resetDataCount_wRetry(0), -1);
  EXPECT_EQ(sim().count("AT+QGDCNT=0"), 4);
}

// The interval is not checked before sending: -5 reaches the module as written, and the -1 comes
// from its refusal.
TEST_F(DataCounter, AutomaticSaving) {
  EXPECT_EQ(quorvel_setAutoSaveDataCount_wRetry(60, 0), 0);
  EXPECT_EQ(sim().model_snapshot().counter_autosave, 60);
  EXPECT_EQ(quorvel_setAutoSaveDataCount_wRetry(-5, 0), -1);  // the module refuses it
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+QAUGDCNT=60", "AT+QAUGDCNT=-5"}));
}

TEST_F(DataCounter, WithoutPort) {
  // Without the simulator the port can't be opened. Each of the three calls then prints the
  // message once, with no line break after the path, hence the plain concatenation below.
  sim_.reset();
  std::uint64_t second = kUntouched, first = kUntouched;
  Captured out;
  EXPECT_EQ(quorvel_getDataConsumption_wRetry(&second, &first, 0), -1);
  EXPECT_EQ(quorvel_resetDataCount_wRetry(0), -1);
  EXPECT_EQ(quorvel_setAutoSaveDataCount_wRetry(0, 0), -1);
  const std::string message = "Erro ao abrir a porta: " + port_path_;
  EXPECT_EQ(out.text(), message + message + message);
  EXPECT_EQ(first, kUntouched);
}

}  // namespace
}  // namespace quorvel::testing
