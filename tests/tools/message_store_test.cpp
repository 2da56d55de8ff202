// The message store against example TPDUs of 3GPP TS 23.040: a part of a
// concatenated message, UCS2, 8-bit data with and without a header, an
// SMS-SUBMIT with a status report requested and an absolute validity
// period, and a status report. Each reads back byte for byte in PDU mode
// and as TS 27.005 3.1 has it in text mode; malformed ones are refused
// with the errors of 27.005.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "example_tpdus.hpp"
#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Model;

// From +5521988887777 through +5511999990000 at 24/01/05,10:00:00-12.
constexpr char kPart[] =  // part 1 of 3, reference 0x42, "Parte um"
    "0891551199990900F0440D91551289887877F70000421050010000290F050003420301A06139BD0CAAB701";
constexpr char kUcs2[] =  // "Olá"
    "0891551199990900F0040D91551289887877F700084210500100002906004F006C00E1";
constexpr char kEightBit[] = "0891551199990900F0040D91551289887877F70004421050010000290201FF";
// To +5511912345678, a report asked for, valid until 24/12/31,23:59:00+00,
// "Oi"; no service centre of its own.
constexpr char kSubmit[] = "0039000D91551119325476F800004221133295000002CF34";

struct StoreCase {
  const char *name;
  const char *pdu;
  const char *status;
  int length;          // of the TPDU
  const char *read;    // AT+CMGR=1 in text mode with +CSDH=1, as the host reads it
  const char *listed;  // AT+CMGL="ALL" with +CSDH=0, the line of the message
};
void PrintTo(const StoreCase &c, std::ostream *out) {
  *out << c.name;
}

class StoredTpdus : public SimulatorTest, public ::testing::WithParamInterface<StoreCase> {
 protected:
  void SetUp() override {
    const StoreCase &c = GetParam();
    std::string error;
    ASSERT_TRUE(sim_.set_state("message", "none", error));
    ASSERT_TRUE(sim_.set_state("message_pdu",
                               "1,\"" + std::string(c.status) + "\",\"" + c.pdu + "\"", error))
        << error;
    sim_.set_echo(false);
  }
};

TEST_P(StoredTpdus, ReadByteForByteInPduModeAndByTheirFieldsInTextMode) {
  const StoreCase &c = GetParam();
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CMGF=1;+CSDH=1"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGR=1"), std::string("\n\n") + c.read + "\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CSDH=0;+CMGL=\"ALL\""),
            std::string("\n\n") + c.listed + "\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGF=0;+CMGR=1"),
            "\n\n+CMGR: " + std::to_string(c.status[0] == 'R' ? 1 : 2) + ",," +
                std::to_string(c.length) + "\n\n" + c.pdu + "\n\n\n\nOK\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StoredTpdus,
    ::testing::Values(
        // A header: the data in hexadecimal, the header first, and their
        // length in characters.
        StoreCase{"part", kPart, "REC UNREAD", 34,
                  "+CMGR: \"REC UNREAD\",\"+5521988887777\",,\"24/01/05,10:00:00-12\",145,68,0,0,"
                  "\"+5511999990000\",145,28\n\n050003420301A06139BD0CAAB701",
                  "+CMGL: 1,\"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\"\n\n"
                  "050003420301A06139BD0CAAB701"},
        // UCS2 without a header: converted into the host's set (IRA).
        StoreCase{"ucs2", kUcs2, "REC READ", 26,
                  "+CMGR: \"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\",145,4,0,8,"
                  "\"+5511999990000\",145,3\n\nOlá",
                  "+CMGL: 1,\"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\"\n\nOlá"},
        StoreCase{"8-bit", kEightBit, "REC READ", 22,
                  "+CMGR: \"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\",145,4,0,4,"
                  "\"+5511999990000\",145,4\n\n01FF",
                  "+CMGL: 1,\"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\"\n\n01FF"},
        StoreCase{"8-bit behind two elements", kPorted, "REC READ", 34,
                  "+CMGR: \"REC READ\",\"+5521988887777\",,\"27/01/04,17:16:12+00\",145,68,0,4,"
                  "\"+55119999900\",145,28\n\n0B05040B8423F0000342030101FF",
                  "+CMGL: 1,\"REC READ\",\"+5521988887777\",,\"27/01/04,17:16:12+00\"\n\n"
                  "0B05040B8423F0000342030101FF"},
        // No service centre of its own: the module's.
        StoreCase{"submit", kSubmit, "STO UNSENT", 23,
                  "+CMGR: \"STO UNSENT\",\"+5511912345678\",,145,57,0,0,\"24/12/31,23:59:00+00\","
                  "\"+5511999990000\",145,2\n\nOi",
                  "+CMGL: 1,\"STO UNSENT\",\"+5511912345678\",,\"\"\n\nOi"},
        // A status report has no data, and the same fields in both headers.
        StoreCase{"status report", kReport, "REC UNREAD", 25,
                  "+CMGR: \"REC UNREAD\",6,214,\"+31628870634\",145,\"11/01/11,17:59:15+04\","
                  "\"11/01/11,17:59:17+04\",0",
                  "+CMGL: 1,\"REC READ\",6,214,\"+31628870634\",145,\"11/01/11,17:59:15+04\","
                  "\"11/01/11,17:59:17+04\",0"}),
    [](const auto &info) {
      std::string name = info.param.name;
      for (char &c : name) {
        if (c == ' ' || c == '-') c = '_';
      }
      return name;
    });

