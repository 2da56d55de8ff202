// The final result codes and the lines of a reply, as both readers see
// them: pure functions over reply texts, fed whole and in two pieces.
#include "transport/result_codes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace quorvel::result_codes {
namespace {

TEST(FinalCodes, OnlyWholeLinesAreResultCodes) {
  const struct {
    const char *line;
    std::optional<Outcome> outcome;
    int code;
  } cases[] = {
      {"OK", Outcome::ok, -1},
      {"ERROR", Outcome::error, -1},
      {"+CME ERROR: 10", Outcome::cme_error, 10},
      {"+CMS ERROR: 500", Outcome::cms_error, 500},
      {"+CME ERROR:58", Outcome::cme_error, 58},  // without the blank
      {"+CME ERROR: SIM not inserted", Outcome::cme_error, -1},
      {"+CME ERROR: 10 and more", Outcome::cme_error, -1},
      {"+CMS ERROR: 99999999999", Outcome::cms_error, -1},
      {"+CME ERROR:", Outcome::cme_error, -1},
      {"Chego às 10, OK", std::nullopt, -1},
      {"OK?", std::nullopt, -1},
      {" OK", std::nullopt, -1},
      {"NO ERROR", std::nullopt, -1},
      {"+CMGS: 12", std::nullopt, -1},
      {"", std::nullopt, -1},
  };
  for (const auto &c : cases) {
    const std::optional<Final> final = final_code(c.line);
    ASSERT_EQ(final.has_value(), c.outcome.has_value()) << c.line;
    if (final) {
      EXPECT_EQ(final->outcome, *c.outcome) << c.line;
      EXPECT_EQ(final->code, c.code) << c.line;
    }
  }
}

// The call codes and CONNECT end only the replies that ask for them; each
// is a whole line (CONNECT may carry a text after a blank).
TEST(FinalCodes, CallCodesAndConnectOnlyWhereAskedFor) {
  const Finals dial{.call = true}, data{.connect = true};
  const struct {
    const char *line;
    Finals also;
    std::optional<Outcome> outcome;
  } cases[] = {
      {"NO CARRIER", dial, Outcome::no_carrier},
      {"NO DIALTONE", dial, Outcome::no_dialtone},
      {"BUSY", dial, Outcome::busy},
      {"NO ANSWER", dial, Outcome::no_answer},
      {"CONNECT", data, Outcome::connect},
      {"CONNECT 115200", data, Outcome::connect},
      {"OK", dial, Outcome::ok},
      {"+CME ERROR: 3", data, Outcome::cme_error},
      {"NO CARRIER", {}, std::nullopt},  // unsolicited after a call ended
      {"BUSY", data, std::nullopt},
      {"CONNECT", dial, std::nullopt},
      {"CONNECTED", data, std::nullopt},
      {"NO CARRIER.", dial, std::nullopt},
      {"BUSY 1", dial, std::nullopt},
      {"BUS", dial, std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<Final> final = final_code(c.line, c.also);
    ASSERT_EQ(final.has_value(), c.outcome.has_value()) << c.line;
    if (final) {
      EXPECT_EQ(final->outcome, *c.outcome) << c.line;
    }
  }
  EXPECT_EQ(survey("ATD190;\n\n\n\nBUSY\n\n", "ATD190;", dial).error->outcome, Outcome::busy);
  EXPECT_FALSE(survey("ATD190;\n\n\n\nBUSY\n\n", "ATD190;").error.has_value());
}

// A reply as the host reads it (every CR turned into LF), with what each
// reader must make of it.
struct ReplyCase {
  std::string name;
  std::string reply;
  std::string echo;  // what was written
  std::optional<Outcome> outcome;
  int code = -1;
};
void PrintTo(const ReplyCase &c, std::ostream *out) {
  *out << c.name;
}

const ReplyCase kReplies[] = {
    {"Ok", "AT+CSQ\n\n\n+CSQ: 20,99\n\n\n\nOK\n\n", "AT+CSQ", Outcome::ok},
    {"Error", "AT+QFOO\n\n\nERROR\n\n", "AT+QFOO", Outcome::error},
    {"CmeError", "AT+CIMI\n\n\n+CME ERROR: 10\n\n", "AT+CIMI", Outcome::cme_error, 10},
    {"CmsErrorAfterText", "Oi\n\n+CMS ERROR: 500\n\n", "Oi", Outcome::cms_error, 500},
    {"OkOutcomeALongerLine", "AT+X\n\n\n+X: tudo OK\n\n", "AT+X", std::nullopt},
    {"ListingOfMessagesThatLookLikeCodes",
     "AT+CMGL=\"ALL\"\n\n\n"
     "+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\n\nOK\n\n"
     "+CMGL: 2,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:01:00-12\"\n\nERROR\n\n"
     "+CMGL: 3,\"REC UNREAD\",\"+5511987654321\",,\"24/01/05,10:02:00-12\"\n\nChego às 10\nOK\n\n"
     "\n\nOK\n\n",
     "AT+CMGL=\"ALL\"", Outcome::ok},
    {"ListingCutAfterAnOkMessage",
     "AT+CMGL=\"ALL\"\n\n\n+CMGL: 1,\"REC READ\",\"+55119\",,\"24/01/05,10:00:00-12\"\n\nOK\n\n",
     "AT+CMGL=\"ALL\"", std::nullopt},
    {"EmptyMessageBeforeOk",
     "AT+CMGL=\"ALL\"\n\n\n+CMGL: 1,\"REC "
     "READ\",\"+55119\",,\"24/01/05,10:00:00-12\"\n\n\n\n\n\nOK\n\n",
     "AT+CMGL=\"ALL\"", Outcome::ok},
    {"ReadMessage",
     "AT+CMGR=3\n\n\n+CMGR: \"REC READ\",\"+55119\",,\"24/01/05,10:00:00-12\"\n\nOK\n\n\n\nOK\n\n",
     "AT+CMGR=3", Outcome::ok},
    {"EchoedTextOk", "OK\n\n+CMGS: 7\n\n\n\nOK\n\n", "OK", Outcome::ok},
    {"EchoedTextOkWithoutReference", "OK", "OK", std::nullopt},
    {"TextWithAnOkLineEchoed", "Tudo bem?\nOK\n\n+CMGS: 8\n\n\n\nOK\n\n", "Tudo bem?\nOK",
     Outcome::ok},
    // The text was written with the Ctrl-Z that ends it; the echo may lack it.
    {"TextEchoedWithoutItsCtrlZ", "Tudo bem?\nOK\n\n+CMGS: 8\n\n\n\nOK\n\n", "Tudo bem?\nOK\x1a",
     Outcome::ok},
    {"TextEchoedWithItsCtrlZ", "Tudo bem?\nOK\x1a\n\n+CMGS: 8\n\n\n\nOK\n\n", "Tudo bem?\nOK\x1a",
     Outcome::ok},
};

std::optional<Final> prompt_reader_sees(const std::string &text, const std::string &echo) {
  const Survey found = survey(text, echo);
  if (found.error) return found.error;
  if (found.ok) return Final{Outcome::ok, -1};
  return std::nullopt;
}

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, EndOnlyAtTheirResultCode) {
  const ReplyCase &c = GetParam();
  const std::optional<Final> final = prompt_reader_sees(c.reply, c.echo);
  ASSERT_EQ(final.has_value(), c.outcome.has_value());
  if (final) {
    EXPECT_EQ(final->outcome, *c.outcome);
    EXPECT_EQ(final->code, c.code);
  }
  // The line reader, which needs only the LF after the code, agrees.
  const std::optional<Final> by_lines = find_final(c.reply, 0, 1, c.echo);
  ASSERT_EQ(by_lines.has_value(), c.outcome.has_value());
  if (by_lines) {
    EXPECT_EQ(by_lines->outcome, *c.outcome);
  }
}

// Split in two anywhere, the first piece never ends the reply early: the
// reader stops after the same byte, with the same result, however the
// module's bytes were cut.
TEST_P(Replies, SplitAnywhereEndAtTheSameByte) {
  const ReplyCase &c = GetParam();
  const std::optional<Final> whole = prompt_reader_sees(c.reply, c.echo);
  for (std::size_t cut = 1; cut < c.reply.size(); ++cut) {
    const std::optional<Final> early = prompt_reader_sees(c.reply.substr(0, cut), c.echo);
    EXPECT_FALSE(early.has_value()) << "ended after " << cut << " bytes";
  }
  ASSERT_EQ(whole.has_value(), c.outcome.has_value());
}

INSTANTIATE_TEST_SUITE_P(Transport, Replies, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase> &info) {
                           return info.param.name;
                         });

