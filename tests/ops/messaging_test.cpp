// SMS and USSD: the checks of caller text and the USSD outcome as pure
// functions, then the exports against the simulator's message store and
// USSD network.
#include "ops/messaging.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ops/common.hpp"
#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// ------------------------------------------------------------ caller text --

TEST(MessagingInput, QuotedTextsCannotEndTheirCommand) {
  // Both limits bring the finished command to 99 characters: `AT+CMGS=""` adds 10 to a number of
  // 89, and `AT+CUSD=1,""` adds 12 to a code of 87. The limit itself still fits, so 89 nines pass
  // and 90 fail. The other refusals are for content, not length: a quote would close the argument,
  // CR LF would start another command, and Ctrl-Z and DEL are control characters.
  const struct {
    std::string text;
    std::size_t longest;
    bool fits;
  } cases[] = {
      {"+5511987654321", 89, true},
      {"*222#", 87, true},
      {std::string(89, '9'), 89, true},
      {std::string(90, '9'), 89, false},
      {"1\";+CFUN=0;+CMGS=\"2", 89, false},
      {"*222#\r\nAT+CFUN=0", 87, false},
      {"*222#\x1a", 87, false},
      {"*222#\x7f", 87, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ops::fits_quotes(c.text.c_str(), c.longest), c.fits) << c.text;
  }
}

// Only the exact word "ALL" is translated, to "1,4". Any other casing goes to the module as typed,
// while "alls" is refused although it is all letters. The case with 21 sevens also fixes
// QUORVEL_SMS_INDEX_MAX at 21.
TEST(MessagingInput, DeleteIndexIsAWordOrDigitsAndCommas) {
  const struct {
    std::string index;
    // An empty optional means the index is refused, and then the caller's buffer must not be
    // written at all.
    std::optional<std::string> command;
  } cases[] = {
      {"ALL", "AT+CMGD=1,4"},
      {"3", "AT+CMGD=3"},
      {"1,4", "AT+CMGD=1,4"},
      {"all", "AT+CMGD=all"},
      {"All", "AT+CMGD=All"},
      {std::string(QUORVEL_SMS_INDEX_MAX, '7'), "AT+CMGD=" + std::string(21, '7')},
      {std::string(QUORVEL_SMS_INDEX_MAX + 1, '7'), std::nullopt},
      {"", std::nullopt},
      {"3;+CFUN=0", std::nullopt},
      {"3\r\nAT+CFUN=0", std::nullopt},
      {"\"3\"", std::nullopt},
      {"alls", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto &c : cases) {
    // The longest command is 8 characters of "AT+CMGD=" and 21 digits, so the buffer has to hold
    // 30 bytes with the NUL. The prefilled word shows up any write made on the way to a refusal.
    char command[ops::kDeleteCommandSize] = "untouched";
    EXPECT_EQ(ops::delete_command(c.index.c_str(), command), c.command.has_value()) << c.index;
    // With a std::string on the other side this compares contents. Two char arrays here would
    // compare addresses.
    EXPECT_EQ(command, c.command.value_or("untouched")) << c.index;
  }
}

TEST(MessagingInput, MessageTextIsSentInIraEndedByCtrlZ) {
  // The limit counts letters after conversion and not UTF-8 bytes. "ã" takes two bytes, so 248 of
  // them are 496 bytes of input yet still fit, and one more letter is refused just as it is for
  // plain "x".
  const std::string longest(QUORVEL_SMS_TEXT_MAX, 'x');
  std::string accents;
  for (int i = 0; i < QUORVEL_SMS_TEXT_MAX; ++i)
    accents += "ã";
  // A refused text has no field. An empty text is different: it is accepted, and its field is the
  // Ctrl-Z alone. LF may stay inside a message, but CR, tab, backspace and DEL may not.
  const struct {
    std::string text;
    std::optional<std::string> field;  // without its Ctrl-Z
  } cases[] = {
      {"Oi", "Oi"},
      {"", ""},
      {"Linha 1\nLinha 2\n", "Linha 1\nLinha 2\n"},
      {"Reunião às 10h, até já. Ação!", "Reuniao as 10h, ate ja. Acao!"},
      {"ÀÉÍÓÚ ÇÃÕÂÊÔÜ àéíóú çãõâêôü ÿ", "AEIOU CAOAEOU aeiou caoaeou y"},
      {"1º andar, 2ª via", "1o andar, 2a via"},
      {longest, longest},
      {accents, std::string(QUORVEL_SMS_TEXT_MAX, 'a')},  // 496 bytes, 248 characters
      {longest + "x", std::nullopt},
      {accents + "ã", std::nullopt},
      {"Oi\x1a"
       "AT+CFUN=0",
       std::nullopt},              // Ctrl-Z would send "Oi" and run the rest
      {"Oi\x1b", std::nullopt},    // ESC cancels the text
      {"Oi\rOK\r", std::nullopt},  // CR makes the module prompt again
      {"Oi\b\b", std::nullopt},
      {"Oi\t", std::nullopt},
      {"Oi\x7f", std::nullopt},
      {"Custa 5 €", std::nullopt},  // no IRA letter for it
      {"Æther", std::nullopt},
      {"Reuni\xe3o", std::nullopt},  // Latin-1, not UTF-8
      {"Reuni\xc3", std::nullopt},   // a character cut short
  };
  for (const auto &c : cases) {
    char field[ops::kMessageFieldSize] = "untouched";
    EXPECT_EQ(ops::message_field(c.text.c_str(), field), c.field.has_value()) << c.text;
    // The field is expected to carry its own Ctrl-Z, so the sender has nothing to append. After a
    // refusal the buffer still reads "untouched", which means the text is judged before any of it
    // is stored.
    EXPECT_EQ(field, c.field ? *c.field + "\x1a" : "untouched") << c.text;
  }
}

// ------------------------------------------------------ the answer to a text --

TEST(MessagingAnswer, EchoIsSteppedOverByItsBytes) {
  // The end is an offset into the reply, just past the echo. In the RING case, two LFs, "RING",
  // two LFs, "OK", two LFs and the Ctrl-Z add up to 2+4+2+2+2+1 = 13, so parsing goes on at the
  // error line. Without an echo the offset is where the answer line starts, 2 for a reply that
  // opens with "+CMGS: 12". No value means more bytes are needed before anything can be decided.
  const struct {
    std::string reply;
    std::string text;  // as written, with its Ctrl-Z
    std::optional<std::size_t> end;
  } cases[] = {
      {"Oi\x1a\n\n+CMGS: 12\n\n", "Oi\x1a", 3},
      {"Oi\n\n+CMGS: 12\n\n", "Oi\x1a", 2},  // echoed without its Ctrl-Z
      {"\n\nRING\n\nOK\n\n\x1a\n\n+CMS ERROR: 331\n\n", "OK\n\n\x1a", 13},
      {"\n\nRING\n\n\n\n+CREG: 1\n\n\nOi\n\n+CMGS: 1\n\n", "\nOi\x1a", 23},
      {"\n\n+CMGS: 12\n\n\n\nOK\n\n", "Oi\x1a", 2},  // a module without echo
      // Without echo, a text that reads like the answer is taken for its
      // echo: the answer is then still to come, never claimed.
      {"\n\nOK\n\n", "OK\x1a", 4},
      {"", "Oi\x1a", std::nullopt},
      {"O", "Oi\x1a", std::nullopt},
      {"\n\nRIN", "Oi\x1a", std::nullopt},
      {"\n\nRING\n\nLinha 1\nLin", "Linha 1\nLinha 2\x1a", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ops::echo_end(c.reply, c.text), c.end) << c.reply;
  }
}

// Here the echo is already gone. A line counts only once both of its closing LFs are there, so a
// cut reply yields none and the caller keeps waiting. A reference must be a number that fits 0 to
// 255: 255 passes, 300 does not. On its own it gives referenced, and with any final code after it,
// even ERROR, it gives sent.
TEST(MessagingAnswer, ReferenceOrFinalCodeAfterTheEcho) {
  using ops::SendAnswer;
  const struct {
    std::string answer;
    SendAnswer is;
  } cases[] = {
      {"\n\n+CMGS: 12\n\n\n\nOK\n\n", SendAnswer::sent},
      {"\n\n+CMGS: 255,\"24/01/05,10:00:00-12\"\n\n\n\nOK\n\n", SendAnswer::sent},
      {"\n\nOK\n\n", SendAnswer::sent},
      {"\n\nRING\n\n\n\n+CMGS: 0\n\n", SendAnswer::referenced},
      {"\n\n+CMGS: 7\n\n\n\nERROR\n\n", SendAnswer::sent},  // the reference stands
      {"\n\n+CMS ERROR: 331\n\n", SendAnswer::refused},
      {"\n\nERROR\n\n", SendAnswer::refused},
      {"\n\n+CME ERROR: 3\n\n", SendAnswer::refused},
      {"", SendAnswer::none},
      {"\x1a", SendAnswer::none},
      {"\n\nRING\n\n", SendAnswer::none},
      {"\n\n+CMGS: 1", SendAnswer::none},  // cut inside the reference
      {"\n\n+CMGS: 12\n", SendAnswer::none},
      {"\n\n+CMGS: 300\n\n", SendAnswer::none},
      {"\n\n+CMGS: \n\n", SendAnswer::none},
      {"\n\nOK\n", SendAnswer::none},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ops::parse_send_answer(c.answer), c.is) << c.answer;
  }
}