// In the host's set the text converted, hexadecimal data as they are.
TEST_F(SimulatorTest, TextInTheHostsSetHexadecimalDataAsTheyAre) {
  std::string error;
  ASSERT_TRUE(
      sim_.set_state("message_pdu", std::string("1,\"REC READ\",\"") + kUcs2 + "\"", error));
  ASSERT_TRUE(
      sim_.set_state("message_pdu", std::string("2,\"REC READ\",\"") + kPart + "\"", error));
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CSCS=\"UCS2\";+CMGR=1"),
            "\n\n+CMGR: \"REC READ\",\"002B0035003500320031003900380038003800380037003700370037\""
            ",,\"24/01/05,10:00:00-12\"\n\n004F006C00E1\n\n\n\nOK\n\n");
  EXPECT_TRUE(ask(port, "AT+CMGR=2").ends_with("\n\n050003420301A06139BD0CAAB701\n\n\n\nOK\n\n"));
}

// What the host writes with AT+CMGW in PDU mode is kept as it was: the
// service centre it named (or none), the header, the validity period.
TEST_F(SimulatorTest, AMessageWrittenInPduModeReadsBackByteForByte) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CMGF=0;+CMGW=34,1"), "\n\n> ");
  EXPECT_EQ(ask(port, std::string(kPart) + "\x1a"), "\n\n+CMGW: 3\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGW=23"), "\n\n> ");
  EXPECT_EQ(ask(port, std::string(kSubmit) + "\x1a"), "\n\n+CMGW: 4\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGR=3"), "\n\n+CMGR: 1,,34\n\n" + std::string(kPart) + "\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CMGL=2"),
            "\n\n+CMGL: 4,2,,23\n\n" + std::string(kSubmit) + "\n\n\n\nOK\n\n");
  // Sent from the store as it is, with its report asked for.
  EXPECT_EQ(ask(port, "AT+CMSS=4"), "\n\n+CMSS: 1\n\n\n\nOK\n\n");
  const Model model = sim_.model_snapshot();
  ASSERT_EQ(model.sent.size(), 1u);
  EXPECT_EQ(model.sent[0].text, "Oi");
  EXPECT_TRUE(model.sent[0].report_requested);
}

struct RefusedCase {
  const char *name;
  const char *command;
  std::string pdu;
  const char *error;            // as the host reads it
  bool a_tpdu_to_keep = false;  // one the store may hold, which the host may not write
};
void PrintTo(const RefusedCase &c, std::ostream *out) {
  *out << c.name;
}

class MalformedTpdus : public SimulatorTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MalformedTpdus, AreRefusedAndNothingIsStored) {
  const RefusedCase &c = GetParam();
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CMGF=0"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, c.command), "\n\n> ");
  EXPECT_EQ(ask(port, c.pdu + "\x1a"), c.error);
  EXPECT_EQ(sim_.model_snapshot().messages.size(), 2u);
  std::string error;
  EXPECT_EQ(sim_.set_state("message_pdu", "3,\"REC READ\",\"" + c.pdu + "\"", error),
            c.a_tpdu_to_keep);
}

const std::string kPartHex = kPart;

INSTANTIATE_TEST_SUITE_P(
    Refused, MalformedTpdus,
    ::testing::Values(
        RefusedCase{"odd_hex", "AT+CMGW=34,1", kPartHex.substr(1), "\n\n+CMS ERROR: 304\n\n"},
        RefusedCase{"user_data_cut_short", "AT+CMGW=33,1", kPartHex.substr(0, kPartHex.size() - 2),
                    "\n\n+CMS ERROR: 304\n\n"},
        // The header says 0x15 octets, the user data have 15.
        RefusedCase{"header_longer_than_the_data", "AT+CMGW=34,1",
                    "0891551199990900F0440D91551289887877F70000421050010000290F150003420301A06139B"
                    "D0CAAB701",
                    "\n\n+CMS ERROR: 304\n\n"},
        // Element 0 says 4 octets where 3 follow before the header ends.
        RefusedCase{"header_elements_do_not_add_up", "AT+CMGW=34,1",
                    "0891551199990900F0440D91551289887877F70000421050010000290F050004420301A06139B"
                    "D0CAAB701",
                    "\n\n+CMS ERROR: 304\n\n"},
        RefusedCase{"compressed_text", "AT+CMGW=22,1",
                    "0891551199990900F0040D91551289887877F70020421050010000290201FF",
                    "\n\n+CMS ERROR: 303\n\n"},
        // Status reports come from the network, never from the host.
        RefusedCase{"a_status_report", "AT+CMGW=25,1", kReport, "\n\n+CMS ERROR: 304\n\n", true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
