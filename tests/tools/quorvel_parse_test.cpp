// The tool's readers of the texts that the library hands over whole: the
// SMS listing, a USSD answer, the passthrough's reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse.hpp"

namespace {

using quorvel::cli::parse_sms_listing;
using quorvel::cli::parse_ussd_answer;
using quorvel::cli::reply_lines;
using quorvel::cli::sms_time_iso;

// A listing as the port delivers it: each CR of the module read as LF.
std::string listing(const std::string &body) {
  return "AT+CMGL=\"ALL\"\n\n" + body + "\n\nOK\n\n";
}

TEST(SmsListing, MessagesWithTheirHeadersAndTexts) {
  const auto messages = parse_sms_listing(listing(
      "+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\n\nChego as 10\n\n"
      "+CMGL: 2,\"REC UNREAD\",\"+5521912345678\",\"Ana\",\"24/01/05,10:05:00-12\"\n\nOK\n\n"
      "+CMGL: 3,\"STO UNSENT\",\"+5511900000000\",,\n\nlinha 1\nlinha 2"));
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[0].index, 1);
  EXPECT_EQ((*messages)[0].status, "REC READ");
  EXPECT_EQ((*messages)[0].address, "+5511987654321");
  EXPECT_EQ((*messages)[0].timestamp, "24/01/05,10:00:00-12");
  EXPECT_EQ((*messages)[0].text, "Chego as 10");
  EXPECT_EQ((*messages)[1].text, "OK");  // a text that reads like the result code
  EXPECT_EQ((*messages)[2].timestamp, "");
  EXPECT_EQ((*messages)[2].text, "linha 1\nlinha 2");
}

TEST(SmsListing, EmptyMalformedAndCutShort) {
  const auto empty = parse_sms_listing("AT+CMGL=\"ALL\"\n\n\nOK\n\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(parse_sms_listing("\n\nOK\n\n"));  // echo off
  const std::vector<std::string> bad = {
      "",
      "AT+CMGL=\"ALL\"\n\n+CMGL: 1,\"REC READ\",\"+55\",,\"24/01/05,10:00:00-12\"\n\nCorta",
      listing("+CMGL: x,\"REC READ\",\"+55\",,\n\ntexto"),
      listing("+CMGL: 1,\"REC READ\n\ntexto"),
      listing("+CMGL: 1\n\ntexto"),
      "AT+CMGL=\"ALL\"\n\n+CMS ERROR: 302\n\n",
      "AT+CMGL=\"ALL\"\n\nNOK\n\n",
  };
  for (const std::string &text : bad)
    EXPECT_FALSE(parse_sms_listing(text)) << text;
}

TEST(SmsListing, TimeStamps) {
  EXPECT_EQ(sms_time_iso("24/01/05,10:00:00-12"), "2024-01-05T10:00:00-03:00");
  EXPECT_EQ(sms_time_iso("99/12/31,23:59:59+22"), "2099-12-31T23:59:59+05:30");
  for (const char *bad : {"", "24/01/05 10:00:00-12", "24/13/05,10:00:00-12",
                          "24/01/05,25:00:00-12", "24/01/05,10:00:00*12", "ab/01/05,10:00:00-12"}) {
    EXPECT_FALSE(sms_time_iso(bad)) << bad;
  }
}

TEST(UssdAnswer, StatusTextAndCoding) {
  struct Case {
    const char *answer;
    int status;
    const char *text;
    int coding;  // -1: none
  };
  const Case cases[] = {
      {"\n\n+CUSD: 0,\"Saldo: R$ 10,00\",15\n\n", 0, "Saldo: R$ 10,00", 15},
      {"\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n", 1, "1 Recarga\n2 Pacotes", 15},
      {"+CUSD: 2", 2, "", -1},
      {"+CUSD:4,\"\"", 4, "", -1},
      {"+CUSD: 0,\"diz \"oi\"\",72", 0, "diz \"oi\"", 72},
  };
  for (const Case &c : cases) {
    const auto answer = parse_ussd_answer(c.answer);
    ASSERT_TRUE(answer) << c.answer;
    EXPECT_EQ(answer->status, c.status) << c.answer;
    EXPECT_EQ(answer->text, c.text) << c.answer;
    EXPECT_EQ(answer->coding.value_or(-1), c.coding) << c.answer;
  }
  for (const char *bad : {"", "\n\nOK\n\n", "+CUSD: \"x\"", "+CUSD: 0,\"cut short"}) {
    EXPECT_FALSE(parse_ussd_answer(bad)) << bad;
  }
}

TEST(PassthroughReply, LinesWithoutEchoOrBlanks) {
  EXPECT_EQ(reply_lines("ATI\n\nQuorvel Sim\n\nRevision: A01\n\n\n\nOK\n\n", "ATI"),
            (std::vector<std::string>{"Quorvel Sim", "Revision: A01", "OK"}));
  // Echo off: the first line is kept.
  EXPECT_EQ(reply_lines("\n\n+CSQ: 20,99\n\nOK\n\n", "AT+CSQ"),
            (std::vector<std::string>{"+CSQ: 20,99", "OK"}));
  EXPECT_TRUE(reply_lines("", "AT").empty());
}

}  // namespace