// ----------------------------------------------------------- USSD answers --

struct UssdCase {
  // The name does double duty as the suffix of the test's name and as what is printed on failure,
  // so it must be unique and hold only letters, digits or underscores.
  std::string name;
  Exchange answer;
  std::string reply;
  int result;
  std::string text;  // what `result` holds afterwards
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UssdCase. Without it a failure would print the object's raw bytes.
void PrintTo(const UssdCase &c, std::ostream *out) {
  *out << c.name;
}

// Code -1 means that no number was read. The CodeNotANumber case passes the same value on purpose,
// and it leads to the general error text.
Exchange heard(Outcome outcome, int code = -1) {
  return Exchange{outcome, code};
}

class UssdAnswers : public ::testing::TestWithParam<UssdCase> {};

// Three results are possible. 0 copies the reply whole, line ends included; -2 replaces it with a
// fixed Portuguese sentence; -1 leaves the caller's buffer as it was.
TEST_P(UssdAnswers, BecomeTheResult) {
  const UssdCase &c = GetParam();
  char result[QUORVEL_USSD_RESULT_SIZE] = "untouched";
  EXPECT_EQ(ops::parse_ussd_answer(c.answer, c.reply.c_str(), result), c.result);
  EXPECT_EQ(result, c.text);
}

const std::string kBalance = "\n\n+CUSD: 0,\"Saldo: R$ 10,00\",15\n\n";

// LongestReply is 12 + 481 + 6 = 499 characters, as long as the reply of BufferFull, so it is the
// outcome and not the length that separates success from failure. SessionExpired arrives as an
// ordinary +CUSD answer; its leading 2 alone turns it into an error text. The last argument
// replaces the default numeric suffixes with the case names.
INSTANTIATE_TEST_SUITE_P(
    Ops, UssdAnswers,
    ::testing::Values(
        UssdCase{"Answer", heard(Outcome::ussd), kBalance, 0, kBalance},
        UssdCase{"Menu", heard(Outcome::ussd), "\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n", 0,
                 "\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n"},
        UssdCase{"LongestReply", heard(Outcome::ussd),
                 "\n\n+CUSD: 0,\"" + std::string(481, 'x') + "\",15\n\n", 0,
                 "\n\n+CUSD: 0,\"" + std::string(481, 'x') + "\",15\n\n"},
        UssdCase{"SessionExpired", heard(Outcome::ussd),
                 "\n\n+CUSD: 2,\"UNKNOWN APPLICATION\",15\n\n", -2, "Sua sessão expirou."},
        UssdCase{"NoConnection", heard(Outcome::cme_error, 30), "\n\n+CME ERROR: 30\n\n", -2,
                 "Sem conexão com a operadora."},
        UssdCase{"InvalidMenu", heard(Outcome::cme_error, 100), "\n\n+CME ERROR: 100\n\n", -2,
                 "Erro desconhecido. Verifique se o menu escolhido era válido."},
        UssdCase{"InvalidCode", heard(Outcome::cme_error, 258), "\n\n+CME ERROR: 258\n\n", -2,
                 "Erro desconhecido. Verifique o número USSD escolhido."},
        UssdCase{"OtherCode", heard(Outcome::cme_error, 3), "\n\n+CME ERROR: 3\n\n", -2,
                 "Erro desconhecido."},
        UssdCase{"CodeNotANumber", heard(Outcome::cme_error, -1), "\n\n+CME ERROR: unknown\n\n", -2,
                 "Erro desconhecido."},
        // An error text wins over an answer that came before it.
        UssdCase{"ErrorAfterAnswer", heard(Outcome::cme_error, 30), kBalance + "+CME ERROR: 30\n\n",
                 -2, "Sem conexão com a operadora."},
        UssdCase{"NeverAnswered", heard(Outcome::no_first_byte), "", -1, "untouched"},
        UssdCase{"AnswerCutShort", heard(Outcome::cut_off), "\n\n+CUSD: 0,\"Sal", -1, "untouched"},
        UssdCase{"MessageError", heard(Outcome::cms_error, 500), "\n\n+CMS ERROR: 500\n\n", -1,
                 "untouched"},
        UssdCase{"PlainError", heard(Outcome::error), "\n\nERROR\n\n", -1, "untouched"},
        UssdCase{"BufferFull", heard(Outcome::buffer_full), std::string(499, 'x'), -1, "untouched"},
        UssdCase{"NothingAtAll", heard(Outcome::silent), "", -1, "untouched"},
        UssdCase{"NotWritten", Exchange{}, "", -1, "untouched"}),
    [](const ::testing::TestParamInfo<UssdCase> &info) { return info.param.name; });

// -------------------------------------------------------------------- SMS --

constexpr char kNumber[] = "+5511987654321";
// Held without its line end, which is how the simulator lists commands. Comparisons with the raw
// input have to add CR LF themselves.
const std::string kSendCommand = std::string("AT+CMGS=\"") + kNumber + "\"";

// Repeats a 14-character phrase and cuts it to size: for 40, three rounds give 42 and the last two
// go. The phrase has no accents, so bytes and characters agree and the length can be set against
// QUORVEL_SMS_TEXT_MAX directly.
std::string text_of(std::size_t length) {
  std::string text;
  while (text.size() < length)
    text += "Oi, tudo bem? ";
  text.resize(length);
  return text;
}

class Sms : public ModemTest {
 protected:
  // Each call takes a new snapshot, so a value read earlier does not follow later sends.
  std::vector<modemsim::Model::SentMessage> sent() { return sim().model_snapshot().sent; }
  // Replaces the whole store, the default messages included. The list is taken by value, so moving
  // from it does not empty the caller's own vector.
  void store(std::vector<modemsim::Model::StoredMessage> messages) {
    sim().model([&](modemsim::Model &m) { m.messages = std::move(messages); });
  }
};

TEST_F(Sms, LongestTextReachesAnEchoingModuleOnceAndEndsInCtrlZ) {
  const std::string text = text_of(QUORVEL_SMS_TEXT_MAX);
  // The start value is neither 0 nor 1, so reading 1 afterwards proves that the export wrote it.
  // Return value and result are separate: 0 for the call, 1 for a message sent.
  int result = -5;
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, text.c_str(), &result, 3), 0);
  EXPECT_EQ(result, 1);
  // The text and the single byte 26 right after the prompt, no line end.
  EXPECT_EQ(sim().raw_input(), kSendCommand + "\r\n" + text + "\x1a");
  // ASSERT stops the test here, because the lines below index the first element and would read
  // past an empty vector.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].destination, kNumber);
  EXPECT_EQ(sent()[0].text, text);
  // Both phases in one opening of the port under one hold of the lock.
  const auto records = sim().records();
  // One record is the command and the other the text. Equal opening numbers mean that the port was
  // not closed between the prompt and the text.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].opening, records[1].opening);
  EXPECT_TRUE(records[0].lock_held && records[1].lock_held);
}

