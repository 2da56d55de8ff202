// Identity queries against the simulator, and the IMSI parser.
#include "ops/identity.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// Checks how identity values are picked out of the module's replies. The home network parser is
// tested on literal IMSI replies; the exports then query the simulator for IMEI, serial number,
// IMSI, ICCID, revision and own number, with scripted replies for the odd cases. A value must have
// the expected form and come where the query looks for it. What the caller's buffer holds after a
// failure differs from query to query, so each failure test checks the text as well as the result.
struct ImsiCase {
  std::string name;
  std::string reply;
  int result;
  int mcc;
  int mnc;
};
// GoogleTest looks this up in the namespace of ImsiCase and prints the case name in place of raw
// bytes.
void PrintTo(const ImsiCase &c, std::ostream *out) {
  *out << c.name;
}

class HomeNetwork : public ::testing::TestWithParam<ImsiCase> {};

TEST_P(HomeNetwork, FromTheImsi) {
  const ImsiCase &c = GetParam();
  // Both start at 0, which no case expects. A failed parse must write -1 to them, so leaving them
  // alone would be an error here.
  int mcc = 0, mnc = 0;
  EXPECT_EQ(ops::parse_home_network(c.reply.c_str(), &mcc, &mnc), c.result);
  EXPECT_EQ(mcc, c.mcc);
  EXPECT_EQ(mnc, c.mnc);
}

// The first three digits are the country code, and it decides whether two or three digits follow
// for the network. 724 takes two, so "72405..." gives 5; 310 takes three, so "310260..." gives
// 260. 334 also takes two, which makes "334020..." network 2. Six digits are the least that counts
// as an IMSI. Other lines may stand between the echo and the number, but without the echo there is
// no result.
INSTANTIATE_TEST_SUITE_P(
    Ops, HomeNetwork,
    ::testing::Values(
        ImsiCase{"BrazilTwoDigits", "AT+CIMI\n\n\n724051234567890\n\n\n\nOK\n\n", 0, 724, 5},
        ImsiCase{"UnitedStatesThreeDigits", "AT+CIMI\n\n\n310260123456789\n\n\n\nOK\n\n", 0, 310,
                 260},
        ImsiCase{"ChileLeadingZero", "AT+CIMI\n\n\n730012345678901\n\n\n\nOK\n\n", 0, 730, 1},
        ImsiCase{"MexicoReadsTwoOfThree", "AT+CIMI\n\n\n334020123456789\n\n\n\nOK\n\n", 0, 334, 2},
        ImsiCase{"SixDigits", "AT+CIMI\n\n\n310260\n\n\n\nOK\n\n", 0, 310, 260},
        ImsiCase{"FiveDigitsAreNoImsi", "AT+CIMI\n\n\n31026\n\n\n\nOK\n\n", -1, -1, -1},
        ImsiCase{"OtherLinesFirst",
                 "AT+CIMI\n\n\n+CPIN: READY\n\n\n\nRDY\n\n\n\n724051234567890\n\n\n\nOK\n\n", 0,
                 724, 5},
        ImsiCase{"NoSim", "AT+CIMI\n\n\n+CME ERROR: 10\n\n", -1, -1, -1},
        ImsiCase{"TooFewDigits", "AT+CIMI\n\n\n7240\n\n\n\nOK\n\n", -1, -1, -1},
        ImsiCase{"NoEcho", "\n\n724051234567890\n\n\n\nOK\n\n", -1, -1, -1}),
    [](const ::testing::TestParamInfo<ImsiCase> &info) { return info.param.name; });

// The listed countries are no closed range: 732 lies between members and still has three digits.
// Sharing the suite name with the parameterized tests works because those are registered with the
// prefix "Ops/".
TEST(HomeNetwork, TwoDigitCountries) {
  for (int mcc : {724, 334, 363, 368, 372, 704, 706, 708, 710, 712, 714, 716, 730, 736, 744}) {
    EXPECT_TRUE(ops::has_two_digit_mnc(mcc)) << mcc;
  }
  for (int mcc : {310, 722, 732, 748, 0})
    EXPECT_FALSE(ops::has_two_digit_mnc(mcc)) << mcc;
}