TEST(LineChunks, CodesCountOnlyWithinTheChunk) {
  // "O", silence, "K": the chunk "K\n" does not begin the line.
  EXPECT_FALSE(find_final("AT\n\n\nOK\n", 6, 1, "AT").has_value());
  EXPECT_TRUE(find_final("AT\n\n\nOK\n", 5, 1, "AT").has_value());
  // A code that arrived in an earlier chunk is not looked at again.
  EXPECT_FALSE(find_final("AT\n\n\nOK\n\n\n", 8, 1, "AT").has_value());
}

TEST(Lines, SkipTheEchoAndTheMessageTexts) {
  Lines lines("AT+CMGR=1\n\n\n+CMGR: \"REC READ\"\n\nOK\n\n\n\nOK\n\n", "AT+CMGR=1");
  std::string seen;
  while (const auto line = lines.next())
    seen += "[" + std::string(line->text) + "]";
  EXPECT_EQ(seen, "[][][][+CMGR: \"REC READ\"][][][OK][]");
}

TEST(Survey, UssdAnswersAndErrors) {
  EXPECT_TRUE(survey("\n\n+CUSD: 0,\"Saldo\",15\n\n", "").ussd);
  EXPECT_TRUE(survey("\n\n+CUSD: 0,\"Sal", "").ussd);  // an unfinished line counts
  EXPECT_FALSE(survey("\n\n+CUSD:", "").ussd);
  // Whole once its text is closed and its line ended; a menu's text holds
  // line feeds.
  EXPECT_TRUE(survey("\n\n+CUSD: 0,\"Saldo\",15\n\n", "").ussd_complete);
  EXPECT_TRUE(survey("\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n", "").ussd_complete);
  EXPECT_TRUE(survey("\n\n+CUSD: 2\n\n", "").ussd_complete);
  EXPECT_FALSE(survey("\n\n+CUSD: 0,\"Sal", "").ussd_complete);
  EXPECT_FALSE(survey("\n\n+CUSD: 0,\"Saldo\",15", "").ussd_complete);
  // Inside a stored message it is text.
  EXPECT_FALSE(survey("+CMGL: 1,\"REC READ\"\n\n+CUSD: 0,\"x\"\n\n", "").ussd);
  const Survey late_error = survey("\n\n+CUSD: 0,\"x\",15\n\n\n\n+CME ERROR: 30\n\n", "");
  ASSERT_TRUE(late_error.error.has_value());
  EXPECT_EQ(late_error.error->code, 30);
}