// The echo of a text ending in "OK" is no answer: the network's comes
// two seconds later, and decides.
TEST_F(Sms, EchoedOkInTheTextIsNotTheAnswer) {
  const char *text = "Tudo certo?\nOK";
  // The delay separates the echoed "OK" from the real answer. If the echo were taken for the
  // answer the call would return at once, and the lower bound of 1900 ms, 100 below the delay,
  // would fail.
  sim().model([](modemsim::Model &m) { m.sms_answer_delay_ms = 2000; });
  int result = -5;
  const auto start = modemsim::Clock::now();
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, text, &result, 3), 0);
  EXPECT_GE(ms_between(start, modemsim::Clock::now()), 1900);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sent().size(), 1u);
  // Three retries were allowed, so a single write shows that the long wait was not mistaken for a
  // failure.
  EXPECT_EQ(sim().count(std::string(text) + "\x1a"), 1);

  // Without a network the late answer is an error: not sent.
  sim().model([](modemsim::Model &m) { m.registered = false; });
  // No retries here, so the one late error decides. The sent list still has one entry, the message
  // from the first half.
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, text, &result, 0), -1);
  EXPECT_EQ(result, 1);  // untouched
  EXPECT_EQ(sent().size(), 1u);
}

// An unsolicited line before the echo does not make a text that holds
// "OK" the answer: the echo is stepped over by its bytes, and the module's
// error 1.5 s later decides.
TEST_F(Sms, RingBeforeTheEchoOfAnOkTextIsNotTheAnswer) {
  // The quirk puts an unsolicited line ahead of the echo, so the text no longer starts the reply.
  // Looking for the echo only at the beginning would miss it.
  modemsim::Quirks quirks;
  quirks.urc_before_echo = {"RING"};
  sim().set_quirks(quirks);
  sim().model([](modemsim::Model &m) {
    m.registered = false;  // +CMS ERROR: 331
    m.sms_answer_delay_ms = 1500;
  });
  int result = 7;
  const auto start = modemsim::Clock::now();
  // The text ends in a line end, so its echo has the exact shape of a final "OK" line. Only its
  // place, right after the RING, tells it from an answer.
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "OK\n\n", &result, 0), -1);
  EXPECT_GE(ms_between(start, modemsim::Clock::now()), 1400);
  EXPECT_EQ(result, 7);

  sim().model([](modemsim::Model &m) { m.registered = true; });
  // The quirk stays in force: RING still comes first, and the same text now succeeds because the
  // network accepts it.
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "OK\n\n", &result, 0), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Sms, RefusedCommandLeavesResultUntouchedAndWritesNoText) {
  // Outside text mode the module refuses the command itself, so no prompt comes and the text phase
  // is never reached.
  sim().model([](modemsim::Model &m) { m.text_mode = false; });  // +CMS ERROR: 304
  int result = 7;
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", &result, 1), -1);
  EXPECT_EQ(result, 7);
  // One retry makes two attempts. The exact list also proves that no message text was written in
  // either of them.
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{kSendCommand, kSendCommand}));

  // Text mode set, the same message goes out.
  EXPECT_EQ(quorvel_setSMSMode_wRetry(0), 0);
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", &result, 1), 0);
  EXPECT_EQ(result, 1);
}