using Identity = ModemTest;

TEST_F(Identity, ImeiFollowsTheEcho) {
  char imei[QUORVEL_IMEI_SIZE] = "untouched";
  EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), 0);
  EXPECT_STREQ(imei, "867698041234567");
  ASSERT_EQ(sim().commands(), std::vector<std::string>{"AT+GSN"});
  EXPECT_TRUE(sim().records()[0].lock_held);

  // Without the echo the digits are not accepted, though the module still sends them. The buffer
  // holds the IMEI of the first call at this point, so the dashes also prove that the old value
  // was replaced.
  sim().set_echo(false);
  EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), -1);
  EXPECT_STREQ(imei, "----");
}

// A reply that does not carry the value gives the query's default text and
// -1, never a stale or made-up value with success.
TEST_F(Identity, RepliesWithoutTheirValue) {
  // Lambdas without captures convert to plain function pointers, so exports with different names
  // fit one table with the retry argument fixed at 0. The expected text differs by query: dashes
  // for most, a phrase for the own number, and for the ICCID the buffer as it was. An empty first
  // field of "+CNUM:" counts as no number even when the second field holds one.
  const struct {
    const char *command;
    Reply reply;
    int (*query)(char *);
    const char *text;
  } cases[] = {
      {"AT+GSN", Reply().error(), [](char *out) { return quorvel_getIMEI_wRetry(out, 0); }, "----"},
      {"AT+GSN", Reply().cme_error(10), [](char *out) { return quorvel_getIMEI_wRetry(out, 0); },
       "----"},
      {"AT+GSN", Reply().ok(), [](char *out) { return quorvel_getIMEI_wRetry(out, 0); }, "----"},
      {"AT+EGMR=0,5", Reply().line("+EGMR: ").ok(),
       [](char *out) { return quorvel_getSerialNumber_wRetry(out, 0); }, "----"},
      {"ATI", Reply().line("Revision:").ok(),
       [](char *out) { return quorvel_getVersionModule_wRetry(out, 0); }, "----"},
      {"AT+CNUM", Reply().line("+CNUM: \"\"").ok(),
       [](char *out) { return quorvel_getSimNumber_wRetry(out, 0); }, "Não disponível"},
      {"AT+CNUM", Reply().line("+CNUM: \"\",\"+5511987654321\"").ok(),
       [](char *out) { return quorvel_getSimNumber_wRetry(out, 0); }, "Não disponível"},
      {"AT+QCCID", Reply().line("+QCCID: ").ok(),
       [](char *out) { return quorvel_getICCID_wRetry(out, 0); }, "untouched"},
  };
  for (const auto &c : cases) {
    sim().on(c.command, c.reply);
    // Filled anew for each case, so a default text must have been written by this very call.
    char text[256] = "untouched";
    Captured quiet;
    EXPECT_EQ(c.query(text), -1) << c.command;
    EXPECT_STREQ(text, c.text) << c.command;
  }
}

