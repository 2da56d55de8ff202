// The operator name and the serving network's codes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using modemsim::Technology;
using Network = ModemTest;

TEST_F(Network, OperatorNameKeepsItsQuotes) {
  char name[QUORVEL_OPERATOR_SIZE] = "";
  EXPECT_EQ(quorvel_getOperator_wRetry(name, 0), 0);
  EXPECT_STREQ(name, "\"ZAV Telecom\"");
}

TEST_F(Network, UnregisteredModuleHasNoOperator) {
  sim().model([](modemsim::Model &m) { m.registered = false; });
  char name[QUORVEL_OPERATOR_SIZE] = "";
  EXPECT_EQ(quorvel_getOperator_wRetry(name, 0), -1);
  // Failing does not always leave the buffer alone: a reply without an operator writes five
  // dashes, whereas a reply with no +COPS line writes nothing. Callers have to look at the return
  // value first.
  EXPECT_STREQ(name, "-----");

  sim().on("AT+COPS?", Reply().ok());  // no "+COPS:" at all
  std::strcpy(name, "untouched");
  EXPECT_EQ(quorvel_getOperator_wRetry(name, 0), -1);
  EXPECT_STREQ(name, "untouched");
}

struct CodesCase {
  std::string name;
  Technology technology;
  std::string state;
  int result;
  int mcc;
  int mnc;
};
void PrintTo(const CodesCase &c, std::ostream *out) {
  *out << c.name;
}

// ModemTest already brings the GoogleTest base class, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class ServingCodes : public ModemTest, public ::testing::WithParamInterface<CodesCase> {};

TEST_P(ServingCodes, FromTheServingCellReport) {
  const CodesCase &c = GetParam();
  sim().model([&](modemsim::Model &m) {
    m.technology = c.technology;
    m.cell_state = c.state;
  });
  // The start value 0 is none of the expected ones, so each case proves a write. The network code
  // is the first pointer and the country code the second, the reverse of their order in the
  // report.
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), c.result);
  EXPECT_EQ(mcc, c.mcc);
  EXPECT_EQ(mnc, c.mnc);
}

// The codes come back as numbers, so "05" reads as 5. Limited service counts as a valid report
// without codes: the call returns 0 with both at -1, while a search or no technology returns -1.
INSTANTIATE_TEST_SUITE_P(
    Ops, ServingCodes,
    ::testing::Values(CodesCase{"LteIdle", Technology::lte, "NOCONN", 0, 724, 5},
                      CodesCase{"WcdmaConnected", Technology::wcdma, "CONNECT", 0, 724, 5},
                      CodesCase{"Gsm", Technology::gsm, "NOCONN", 0, 724, 5},
                      CodesCase{"LteLimitedService", Technology::lte, "LIMSRV", 0, -1, -1},
                      CodesCase{"Searching", Technology::lte, "SEARCH", -1, -1, -1},
                      CodesCase{"NoTechnology", Technology::none, "NOCONN", -1, -1, -1}),
    [](const ::testing::TestParamInfo<CodesCase> &info) { return info.param.name; });

// The line names LTE, so the call succeeds, but in the SEARCH state its 724 and 05 must not be
// taken as the serving network's.
TEST_F(Network, SearchingLteReportGivesNoCodes) {
  sim().on("AT+QENG=\"servingcell\"",
           Reply().line("+QENG: \"servingcell\",\"SEARCH\",\"LTE\",\"FDD\",724,05").ok());
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), 0);
  EXPECT_EQ(mcc, -1);
  EXPECT_EQ(mnc, -1);
}

// A technology named outside the report's line is no report.
TEST_F(Network, TechnologyWithoutReport) {
  int mnc = 7, mcc = 7;
  sim().on("AT+QENG=\"servingcell\"", Reply().line("\"GSM\"").ok());
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), -1);
  EXPECT_EQ(mcc, -1);
  sim().on("AT+QENG=\"servingcell\"", Reply().line("\"LTE\"").ok());
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), -1);
  EXPECT_EQ(mcc, -1);
  EXPECT_EQ(mnc, -1);
}

TEST_F(Network, ReportThatEndsBeforeTheNetworkCode) {
  // Each line stops at a different place: after the country code, at an empty network code, and
  // before either. A country code that was already read must not be handed out alone, so both
  // values become -1.
  for (const char *line : {"+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",724",
                           "+QENG: \"servingcell\",\"NOCONN\",\"WCDMA\",724,",
                           "+QENG: \"servingcell\",\"NOCONN\",\"GSM\""}) {
    sim().on("AT+QENG=\"servingcell\"", Reply().line(line).ok());
    int mnc = 7, mcc = 7;
    EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), -1) << line;
    EXPECT_EQ(mcc, -1) << line;
    EXPECT_EQ(mnc, -1) << line;
  }
}

TEST_F(Network, ErrorReplyNamesNoTechnology) {
  sim().on("AT+QENG=\"servingcell\"", Reply().error());
  int mnc = 0, mcc = 0;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), -1);
  EXPECT_EQ(mcc, -1);
  EXPECT_EQ(mnc, -1);
}

// An indication that arrives before the echo and names another technology
// is not part of the report: the cell stays a WCDMA cell of 724/05.
TEST_F(Network, IndicationBeforeTheEchoIsNotTheReport) {
  const std::string cell =
      "+QENG: "
      "\"servingcell\",\"NOCONN\",\"WCDMA\",724,05,1F4A,1A2B3C4,10700,123,1,-85,-6,0,1,2,3,4";
  // The automatic echo is switched off so that the indication can go first and the echo follow by
  // hand. What precedes the echo has to be dropped, or "LTE" would be found before "WCDMA".
  sim().on("AT+QENG=\"servingcell\"", Reply()
                                          .no_echo()
                                          .line("+QIND: \"act\",\"LTE\"")
                                          .raw("AT+QENG=\"servingcell\"\r\r\n")
                                          .line(cell)
                                          .ok());
  int mnc = 7, mcc = 7;
  EXPECT_EQ(quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0), 0);
  EXPECT_EQ(mcc, 724);
  EXPECT_EQ(mnc, 5);
  ServingCellInfo info{};
  // The scripted reply stays in place for a second command, so both exports are held to the same
  // report. Technology 2 is WCDMA here, and -85 is the eleventh field of the line.
  EXPECT_EQ(quorvel_getInfoTdd_wRetry(&info, 0), 0);
  EXPECT_EQ(info.technology, 2);
  EXPECT_EQ(info.mcc, 724);
  EXPECT_EQ(info.wcdma.rscp, -85);
}

}  // namespace
}  // namespace quorvel::testing