// The reference is the module's proof that the message left: without the
// OK after it the message is still sent, once, and reported so within a
// few seconds.
TEST_F(Sms, ReferenceWithoutOkIsSentOnce) {
  // Only the text is scripted; the command before it is still answered by the model, with its
  // prompt. The reply stops after the reference, which is the state parse_send_answer calls
  // referenced.
  sim().on("Oi\x1a", Reply().line("+CMGS: 7"));
  int result = 0;
  const auto start = modemsim::Clock::now();
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", &result, 3), 0);
  // The wait for the missing OK has to end by itself. Six seconds is the ceiling for that wait and
  // the rest of the call.
  EXPECT_LT(ms_between(start, modemsim::Clock::now()), 6000);
  EXPECT_EQ(result, 1);
  // Trying again after a reference would deliver the message twice, so the three allowed retries
  // must go unused.
  EXPECT_EQ(sim().count("Oi\x1a"), 1);
}

// A text that was written is sent again only when the module said it was
// not sent; an answer that never came whole is not.
TEST_F(Sms, TextIsRepeatedOnlyAfterTheModuleSaidNotSent) {
  // An error code is the module's word that nothing left, so one retry means two writes of the
  // text.
  sim().on("Oi\x1a", Reply().cms_error(500));
  int result = 7;
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", &result, 1), -1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(sim().count("Oi\x1a"), 2);

  // The module leaves the bus in the middle of its answer.
  sim().on("Oi\x1a", Reply().raw("\r\n+CMG").hang_up());
  // Clearing sets the count back to zero. Otherwise the two writes above would be added to the one
  // expected below.
  sim().clear_records();
  // The reply breaks off inside "+CMGS", so nobody can tell whether the message left. Failing
  // after one write risks a lost message but not a double one.
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", &result, 3), -1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(sim().count("Oi\x1a"), 1);
}

TEST_F(Sms, AccentedLettersGoOutUnaccented) {
  int result = 0;
  // Each of the accented letters becomes exactly one plain letter, and the simulator stores what
  // really went over the port.
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Reunião às 10h. Até já!", &result, 0), 0);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].text, "Reuniao as 10h. Ate ja!");
}

TEST_F(Sms, NullResultIsReportedBeforeThePort) {
  // The counter keeps running across calls, so it is compared with its value from before the call
  // and not with zero.
  const unsigned pauses = quorvel_test_retry_pauses();
  Captured out;
  EXPECT_EQ(quorvel_sendSMS_wRetry(kNumber, "Oi", nullptr, 3), -1);
  EXPECT_EQ(out.text(), "Erro: resultado SMS invalido: ponteiro NULL\n");
  // Neither an opening nor a pause: a null result is final, and the three retries are not spent on
  // it.
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
}

// Caller text that could end a command, start another or end the message
// early is refused once, before the lock: nothing reaches the module.
TEST_F(Sms, UnsafeOrTooLongInputSendsNothing) {
  const unsigned pauses = quorvel_test_retry_pauses();
  // One character over the limit. In the same way long_text is one over; long_code is 88
  // characters and its call adds another, 89 against a limit of 87.
  const std::string long_number(QUORVEL_SMS_NUMBER_MAX + 1, '9');
  const std::string long_text = text_of(QUORVEL_SMS_TEXT_MAX + 1);
  const std::string long_code = "*" + std::string(QUORVEL_USSD_CODE_MAX - 1, '1') + "#";
  char result_text[QUORVEL_USSD_RESULT_SIZE] = "";
  int result = 7;
  // The lambdas capture the locals by reference, so the strings above must outlive the loop. Every
  // call asks for three retries, which is what gives the pause count at the end its meaning.
  const std::function<int()> calls[] = {
      [&] {
        // The literal is split after \x1a because a hex escape takes in every hex digit that
        // follows, and the A of "AT" is one.
        return quorvel_sendSMS_wRetry(kNumber,
                                      "Oi\x1a"
                                      "AT+CFUN=0\r\n",
                                      &result, 3);
      },
      [&] { return quorvel_sendSMS_wRetry(kNumber, "Oi\x1b", &result, 3); },
      [&] { return quorvel_sendSMS_wRetry(kNumber, "Oi\rOK\r", &result, 3); },
      [&] { return quorvel_sendSMS_wRetry(kNumber, long_text.c_str(), &result, 3); },
      [&] { return quorvel_sendSMS_wRetry(kNumber, "Custa 5 €", &result, 3); },
      [&] { return quorvel_sendSMS_wRetry("1\";+CFUN=0;+CMGS=\"2", "Oi", &result, 3); },
      [&] { return quorvel_sendSMS_wRetry("1\r\nAT+CFUN=0", "Oi", &result, 3); },
      [&] { return quorvel_sendSMS_wRetry(long_number.c_str(), "Oi", &result, 3); },
      [&] { return quorvel_delSMS_wRetry("1;+CFUN=0", &result, 3); },
      [&] { return quorvel_delSMS_wRetry("", &result, 3); },
      [&] { return quorvel_delSMS_wRetry(nullptr, &result, 3); },
      [&] { return quorvel_getSMS_wRetry(result_text, 0, 3); },
      [&] { return quorvel_getSMS_wRetry(nullptr, 1, 3); },
      [&] { return quorvel_USSDHandler_wRetry(result_text, 0, "*222#\";+CFUN=0;\"", 3); },
      [&] { return quorvel_USSDHandler_wRetry(result_text, 0, (long_code + "1").c_str(), 3); },
      [&] { return quorvel_USSDHandler_wRetry(nullptr, 0, "*222#", 3); },
      [&] { return quorvel_changeToUrcPort_wRetry(3, 3); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(calls[i](), -1) << "call " << i;
  }
  // All the calls share this one variable, so a single write by any of them shows here. That
  // includes the deletes, which do write 0 when the module itself refuses.
  EXPECT_EQ(result, 7);
  EXPECT_EQ(sim().raw_input(), "");
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
}

// ---------------------------------------------------------------- listing --

TEST_F(Sms, ListingOfTextsThatLookLikeResultCodesComesBackWhole) {
  // Texts that equal a final code, and one with such a code on its last line. A reader that stops
  // at the first "OK" would return only message 1.
  store({{1, "REC READ", "+5511987654321", "24/01/05,10:00:00-12", "OK"},
         {2, "REC READ", "+5511987654321", "24/01/05,10:01:00-12", "ERROR"},
         {3, "REC UNREAD", "+5521912345678", "24/01/05,10:02:00-12", "Chego às 10\nOK"},
         {4, "REC UNREAD", "+5521912345678", "24/01/05,10:03:00-12", "+CMS ERROR: 500"}});
  char buffer[2 * QUORVEL_SMS_BLOCK_SIZE];
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 2, 0), 0);
  // CR arrives in the buffer as LF, so each CR LF of the module shows as two. The echoed command
  // is part of the listing and stays in front.
  EXPECT_STREQ(buffer,
               "AT+CMGL=\"ALL\"\n\n\n\n"
               "+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"\n\nOK\n\n"
               "+CMGL: 2,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:01:00-12\"\n\nERROR\n\n"
               "+CMGL: 3,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:02:00-12\"\n\n"
               "Chego às 10\nOK\n\n"
               "+CMGL: 4,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:03:00-12\"\n\n"
               "+CMS ERROR: 500\n\n"
               "\n\nOK\n\n");
  // The module marks what it listed as read.
  EXPECT_EQ(sim().model_snapshot().messages[2].status, "REC READ");
}