// Values are known by their form: a line of another form between the echo
// and the value (an indication the module sends after it starts, or one the
// library does not know) is stepped over, and a reply without a line of the
// value's form has no value.
TEST_F(Identity, LinesOfAnotherFormAreNotTheValue) {
  // An IMEI is a line of exactly 15 digits. 14 digits are refused, and so are 14 digits with a
  // letter behind them, while lines such as "RDY" before the real value are passed over.
  const struct {
    const char *name;
    Reply imei;
    int result;
    const char *text;
  } cases[] = {
      {"Rdy", Reply().line("RDY").line("867698041234567").ok(), 0, "867698041234567"},
      {"SimReady", Reply().line("+CPIN: READY").line("867698041234567").ok(), 0, "867698041234567"},
      {"ModuleIndication", Reply().line("+QIND: SMS DONE").line("867698041234567").ok(), 0,
       "867698041234567"},
      {"OnlyAnIndication", Reply().line("RDY").ok(), -1, "----"},
      {"TooShort", Reply().line("86769804123456").ok(), -1, "----"},
      {"NotDigits", Reply().line("86769804123456X").ok(), -1, "----"},
  };
  for (const auto &c : cases) {
    sim().on("AT+GSN", c.imei);
    char imei[QUORVEL_IMEI_SIZE] = "untouched";
    EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), c.result) << c.name;
    EXPECT_STREQ(imei, c.text) << c.name;
  }

  sim().on("AT+CIMI", Reply().line("+CPIN: READY").line("724051234567890").ok());
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0), 0);
  EXPECT_EQ(mcc, 724);
  EXPECT_EQ(mnc, 5);
  sim().on("AT+CIMI", Reply().line("RDY").ok());
  // Cleared after the successful query, so that the -1 below must come from the failed one.
  mnc = mcc = 0;
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0), -1);
  EXPECT_EQ(mcc, -1);

  // An ICCID has 19 or 20 digits, or 19 digits and a closing "F", which stays in the result. 18
  // digits are too few, and a closing "X" is refused.
  const struct {
    const char *line;
    int result;
  } iccids[] = {
      {"+QCCID: 89550534000012345678", 0},
      {"+QCCID: 8955053400001234567F", 0},  // 19 digits and the filler
      {"+QCCID: 8955053400001234567", 0},
      {"+QCCID: 895505340000123456", -1},
      {"+QCCID: RDY", -1},
      {"+QCCID: 8955053400001234567X", -1},
  };
  for (const auto &c : iccids) {
    sim().on("AT+QCCID", Reply().line(c.line).ok());
    char iccid[QUORVEL_ICCID_SIZE] = "untouched";
    EXPECT_EQ(quorvel_getICCID_wRetry(iccid, 0), c.result) << c.line;
    if (c.result == 0) {
      // The expected text is the line without its key, found by stepping over the length of the
      // key and its blank.
      EXPECT_STREQ(iccid, c.line + std::strlen("+QCCID: ")) << c.line;
    } else {
      EXPECT_STREQ(iccid, "untouched") << c.line;
    }
  }
}

// Some issuers write hexadecimal digits into the ICCID, and some modules
// answer it in double quotes, which are not part of it.
TEST_F(Identity, IccidOfHexDigitsOrInQuotes) {
  const struct {
    const char *line;
    const char *iccid;
  } cases[] = {
      {"+QCCID: 898602F9091830030220", "898602F9091830030220"},
      {"+QCCID: 898602C0123456789012", "898602C0123456789012"},
      {"+QCCID: \"89320420000012340476\"", "89320420000012340476"},
      {"+QCCID: \"8955053400001234567F\"", "8955053400001234567F"},
  };
  for (const auto &c : cases) {
    sim().on("AT+QCCID", Reply().line(c.line).ok());
    char iccid[QUORVEL_ICCID_SIZE] = "untouched";
    EXPECT_EQ(quorvel_getICCID_wRetry(iccid, 0), 0) << c.line;
    EXPECT_STREQ(iccid, c.iccid);
  }
  for (const char *line : {"+QCCID: \"8955053400001234567", "+QCCID: \"895505340000123456\"",
                           "+QCCID: 898602G9091830030220"}) {
    sim().on("AT+QCCID", Reply().line(line).ok());
    char iccid[QUORVEL_ICCID_SIZE] = "untouched";
    EXPECT_EQ(quorvel_getICCID_wRetry(iccid, 0), -1) << line;
    EXPECT_STREQ(iccid, "untouched");
  }
}