TEST(Unsolicited, LinesThatMayComeAtAnyTime) {
  for (const char *line :
       {"RING", "+CREG: 1", "+CGREG: 5,\"1F4A\",\"2B3C\"", "+CMTI: \"SM\",3", "+CUSD: 0,\"x\",15",
        "+QIND: SMS DONE", "RDY", "+CPIN: READY", "+QIND: \"act\",\"LTE\"", "+CTZV: -12",
        "+CDSI: \"SM\",2", "POWERED DOWN", "+QUSIM: 1"}) {
    EXPECT_TRUE(is_unsolicited(line)) << line;
  }
  for (const char *line : {"RINGING", "867698041234567", "OK", "+CREGX: 1", "RDY2", "POWERED", ""})
    EXPECT_FALSE(is_unsolicited(line)) << line;

  char out[64];
  EXPECT_STREQ(without_unsolicited("AT+GSN\n\n\nRING\n\n\n8676\n\nOK\n", out, sizeof out),
               "AT+GSN\n\n\n\n\n8676\n\nOK\n");
  // The first line is the key's and stays, whatever it is.
  EXPECT_STREQ(without_unsolicited("+CREG: 0,1\n\nOK\n", out, sizeof out), "+CREG: 0,1\n\nOK\n");
  EXPECT_EQ(without_unsolicited("AT+GSN\n\n\n867698041234567\n", out, 8), nullptr);
}

// Read after ATE1: the reply begins at the echo of its command, whatever
// came before it, or at an echo still arriving after the last final code.
TEST(ReplyStart, IsTheEchoOfTheCommand) {
  const struct {
    std::string text;
    std::size_t start;
  } cases[] = {
      {"AT+CIMI\n\n\n\n724051234567890\n\n\n\nOK\n\n", 0},
      {"\n\n867698041234567\n\n\n\nOK\n\nATE1\n\n\n\nOK\n\nAT+CIMI\n\n", 37},
      {"\n\n\n\nOK\n\nAT+CI", 8},
      {"\n\nOK\n\n\x1b"
       "AT+CIMI\n\n",
       7},
      {"\x1b> AT+CIMI\n\n", 3},
      {"\n\n867698041234567\n\n\n\nOK\n\n", std::string::npos},
      {"\n\n867698041234567\n\n", std::string::npos},
      {"\n\n+CREG: 1\n\nAT+CIMI\n\n", 12},
      {"", std::string::npos},
  };
  for (const auto &c : cases)
    EXPECT_EQ(reply_start(c.text, "AT+CIMI"), c.start) << c.text;
  EXPECT_TRUE(echoes("\n\nOK\n\nATE1\n\n\n\nOK\n\n", "ATE1"));
  EXPECT_FALSE(echoes("\n\nOK\n\n\n\nOK\n\n", "ATE1"));
}

// With or without the module's echo of the send command before it.
TEST(SmsPrompt, IsTheMarkAtTheStartOfALine) {
  EXPECT_TRUE(has_sms_prompt("AT+CMGS=\"+5511987654321\"\n\n\n> "));
  EXPECT_TRUE(has_sms_prompt("\n\n> "));
  EXPECT_FALSE(has_sms_prompt("AT+CMGS=\"1\"\n"));
  EXPECT_FALSE(has_sms_prompt("+CMGL: 1,\"REC READ\",\"a>b\""));
}

}  // namespace
}  // namespace quorvel::result_codes