// A text may hold CR LF and a line that reads like a final code: the
// listing is whole only at its last line, with every message the module
// counted.
TEST_F(Sms, TextsHoldingFinalCodeLinesDoNotEndTheListing) {
  // Used as a printf format: both numbers are filled with the message index, so index 3 gives
  // "+CMGL: 3" and the time 10:03:00.
  const std::string header =
      "+CMGL: %d,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:0%d:00-12\"";
  const auto listed = [&](int index) {
    char line[128];
    std::snprintf(line, sizeof line, header.c_str(), index, index);
    return std::string(line);
  };
  // The two texts put a real CR LF before a final code, so in the buffer that line looks just like
  // the module's own.
  for (const std::string &tricky : {std::string("Chego às 10\r\nOK"), std::string("ok\r\nERROR")}) {
    std::vector<modemsim::Model::StoredMessage> messages;
    char stamp[32];
    // The tricky text sits third of four. Ending the listing at it would lose message 4, which the
    // comparison would show.
    for (int index = 1; index <= 4; ++index) {
      std::snprintf(stamp, sizeof stamp, "24/01/05,10:0%d:00-12", index);
      messages.push_back({index, "REC UNREAD", "+5521912345678", stamp,
                          index == 3 ? tricky : "Oi " + std::to_string(index)});
    }
    store(messages);
    char buffer[4 * QUORVEL_SMS_BLOCK_SIZE];
    EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), 0) << tricky;
    std::string text = tricky;
    // Builds the expected form of the text by the same rule the buffer follows, LF for CR, so
    // "10\r\nOK" is looked for as "10\n\nOK".
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r'))
      text[at] = '\n';
    EXPECT_EQ(buffer, "AT+CMGL=\"ALL\"\n\n\n\n" + listed(1) + "\n\nOi 1\n\n" + listed(2) +
                          "\n\nOi 2\n\n" + listed(3) + "\n\n" + text + "\n\n" + listed(4) +
                          "\n\nOi 4\n\n\n\nOK\n\n")
        << tricky;
  }
}

// Texts that forge the end of a listing and the headers of messages after
// it, to a module without echo: the listing comes back whole, each time.
TEST_F(Sms, TextsForgingTheEndOfTheListingAreListedWholeWithoutEcho) {
  sim().set_echo(false);
  for (const std::string &forged : {std::string("Oi\r\nOK\r\n+CMGL:\r\n+CMGL:\r\n+CMGL:\r\n+CMGL:"),
                                    std::string("Oi\r\nOK\r\nfim")}) {
    store({{1, "REC UNREAD", "+5521912345678", "24/01/05,10:01:00-12", forged},
           {2, "REC UNREAD", "+5521912345678", "24/01/05,10:02:00-12", "Oi 2"}});
    for (int round = 0; round < 2; ++round) {
      char buffer[4 * QUORVEL_SMS_BLOCK_SIZE];
      ASSERT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), 0) << forged;
      const std::string listing = buffer;
      EXPECT_EQ(listing.rfind("\n\n+CMGL: 1,\"REC", 0), 0u) << listing;
      EXPECT_NE(listing.find("\n\n+CMGL: 2,\"REC"), std::string::npos) << listing;
      EXPECT_TRUE(listing.ends_with("\n\nOi 2\n\n\n\nOK\n\n")) << listing;
    }
  }
}

// The module pauses after a text's "OK" line, the text holding the start
// of a header as well: within the reader's idle ticks (about 1.5 s) the
// message after it is still listed; a longer pause gives no listing, and
// what the module still sends is no answer to the next command.
TEST_F(Sms, APauseAfterATextsOkIsNoEndOfTheListing) {
  const auto header = [](int index) {
    return "+CMGL: " + std::to_string(index) +
           ",\"REC READ\",\"+5521912345678\",,\"24/01/05,10:00:00-12\"\r\n";
  };
  const std::string before = "\r\n" + header(1) + "Oi 1\r\n" + header(2) + "Oi 2\r\n" + header(3) +
                             "a\r\n+CMGL: 9\r\nb\r\nOK\r\n";
  const std::string after = "c\r\n" + header(4) + "Oi 4\r\n\r\nOK\r\n";
  std::vector<modemsim::Model::StoredMessage> four;
  for (int index = 1; index <= 4; ++index)
    four.push_back({index, "REC READ", "+5521912345678", "24/01/05,10:00:00-12", "Oi"});
  store(four);
  for (const auto gap : {1000ms, 2500ms}) {
    sim().on("AT+CMGL=\"ALL\"", Reply().raw(before).pause(gap).raw(after));
    char buffer[4 * QUORVEL_SMS_BLOCK_SIZE];
    const int result = quorvel_getSMS_wRetry(buffer, 4, 0);
    const std::string listing = buffer;
    if (gap == 1000ms) {
      ASSERT_EQ(result, 0) << listing;
      EXPECT_NE(listing.find("b\n\nOK\n\nc\n\n+CMGL: 4,"), std::string::npos) << listing;
      EXPECT_TRUE(listing.ends_with("\n\nOi 4\n\n\n\nOK\n\n")) << listing;
    } else {
      EXPECT_EQ(result, -1) << listing;
      int used = -1;
      EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 4);
    }
  }
}

// The last message's text holds "OK" on a line of its own, then more: only
// the module's answer to the next command shows where the listing ended.
TEST_F(Sms, ALastTextHoldingOkIsListedToItsEnd) {
  store({{1, "REC UNREAD", "+5521912345678", "24/01/05,10:01:00-12", "Responda\r\nOK\r\nou SAIR"}});
  sim().on("AT+CMGL=\"ALL\"",
           Reply()
               .raw("\r\n+CMGL: 1,\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:01:00-12\"\r\n"
                    "Responda\r\nOK\r\n")
               .pause(300ms)
               .raw("ou SAIR\r\n\r\nOK\r\n"));
  char buffer[2 * QUORVEL_SMS_BLOCK_SIZE];
  ASSERT_EQ(quorvel_getSMS_wRetry(buffer, 2, 0), 0);
  EXPECT_TRUE(std::string(buffer).ends_with("Responda\n\nOK\n\nou SAIR\n\n\n\nOK\n\n")) << buffer;
  int used = -1;
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 1);  // nothing left for the next command
}