// The IMEI query fails in silence when the port can't be opened and doesn't touch the buffer. That
// differs from a bad reply, which gives dashes.
TEST_F(Identity, ImeiWithoutPortSaysNothing) {
  sim_.reset();
  char imei[QUORVEL_IMEI_SIZE] = "untouched";
  Captured out;
  EXPECT_EQ(quorvel_getIMEI_wRetry(imei, 0), -1);
  EXPECT_EQ(out.text(), "");
  EXPECT_STREQ(imei, "untouched");
}

// A successful query also prints the number, with a line break before it and none after it. When
// the reply lacks the value, the earlier number in the buffer gives way to dashes.
TEST_F(Identity, SerialNumberIsPrinted) {
  char serial[QUORVEL_SERIAL_NUMBER_SIZE] = "";
  Captured out;
  EXPECT_EQ(quorvel_getSerialNumber_wRetry(serial, 0), 0);
  EXPECT_STREQ(serial, "QV2412AB0001");
  EXPECT_EQ(out.text(), "\n SN: QV2412AB0001");

  sim().on("AT+EGMR=0,5", Reply().ok());
  EXPECT_EQ(quorvel_getSerialNumber_wRetry(serial, 0), -1);
  EXPECT_STREQ(serial, "----");
}

// The export takes the network pointer first and the country pointer second, the reverse of the
// parser's order. The differing codes in each row would reveal a mix-up.
TEST_F(Identity, HomeNetworkFromTheModulesImsi) {
  const struct {
    const char *imsi;
    int mcc, mnc;
  } cases[] = {{"724051234567890", 724, 5},
               {"310260123456789", 310, 260},
               {"730012345678901", 730, 1},
               {"334020123456789", 334, 2}};
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) { m.imsi = c.imsi; });
    int mnc = 0, mcc = 0;
    EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0), 0) << c.imsi;
    EXPECT_EQ(mcc, c.mcc);
    EXPECT_EQ(mnc, c.mnc);
  }
}

// With no SIM card both codes become -1, so a caller that ignores the result still doesn't see a
// plausible network.
TEST_F(Identity, NoSimGivesNoHomeNetwork) {
  sim().model([](modemsim::Model &m) { m.sim_inserted = false; });
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0), -1);
  EXPECT_EQ(mcc, -1);
  EXPECT_EQ(mnc, -1);
}

TEST_F(Identity, IccidAndRevision) {
  char iccid[QUORVEL_ICCID_SIZE] = "";
  EXPECT_EQ(quorvel_getICCID_wRetry(iccid, 0), 0);
  EXPECT_STREQ(iccid, "89550534000012345678");

  char version[QUORVEL_VERSION_SIZE] = "";
  EXPECT_EQ(quorvel_getVersionModule_wRetry(version, 0), 0);
  EXPECT_STREQ(version, "QVSIM01A01");
}

// Unlike the IMEI query, this one reports the closed port and overwrites the buffer with dashes.
TEST_F(Identity, RevisionWithoutPortIsDashes) {
  sim_.reset();
  char version[QUORVEL_VERSION_SIZE] = "untouched";
  Captured out;
  EXPECT_EQ(quorvel_getVersionModule_wRetry(version, 0), -1);
  EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
  EXPECT_STREQ(version, "----");
}

// The quotes of the reply are part of the returned text: 14 characters of number and 2 quotes make
// 16, and a buffer needs room for the terminator on top.
TEST_F(Identity, OwnNumberKeepsItsQuotes) {
  char number[QUORVEL_SIM_NUMBER_SIZE] = "";
  EXPECT_EQ(quorvel_getSimNumber_wRetry(number, 0), 0);
  EXPECT_STREQ(number, "\"+5511987654321\"");
  EXPECT_EQ(std::string(number).size(), 16u);

  // The buffer still holds the number from the first query, so the phrase below must replace it.
  sim().model([](modemsim::Model &m) { m.own_number.clear(); });
  EXPECT_EQ(quorvel_getSimNumber_wRetry(number, 0), -1);
  EXPECT_STREQ(number, "Não disponível");
}

}  // namespace
}  // namespace quorvel::testing