// A module that falls silent after a text line that reads "OK", the
// fourth message never sent: a listing without all that the module
// counted is no listing.
TEST_F(Sms, ListingCutAfterATextThatReadsOkFails) {
  std::vector<modemsim::Model::StoredMessage> messages;
  for (int index = 1; index <= 4; ++index)
    messages.push_back({index, "REC READ", "+55119", "24/01/05,10:00:00-12", "Oi\r\nOK"});
  store(messages);
  std::string cut = "\r\n";
  for (int index = 1; index <= 3; ++index)
    cut += "+CMGL: " + std::to_string(index) +
           ",\"REC READ\",\"+55119\",,\"24/01/05,10:00:00-12\"\r\nOi\r\nOK\r\n";
  // Only the listing is scripted. The module's count still comes from the store, which holds four
  // messages, while three are sent. The bytes end in "OK" and a line end, so the count is the only
  // thing that gives the cut away.
  sim().on("AT+CMGL=\"ALL\"", Reply().raw(cut));
  char buffer[4 * QUORVEL_SMS_BLOCK_SIZE];
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), -1);
  EXPECT_NE(std::strstr(buffer, "+CMGL: 3"), nullptr);  // what came is kept
}

TEST(MessagingListing, EndsAtAFinalCodeOnceEveryMessageHasCome) {
  const std::string echo = "AT+CMGL=\"ALL\"\n\n";
  const auto header = [](int index) {
    return "\n\n+CMGL: " + std::to_string(index) +
           ",\"REC READ\",\"+55\",,\"24/01/05,10:00:00-12\"\n\n";
  };
  const std::string one = echo + header(1) + "Oi\n\nOK\n\n";  // a text "Oi\r\nOK"
  const std::string report =
      "\n\n+CMGL: 3,\"REC READ\",6,12,\"+5511\",145,\"24/01/05,10:00:00-12\","
      "\"24/01/05,10:00:05-12\",0\n\n";
  using O = Outcome;
  const struct {
    std::string name, listing;
    int expected;
    std::optional<O> end;
  } cases[] = {
      {"Whole", one + "\n\nOK\n\n", 1, O::ok},
      {"MoreThanCounted", one + "\n\nOK\n\n", 0, O::ok},
      {"OneMissing", one + "\n\nOK\n\n", 2, std::nullopt},
      // Its text's OK, then nothing yet: only what comes after can tell.
      {"TextsOkLast", one, 1, O::ok},
      {"TextsOkBeforeTheSecond", one, 2, std::nullopt},
      {"TextGoesOn", one + "c", 1, std::nullopt},
      {"TextWentOn", one + "c\n\n\n\nOK\n\n", 1, O::ok},
      {"ErrorAfterTheMessages", one + "\n\n+CMS ERROR: 500\n\n", 1, O::cms_error},
      {"Empty", echo + "\n\nOK\n\n", 0, O::ok},
      {"EmptyButCounted", echo + "\n\nOK\n\n", 1, std::nullopt},
      {"Refused", echo + "\n\n+CMS ERROR: 304\n\n", 0, O::cms_error},
      {"EchoAlone", echo, 0, std::nullopt},
      {"OkNotClosed", echo + "\n\nOK\n", 0, std::nullopt},
      {"Nothing", "", 0, std::nullopt},
      {"WithoutEcho", header(1) + "Oi\n\n\n\nOK\n\n", 1, O::ok},
      {"UnsolicitedAfterTheEnd", one + "\n\nOK\n\n\n\n+CMTI: \"SM\",2\n\n", 1, O::ok},
      {"ReportWithoutText", echo + report + "\n\nOK\n\n", 1, O::ok},
      // A text "Oi\r\nOK\r\n+CMGL:\r\n+CMGL:" before the second message.
      {"ForgedHeadersCountForNothing",
       echo + header(1) + "Oi\n\nOK\n\n+CMGL:\n\n+CMGL:" + header(2) + "fim\n\n\n\nOK\n\n", 2,
       O::ok},
      {"ForgedHeadersBeforeTheSecond", echo + header(1) + "Oi\n\nOK\n\n+CMGL:\n\n+CMGL:\n\n", 2,
       std::nullopt},
      // A text "a\r\n+CMGL: 9\r\nb\r\nOK\r\nc" as the first of two.
      {"HeaderOfATextBeforeTheSecond", echo + header(1) + "a\n\n+CMGL: 9\n\nb\n\nOK\n\n", 2,
       std::nullopt},
      {"HeaderOfATextThenTheSecond",
       echo + header(1) + "a\n\n+CMGL: 9\n\nb\n\nOK\n\nc" + header(2) + "d\n\n\n\nOK\n\n", 2,
       O::ok},
  };
  for (const auto &c : cases) {
    const std::optional<Exchange> end = ops::listing_end(c.listing, c.expected);
    ASSERT_EQ(end.has_value(), c.end.has_value()) << c.name;
    if (end) {
      EXPECT_EQ(end->outcome, *c.end) << c.name;
    }
  }
}

TEST(MessagingListing, HeadersHaveAnIndexAndAStatus) {
  const struct {
    std::string line;
    std::optional<bool> with_text;
  } cases[] = {
      {"+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\"", true},
      {"+CMGL: 12,\"STO UNSENT\",\"\",,", true},
      {"+CMGL: 3,\"REC UNREAD\",6,12,\"+5511\",145,\"24/01/05,10:00:00-12\"", false},
      {"+CMGL: 9", std::nullopt},
      {"+CMGL:", std::nullopt},
      {"+CMGL: 1,\"REC READ\"", std::nullopt},
      {"+CMGL: 1,\"READ\",\"+55\",,", std::nullopt},
      {"+CMGL: x,\"REC READ\",\"+55\",,", std::nullopt},
      {"+CMGL: 0,1,,147", std::nullopt},  // PDU mode
      {"+CMGR: \"REC READ\",\"+55\",,", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ops::message_header(c.line), c.with_text) << c.line;
}

TEST(MessagingListing, BareAnswerToAt) {
  EXPECT_TRUE(ops::is_bare_ok("AT\n\n\n\nOK\n\n", "AT"));
  EXPECT_TRUE(ops::is_bare_ok("AT\n\n\nOK\n\n", "AT"));
  EXPECT_TRUE(ops::is_bare_ok("\n\nOK\n\n", ""));
  EXPECT_TRUE(ops::is_bare_ok("\n\n+CMTI: \"SM\",3\n\n\n\nOK\n\n", ""));
  EXPECT_FALSE(ops::is_bare_ok("\n\nOK\n\n", "AT"));  // the listing's own OK, echo awaited
  EXPECT_FALSE(ops::is_bare_ok("c\n\n\n\nOK\n\n", ""));
  EXPECT_FALSE(ops::is_bare_ok("\n\nERROR\n\n", ""));
  EXPECT_FALSE(ops::is_bare_ok("\n\nOK\n\n\n\nOK\n\n", ""));
  EXPECT_FALSE(ops::is_bare_ok("", ""));
}

TEST_F(Sms, ListingStaysInsideItsBlocks) {
  // One block more than the call is told about, so the fifth block acts as a guard against writes
  // past the end.
  char buffer[5 * QUORVEL_SMS_BLOCK_SIZE];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), 0);
  const std::size_t length = std::strlen(buffer);
  // The unused rest of the four blocks must be zero too, and not merely the byte after the text.
  for (std::size_t i = length; i < 4 * QUORVEL_SMS_BLOCK_SIZE; ++i)
    ASSERT_EQ(buffer[i], '\0') << i;
  EXPECT_EQ(buffer[4 * QUORVEL_SMS_BLOCK_SIZE], 'x');

  // A listing longer than the blocks: the first 999 characters, and -1.
  std::vector<modemsim::Model::StoredMessage> many;
  // Twenty texts of 40 characters make 800, and the header lines carry the total well past the 999
  // characters that four blocks of 250 bytes hold beside the NUL.
  for (int index = 1; index <= 20; ++index)
    many.push_back({index, "REC READ", "+5511987654321", "24/01/05,10:00:00-12", text_of(40)});
  store(many);
  // Filled again so that the guard byte and the terminator are tested afresh and not left over
  // from the first listing.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), -1);
  EXPECT_EQ(std::strlen(buffer), 4u * QUORVEL_SMS_BLOCK_SIZE - 1);
  EXPECT_EQ(buffer[4 * QUORVEL_SMS_BLOCK_SIZE], 'x');
}

TEST_F(Sms, PduModeRefusesTheListingUntilTextModeIsSet) {
  sim().model([](modemsim::Model &m) { m.text_mode = false; });
  char buffer[4 * QUORVEL_SMS_BLOCK_SIZE];
  // The call fails, yet the buffer is filled with the module's reply, so callers must go by the
  // return value and not by whether the buffer has text.
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), -1);
  EXPECT_NE(std::strstr(buffer, "+CMS ERROR: 304"), nullptr);  // kept for the caller

  EXPECT_EQ(quorvel_setSMSMode_wRetry(0), 0);
  EXPECT_EQ(quorvel_setCharCode_wRetry(0), 0);
  EXPECT_TRUE(sim().model_snapshot().text_mode);
  EXPECT_EQ(sim().model_snapshot().character_set, "IRA");
  EXPECT_EQ(quorvel_getSMS_wRetry(buffer, 4, 0), 0);
  EXPECT_TRUE(sim().received("AT+CSCS=\"IRA\""));
}

// --------------------------------------------------- counting and deleting --

TEST_F(Sms, CountIsTheFirstMemorysWithUsedZero) {
  // The indexes have gaps, so the expected 3 can only be the number of messages and not the
  // highest index.
  store({{1, "REC READ", "+55119", "24/01/05,10:00:00-12", "a"},
         {5, "REC READ", "+55119", "24/01/05,10:00:00-12", "b"},
         {9, "REC UNREAD", "+55119", "24/01/05,10:00:00-12", "c"}});
  int used = 5;
  // The return value is the count itself here, not 0 for success. The pointer receives 0 on
  // success, which is why it starts at 5.
  EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), 3);
  EXPECT_EQ(used, 0);

  // In turn: no numbers, no memory name, a good line followed by ERROR, an error alone, and a
  // negative count. Each must fail without touching the caller's variable, even when the line
  // itself could be read.
  for (const Reply &reply : {Reply().line("+CPMS: \"SM\"").ok(), Reply().line("+CPMS: 3,50").ok(),
                             Reply().line("+CPMS: \"SM\",3,50").error(), Reply().cms_error(310),
                             Reply().line("+CPMS: \"SM\",-1,50").ok()}) {
    sim().on("AT+CPMS?", reply);
    used = 5;
    EXPECT_EQ(quorvel_getNumSMS_wRetry(&used, 0), -1);
    EXPECT_EQ(used, 5);
  }
}

TEST_F(Sms, DeletesOneOrAll) {
  int deleted = -1;
  EXPECT_EQ(quorvel_delSMS_wRetry("2", &deleted, 0), 0);
  // 1 reports a deletion, and the store goes from two messages to one.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(sim().model_snapshot().messages.size(), 1u);

  EXPECT_EQ(quorvel_delSMS_wRetry("ALL", &deleted, 0), 0);
  EXPECT_EQ(sim().commands().back(), "AT+CMGD=1,4");
  EXPECT_TRUE(sim().model_snapshot().messages.empty());

  // The word in lower case is the module's to refuse.
  deleted = -1;
  EXPECT_EQ(quorvel_delSMS_wRetry("all", &deleted, 0), -1);
  EXPECT_EQ(sim().commands().back(), "AT+CMGD=all");
  // A refusal by the module writes 0, whereas an index refused before the port leaves the variable
  // alone.
  EXPECT_EQ(deleted, 0);
}

TEST_F(Sms, EachOperationsNoticeOfAPortThatCannotBeOpened) {
  // Takes the simulator away, and with it the port. Nothing below may call sim().
  sim_.reset();
  const std::string standard = "Erro ao abrir a porta: " + port_path_;
  char buffer[QUORVEL_USSD_RESULT_SIZE] = "untouched";
  int value = 7;
  const struct {
    std::function<int()> call;
    // An empty notice means the operation must print nothing: sending and deleting fail silently,
    // the others name the port.
    std::string notice;
  } cases[] = {
      {[&] { return quorvel_sendSMS_wRetry(kNumber, "Oi", &value, 0); }, ""},
      {[&] { return quorvel_getSMS_wRetry(buffer, 1, 0); }, standard},
      {[&] { return quorvel_getNumSMS_wRetry(&value, 0); }, standard},
      {[&] { return quorvel_delSMS_wRetry("1", &value, 0); }, ""},
      {[&] { return quorvel_setSMSMode_wRetry(0); }, standard},
      {[&] { return quorvel_setCharCode_wRetry(0); }, standard},
      {[&] { return quorvel_changeToUrcPort_wRetry(1, 0); }, standard},
      // Routing to this port fails first, with its notice.
      {[&] { return quorvel_USSDHandler_wRetry(buffer, 0, "*222#", 0); }, standard},
  };
  for (const auto &c : cases) {
    // A new capture for each case keeps one call's output from counting for the next.
    Captured out;
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(out.text(), c.notice);
  }
  // Neither sending, counting nor deleting writes its value when the port cannot be opened.
  EXPECT_EQ(value, 7);
}

// ------------------------------------------------------------------- USSD --

const std::string kToUsb = "AT+QURCCFG=\"urcport\",\"usbat\"";
const std::string kToUart = "AT+QURCCFG=\"urcport\",\"uart1\"";

class Ussd : public ModemTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one starts from this word again.
  char result_[QUORVEL_USSD_RESULT_SIZE] = "untouched";
};

TEST_F(Ussd, AnswerAfterTheOkIsTheResult) {
  EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, "*222#", 0), 0);
  // The module's OK for the request comes before the network's answer and is not part of the
  // result.
  EXPECT_STREQ(result_, "\n\n+CUSD: 0,\"Saldo: R$ 10,00. Validade: 30/06/2024\",15\n\n");
  EXPECT_EQ(notUssd, 1);

  // Routing, text mode and the request, routing back: three holds of the
  // lock, the middle one with both commands.
  const auto records = sim().records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].command, kToUsb);
  EXPECT_EQ(records[1].command, "AT+CMGF=1");
  EXPECT_EQ(records[2].command, "AT+CUSD=1,\"*222#\"");
  EXPECT_EQ(records[3].command, kToUart);
  // Different opening numbers mean that the port was closed and opened again in between. The equal
  // pair in the middle keeps text mode and the request together, so no other holder of the lock
  // can come between them.
  EXPECT_LT(records[0].opening, records[1].opening);
  EXPECT_EQ(records[1].opening, records[2].opening);
  EXPECT_LT(records[2].opening, records[3].opening);
  for (const auto &record : records)
    EXPECT_TRUE(record.lock_held) << record.command;
  EXPECT_EQ(sim().model_snapshot().urc_port, "uart1");
}

TEST_F(Ussd, ErrorsAreTextsAndEachSessionIsRoutedBack) {
  sim().on("AT+CUSD=1,\"*333#\"", Reply().cme_error(3));
  const struct {
    std::function<void(modemsim::Model &)> setup;
    const char *code;
    std::string text;
  } cases[] = {
      {[](modemsim::Model &m) { m.registered = false; }, "*222#", "Sem conexão com a operadora."},
      {[](modemsim::Model &m) { m.ussd_open_menu = "*144#"; }, "7",
       "Erro desconhecido. Verifique se o menu escolhido era válido."},
      {nullptr, "*999#", "Erro desconhecido. Verifique o número USSD escolhido."},
      {nullptr, "*333#", "Erro desconhecido."},
      {nullptr, "1", "Sua sessão expirou."},  // a menu choice once the session has ended
  };
  for (const auto &c : cases) {
    // A default model for each case, so that a lost network or an open menu does not leak into the
    // next. The scripted reply to *333# is kept apart from the model and survives this.
    sim().model([](modemsim::Model &m) {
      m = modemsim::Model{};
      m.ussd_answer_delay_ms = 100;
    });
    // Cases without a setup carry an empty std::function, and calling one would throw.
    if (c.setup) sim().model(c.setup);
    sim().clear_records();
    std::strcpy(result_, "untouched");
    EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, c.code, 0), -2) << c.code;
    EXPECT_EQ(result_, c.text);
    EXPECT_EQ(sim().commands().back(), kToUart) << c.code;
    EXPECT_EQ(notUssd, 1);
  }

  // An error text is a failure: the export runs the whole session again.
  sim().clear_records();
  // One retry makes two sessions, each with its own routing there and back, hence two of both
  // commands.
  EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, "*333#", 1), -2);
  EXPECT_EQ(sim().count(kToUsb), 2);
  EXPECT_EQ(sim().count(kToUart), 2);
}

TEST_F(Ussd, LongestCodeFillsTheCommandField) {
  // One star, QUORVEL_USSD_CODE_MAX - 2 digits and one hash give exactly the limit of 87. With the
  // 12 characters around it the request comes to 99.
  const std::string code = "*" + std::string(QUORVEL_USSD_CODE_MAX - 2, '1') + "#";
  EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, code.c_str(), 0), -2);  // unknown to the network
  const std::string request = "AT+CUSD=1,\"" + code + "\"";
  EXPECT_EQ(request.size(), 99u);
  EXPECT_NE(sim().raw_input().find(request + "\r\n"), std::string::npos);
}

TEST_F(Ussd, FailedRoutingEndsTheSessionBeforeTheRequest) {
  sim().on(kToUsb, Reply::silence());
  EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, "*222#", 0), -1);
  EXPECT_STREQ(result_, "untouched");
  // One command in all: when the first routing gets no answer, neither the request nor the routing
  // back is sent.
  EXPECT_EQ(sim().commands(), std::vector<std::string>{kToUsb});
  EXPECT_EQ(notUssd, 1);
}

// The one wait of a whole idle limit: 60 ticks, about 36 s.
TEST_F(Ussd, NetworkThatNeverAnswersFailsAndRoutesBack) {
  sim().model([](modemsim::Model &m) { m.ussd_network_answers = false; });
  // Silence gives -1 with the buffer untouched, unlike an error from the network, which gives -2
  // and a text. The routing back is still due, or later unsolicited lines would keep going to the
  // USB port.
  EXPECT_EQ(quorvel_USSDHandler_wRetry(result_, 0, "*222#", 0), -1);
  EXPECT_STREQ(result_, "untouched");
  EXPECT_EQ(sim().commands().back(), kToUart);
  EXPECT_EQ(sim().model_snapshot().urc_port, "uart1");
  EXPECT_EQ(notUssd, 1);
}

// Port 2 is "usbat" and port 1 is "uart1"; 3 is among the inputs refused before the port is
// opened.
TEST_F(Ussd, UrcPortRouting) {
  EXPECT_EQ(quorvel_changeToUrcPort_wRetry(2, 0), 0);
  EXPECT_EQ(sim().model_snapshot().urc_port, "usbat");
  EXPECT_EQ(quorvel_changeToUrcPort_wRetry(1, 0), 0);
  EXPECT_EQ(sim().model_snapshot().urc_port, "uart1");
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{kToUsb, kToUart}));
}

}  // namespace
}  // namespace quorvel::testing
