// The tool's readers of the texts that the library hands over whole: the
// SMS listing, a USSD answer, the passthrough's reply, and the provider
// database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operators.hpp"
#include "parse.hpp"
#include "texts.hpp"

namespace {

using quorvel::cli::final_result;
using quorvel::cli::first_number;
using quorvel::cli::operator_name_in;
using quorvel::cli::parse_sms_listing;
using quorvel::cli::parse_ussd_answer;
using quorvel::cli::pin_attempts;
using quorvel::cli::reply_lines;
using quorvel::cli::sms_time_iso;

// A listing as the port delivers it: each CR of the module read as LF.
std::string listing(const std::string &body) {
  // The text begins with the command's echo and ends in OK. An entry already closes with two
  // newlines, so four come between the last text and OK.
  return "AT+CMGL=\"ALL\"\n\n" + body + "\n\nOK\n\n";
}

// A header with its text, the text's length stated as the module states it.
std::string entry(const std::string &header, const std::string &text) {
  // The caller gives the header without its last field. The length is counted in bytes from the
  // text itself, so "Chego as 10" makes a header that ends in ",11".
  return "+CMGL: " + header + "," + std::to_string(text.size()) + "\n\n" + text + "\n\n";
}

TEST(SmsListing, WalkedByTheStatedLengths) {
  const std::string forged =
      "+CMGL: 9,\"REC READ\",\"+5599999999999\",,\"24/01/05,10:00:00-12\",145,5\n\nfalso";
  const auto walked = parse_sms_listing(listing(
      entry("1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\",145", "Chego as 10") +
      entry("2,\"REC UNREAD\",\"+5521912345678\",\"Ana\",\"24/01/05,10:05:00-12\",145", "OK") +
      entry("3,\"REC READ\",\"+5531912345678\",,\"24/01/05,10:06:00-12\",145", forged) +
      entry("4,\"REC READ\",\"+5541912345678\",,\"24/01/05,10:07:00-12\",145", "ERROR\n\n") +
      entry("5,\"STO UNSENT\",\"11900000000\",,,129", "linha 1\nlinha 2") +
      entry("6,\"STO SENT\",\"+5511900000000\",,,145", "")));
  ASSERT_TRUE(walked.whole()) << walked.problem;
  const auto *messages = &walked.messages;
  ASSERT_EQ(messages->size(), 6u);
  EXPECT_EQ((*messages)[0].index, 1);
  EXPECT_EQ((*messages)[0].status, "REC READ");
  EXPECT_EQ((*messages)[0].address, "+5511987654321");
  EXPECT_EQ((*messages)[0].address_type, 145);
  EXPECT_EQ((*messages)[0].timestamp, "24/01/05,10:00:00-12");
  EXPECT_EQ((*messages)[0].text, "Chego as 10");
  EXPECT_EQ((*messages)[1].text, "OK");  // a text that reads like the result code
  EXPECT_EQ((*messages)[2].address, "+5531912345678");
  EXPECT_EQ((*messages)[2].text, forged);  // a header inside a text stays text
  EXPECT_EQ((*messages)[3].text, "ERROR\n\n");
  EXPECT_EQ((*messages)[4].timestamp, "");
  EXPECT_EQ((*messages)[4].address_type, 129);
  EXPECT_EQ((*messages)[4].text, "linha 1\nlinha 2");
  EXPECT_EQ((*messages)[5].text, "");
}

TEST(SmsListing, RefusedWhenItDoesNotAddUp) {
  const auto empty = parse_sms_listing("AT+CMGL=\"ALL\"\n\n\nOK\n\n");
  ASSERT_TRUE(empty.whole());
  EXPECT_TRUE(empty.messages.empty());
  EXPECT_TRUE(parse_sms_listing("\n\nOK\n\n").whole());  // echo off
  // The buffer past the reply is zeroed.
  EXPECT_TRUE(parse_sms_listing(std::string("\n\nOK\n\n\0\0\0", 9)).whole());
  const std::string header = "1,\"REC READ\",\"+55\",,\"24/01/05,10:00:00-12\",145";
  const std::vector<std::string> bad = {
      "",
      // Headers without lengths (AT+CSDH=0).
      listing("+CMGL: 1,\"REC READ\",\"+55\",,\"24/01/05,10:00:00-12\"\n\ntexto"),
      // A length longer than the text, shorter than the text, too long for
      // the listing.
      listing("+CMGL: " + header + ",9\n\ntexto\n\n"),
      listing("+CMGL: " + header + ",3\n\ntexto\n\n"),
      "AT+CMGL=\"ALL\"\n\n+CMGL: " + header + ",400\n\ntexto\n\nOK\n\n",
      // Malformed headers: index, status, type, length, time stamp.
      listing(entry("x,\"REC READ\",\"+55\",,,145", "texto")),
      listing(entry("1,\"LIDO\",\"+55\",,,145", "texto")),
      listing(entry("1,\"REC READ\",\"+55\",,,abc", "texto")),
      listing("+CMGL: " + header + ",-1\n\ntexto\n\n"),
      listing("+CMGL: " + header + ",2147483648\n\ntexto\n\n"),
      listing(entry("1,\"REC READ\",\"+55\",,\"ontem\",145", "texto")),
      listing(entry("1,\"REC READ\n\ntexto", "")),
      // Cut short, not ending in OK, something after OK.
      "AT+CMGL=\"ALL\"\n\n" + entry(header, "Corta"),
      "AT+CMGL=\"ALL\"\n\n+CMS ERROR: 302\n\n",
      "AT+CMGL=\"ALL\"\n\nNOK\n\n",
      listing(entry(header, "a")) + "+CMGL: 2",
      // A line that is not a header between messages.
      listing(entry(header, "a") + "lixo\n\n" + entry(header, "b")),
  };
  for (const std::string &text : bad)
    EXPECT_FALSE(parse_sms_listing(text).whole()) << text;
}

TEST(SmsListing, HexTextsAndAWalkThatStops) {
  // An 8-bit and a UCS2 text shown in hexadecimal: the stated length
  // counts octets and 16-bit characters, not the digits shown.
  const std::string header =
      ",\"REC UNREAD\",\"+5521912345678\",,\"24/01/05,10:05:00-12\",145,3\n\n";
  const auto walked =
      parse_sms_listing(listing("+CMGL: 1" + header + "004F006C00E1\n\n" + "+CMGL: 2" + header +
                                "0A0B0C\n\n" + entry("3,\"REC READ\",\"+55\",,,145", "Oi")));
  ASSERT_TRUE(walked.whole()) << walked.problem;
  ASSERT_EQ(walked.messages.size(), 3u);
  EXPECT_EQ(walked.messages[0].text, "004F006C00E1");
  EXPECT_TRUE(walked.messages[0].text_in_hex);
  EXPECT_EQ(walked.messages[1].text, "0A0B0C");
  EXPECT_EQ(walked.messages[2].text, "Oi");
  EXPECT_FALSE(walked.messages[2].text_in_hex);

  // Where a text does not end as stated, the walk stops: the messages
  // before it are kept, nothing after it is guessed at.
  const auto stopped =
      parse_sms_listing(listing(entry("1,\"REC READ\",\"+55\",,,145", "Oi") + "+CMGL: 2" + header +
                                "texto longo\n\n" + entry("3,\"REC READ\",\"+55\",,,145", "Oi")));
  EXPECT_FALSE(stopped.whole());
  ASSERT_EQ(stopped.messages.size(), 1u);
  EXPECT_EQ(stopped.messages[0].index, 1);
  EXPECT_NE(stopped.problem.find("message 2"), std::string::npos) << stopped.problem;
}

TEST(SmsListing, TimeStamps) {
  // The zone is counted in quarters of an hour: -12 is -180 minutes, or -03:00, and +22 below is
  // 330 minutes, or +05:30.
  EXPECT_EQ(sms_time_iso("24/01/05,10:00:00-12"), "2024-01-05T10:00:00-03:00");
  // The two-digit year is always placed in the 2000s, so 99 gives 2099 and not 1999.
  EXPECT_EQ(sms_time_iso("99/12/31,23:59:59+22"), "2099-12-31T23:59:59+05:30");
  // In turn: empty, a blank for the comma, month 13, hour 25, a zone without a sign, and letters
  // for the year.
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
  // The text may itself hold commas, newlines and quotes, so it ends at the last quote and not at
  // the next one: diz "oi" keeps its inner pair. Text and coding may both be missing, and the
  // blank after the colon is optional.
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
    // A missing coding is an empty optional, turned into -1 here so that it compares with the
    // table.
    EXPECT_EQ(answer->coding.value_or(-1), c.coding) << c.answer;
  }
  // The status is required, and an opened text must be closed; otherwise a truncated answer would
  // pass for a whole one.
  for (const char *bad : {"", "\n\nOK\n\n", "+CUSD: \"x\"", "+CUSD: 0,\"cut short"}) {
    EXPECT_FALSE(parse_ussd_answer(bad)) << bad;
  }
}

TEST(PassthroughReply, LinesWithoutEchoOrBlanks) {
  // The first line goes because it equals the command passed in. The result code stays as the last
  // element.
  EXPECT_EQ(reply_lines("ATI\n\nQuorvel Sim\n\nRevision: A01\n\n\n\nOK\n\n", "ATI"),
            (std::vector<std::string>{"Quorvel Sim", "Revision: A01", "OK"}));
  // Echo off: the first line is kept.
  EXPECT_EQ(reply_lines("\n\n+CSQ: 20,99\n\nOK\n\n", "AT+CSQ"),
            (std::vector<std::string>{"+CSQ: 20,99", "OK"}));
  EXPECT_TRUE(reply_lines("", "AT").empty());
}

TEST(PassthroughReply, FinalResultAndNumbers) {
  EXPECT_EQ(final_result("AT+CFUN?\n\n+CFUN: 1\n\n\n\nOK\n\n"), "OK");
  // Carriage returns are accepted too, and an error is returned as its whole line, with the code.
  EXPECT_EQ(final_result("AT+X\r\n\r\n+CME ERROR: 10\r\n"), "+CME ERROR: 10");
  EXPECT_EQ(final_result(""), "");
  EXPECT_EQ(first_number("AT+CFUN?\n\n+CFUN: 4\n\nOK\n\n", "+CFUN: "), 4);
  EXPECT_EQ(first_number("\n+COPS: 2\n\nOK\n", "+COPS: "), 2);
  // Reading stops at the comma, so a line of several values gives its first.
  EXPECT_EQ(first_number("+COPS: 0,0,\"ZAV Telecom\",7\n\nOK", "+COPS: "), 0);
  // The echo names the command, not a value; a number cut or too long.
  for (const char *bad :
       {"AT+CFUN?\n\nOK\n", "+CFUN: \n\nOK", "+CFUN: 1x\n", "+CFUN: 99999999999\n"}) {
    EXPECT_FALSE(first_number(bad, "+CFUN: ")) << bad;
  }
  EXPECT_EQ(pin_attempts("AT+QPINC=\"SC\"\n\n+QPINC: \"SC\",3,10\n\nOK\n\n"), std::pair(3, 10));
  // Both counters are needed, neither may be negative, and the quoted name must be "SC": the same
  // line for "P2" is no answer.
  for (const char *bad : {"\n\nOK\n\n", "+QPINC: \"SC\",3\n", "+QPINC: \"SC\",3,x\n",
                          "+QPINC: \"P2\",3,10\n", "+QPINC: \"SC\",-1,10\n"}) {
    EXPECT_FALSE(pin_attempts(bad)) << bad;
  }
}

TEST(OperatorList, NetworksBeforeTheModes) {
  const auto listed = quorvel::cli::parse_operator_list(
      "AT+COPS=?\n\n+COPS: (2,\"ZAV Telecom\",\"ZAV\",\"72405\",7),(1,\"Rede (Sul)\",\"Sul\","
      "\"724011\",2),(3,\"X\",\"X\",\"72499\"),,(0-4),(0-2)\n\nOK\n");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].status, 2);
  EXPECT_EQ((*listed)[0].short_name, "ZAV");
  EXPECT_EQ((*listed)[0].mnc, 5);
  EXPECT_EQ((*listed)[0].technology, 7);
  EXPECT_EQ((*listed)[1].long_name, "Rede (Sul)");  // a parenthesis inside the quotes
  EXPECT_EQ((*listed)[1].mnc, 11);
  EXPECT_FALSE((*listed)[2].technology);
  EXPECT_TRUE(quorvel::cli::parse_operator_list("+COPS: ,,(0-4),(0-2)\n"));
  for (const char *bad :
       {"OK\n", "+COPS: (2,\"A\",\"A\",\"7240x\",7),,(0-4)\n",
        "+COPS: (2,\"A\",\"A\",\"72405\",7\n", "+COPS: (x,\"A\",\"A\",\"72405\")\n"}) {
    EXPECT_FALSE(quorvel::cli::parse_operator_list(bad)) << bad;
  }
}

TEST(FixLine, AltitudeAndSatellites) {
  // The altitude is the fifth field and the satellites the eleventh and last. "09" must be read as
  // decimal, since as octal it would not be a number.
  const auto extras = quorvel::cli::parse_fix_extras(
      "AT+QGPSLOC?\n\n+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,62.2,2,0.00,0.0,0.0,050723,09"
      "\n\nOK\n\n");
  EXPECT_EQ(extras.altitude_m, 62.2);
  EXPECT_EQ(extras.satellites, 9);
  // The two values fail independently: an empty altitude and an unreadable count each leave their
  // own optional empty.
  const auto none = quorvel::cli::parse_fix_extras(
      "+QGPSLOC: 141516.000,2330.1234S,04637.5678W,0.7,,2,0.00,0.0,0.0,050723,x\n");
  EXPECT_FALSE(none.altitude_m);
  EXPECT_FALSE(none.satellites);
  EXPECT_FALSE(quorvel::cli::parse_fix_extras("+CME ERROR: 516\n").altitude_m);
  // The fifth field is a good number here, but the line stops there, and a line cut short gives no
  // altitude.
  EXPECT_FALSE(quorvel::cli::parse_fix_extras("+QGPSLOC: 1,2,3,4,62.2\n").altitude_m);
}

TEST(ProviderDatabase, NameForTheNetworkCodes) {
  // The first provider has a second name inside its access point, which must not replace its own.
  // The provider without any network code stands before the last one, so a name carried over from
  // it would show in the lookup of 11.
  const std::string database =
      "<serviceproviders format=\"2.0\">\n<country code=\"br\">\n"
      "<provider>\n<name>Claro &amp; Cia</name>\n<gsm>\n"
      "<network-id mcc=\"724\" mnc=\"05\"/>\n<network-id mcc=\"724\" mnc=\"38\"/>\n"
      "<apn value=\"claro.com.br\">\n<name>Claro MMS</name>\n</apn>\n</gsm>\n</provider>\n"
      "<provider>\n<name>Sem rede</name>\n<cdma><sid value=\"1\"/></cdma>\n</provider>\n"
      "<provider>\n<name>Ilha</name>\n<gsm>\n<network-id mcc=\"724\" mnc=\"011\"/>\n"
      "</gsm>\n</provider>\n</country>\n</serviceproviders>\n";
  // The codes are compared as numbers, so 5 finds "05", and the entity in the name is decoded.
  EXPECT_EQ(operator_name_in(database, 724, 5), "Claro & Cia");
  EXPECT_EQ(operator_name_in(database, 724, 38), "Claro & Cia");
  EXPECT_EQ(operator_name_in(database, 724, 11), "Ilha");  // "011" is 11
  EXPECT_EQ(operator_name_in(database, 724, 6), "");
  EXPECT_EQ(operator_name_in(database, 722, 5), "");
  EXPECT_EQ(operator_name_in("", 724, 5), "");
  // The codes match, but the provider has no name and is never closed. The answer is empty, as for
  // an unknown network.
  EXPECT_EQ(operator_name_in("<provider><network-id mcc=\"724\" mnc=\"05\"/>", 724, 5), "");
}

// ------------------------------------------------------------- the texts --

struct PlanCase {
  const char *name;
  std::string text;
  std::string number;
  quorvel::cli::TextForm form;
  std::vector<std::size_t> parts;  // characters of each
};

std::size_t utf8_characters(const std::string &text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Each form a text takes through the export, at the limits of each.
TEST(TextPlans, EachFormAtItsLimits) {
  using quorvel::cli::TextForm;
  const std::string number = "+5511912345678";
  auto repeat = [](const std::string &unit, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
      text += unit;
    return text;
  };
  for (const PlanCase &c : {
           PlanCase{"empty", "", number, TextForm::ira, {0}},
           PlanCase{"ASCII", std::string(160, 'a'), number, TextForm::ira, {160}},
           PlanCase{"ASCII, one more", std::string(161, 'a'), number, TextForm::parts, {134, 27}},
           PlanCase{"extension table", repeat("[", 80), number, TextForm::ira, {80}},
           PlanCase{
               "extension table, one more", repeat("[", 81), number, TextForm::parts, {67, 14}},
           PlanCase{"beyond ASCII", repeat("é", 62), number, TextForm::ucs2_set, {62}},
           PlanCase{"beyond ASCII, one more", repeat("é", 63), number, TextForm::parts, {63}},
           PlanCase{"a number too long for UCS2", "é", std::string(23, '1'), TextForm::parts, {1}},
           PlanCase{"UCS2", repeat("ã", 62), number, TextForm::ucs2_data, {62}},
           PlanCase{"UCS2, one more", repeat("ã", 63), number, TextForm::parts, {59, 4}},
           PlanCase{"surrogate pairs", repeat("😀", 31), number, TextForm::ucs2_data, {31}},
           PlanCase{"a backquote", "`", number, TextForm::ucs2_data, {1}},
       }) {
    SCOPED_TRACE(c.name);
    const auto plan = quorvel::cli::plan_text(c.text, c.number);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->form, c.form);
    std::vector<std::size_t> parts;
    for (const std::string &part : plan->parts)
      parts.push_back(utf8_characters(part));
    EXPECT_EQ(parts, c.parts);
    for (std::size_t part = 0; part < plan->parts.size(); ++part)
      EXPECT_LE(export_text(*plan, part, 0xFF).size(), std::size_t{QUORVEL_SMS_TEXT_MAX});
    EXPECT_LE(export_number(*plan, c.number).size(), std::size_t{QUORVEL_SMS_NUMBER_MAX});
  }
  EXPECT_FALSE(quorvel::cli::plan_text("\xC3", number));
}

TEST(TextPlans, WhatTheExportIsHanded) {
  const auto plain = *quorvel::cli::plan_text("Chego as 10 [ok]", "+55119");
  EXPECT_EQ(export_text(plain, 0, 0), "Chego as 10 [ok]");
  EXPECT_EQ(export_number(plain, "+55119"), "+55119");
  EXPECT_STREQ(character_set(plain), "IRA");
  EXPECT_EQ(coding(plain), 0);
  const auto euro = *quorvel::cli::plan_text("10 €", "+55119");
  EXPECT_EQ(export_text(euro, 0, 0), "00310030002020AC");
  EXPECT_EQ(export_number(euro, "+55119"), "002B00350035003100310039");
  EXPECT_STREQ(character_set(euro), "UCS2");
  EXPECT_EQ(coding(euro), 0);  // the module sends it in the default alphabet
  const auto ola = *quorvel::cli::plan_text("Olá", "+55119");
  EXPECT_EQ(export_text(ola, 0, 0), "004F006C00E1");
  EXPECT_EQ(export_number(ola, "+55119"), "+55119");  // plain: the set stays IRA
  EXPECT_EQ(coding(ola), 8);
  EXPECT_FALSE(with_header(ola));
  // Parts: the concatenation header (reference 0x42, 2 parts, this one's
  // place), then the part's data.
  const auto long_text = *quorvel::cli::plan_text("ã" + std::string(63, 'b'), "+55119");
  ASSERT_EQ(long_text.parts.size(), 2u);
  EXPECT_TRUE(with_header(long_text));
  EXPECT_EQ(export_text(long_text, 1, 0x42), "05000342020200620062006200620062");
  const auto septets = *quorvel::cli::plan_text(std::string(161, 'a'), "+55119");
  EXPECT_EQ(export_text(septets, 1, 7).substr(0, 16), "050003070202C2E1");
  EXPECT_EQ(coding(septets), 0);
}

TEST(ReadBack, UssdAnswersBySetAndCoding) {
  using quorvel::cli::read_ussd_text;
  EXPECT_EQ(read_ussd_text("004F006C00E1", 72, false).text, "Olá");  // UCS2 in any set
  EXPECT_EQ(read_ussd_text("004F006C00E1", 72, true).text, "Olá");
  EXPECT_EQ(read_ussd_text("0053006100E9", 15, true).text, "Saé");  // converted, in the UCS2 set
  EXPECT_EQ(read_ussd_text("D3309BFC06D500", 15, true).text, "Saldo 5");  // packed septets
  EXPECT_EQ(read_ussd_text("D3309BFC06D500", 15, true).read_from, "packed");
  EXPECT_EQ(read_ussd_text("Saldo: R$ 10,00", 15, false).text, "Saldo: R$ 10,00");
  EXPECT_EQ(read_ussd_text("Saldo", std::nullopt, false).text, "Saldo");
  EXPECT_EQ(read_ussd_text("0102", 0x44, true).text, "0102");  // 8-bit data as it came
  EXPECT_EQ(read_ussd_text("XYZ", 72, true).text, "XYZ");      // not what it says it is
}

TEST(ReadBack, MessageDataAndTheFieldsOfAReadMessage) {
  const auto coding = quorvel::cli::parse_message_coding(
      "AT+CMGR=5\n\n+CMGR: \"REC READ\",\"+5521988887777\",,\"24/01/05,10:00:00-12\",145,68,0,8,"
      "\"+5511999990000\",145,28\n\n050003420301004F\n\n\n\nOK\n\n");
  ASSERT_TRUE(coding);
  EXPECT_EQ(coding->first_octet, 68);
  EXPECT_EQ(coding->dcs, 8);
  const auto stored = quorvel::cli::parse_message_coding(
      "+CMGR: \"STO UNSENT\",\"+5511912345678\",,145,17,0,0,167,\"+5511999990000\",145,2\n");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->first_octet, 17);
  EXPECT_EQ(stored->dcs, 0);
  EXPECT_FALSE(quorvel::cli::parse_message_coding("+CMGR: \"REC READ\",\"+55\",,\"x\",145\n"));

  const auto part = quorvel::cli::read_hex_data("050003420301004F006C00E1", 68, 8);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->text, "Olá");
  EXPECT_EQ(part->part, (quorvel::sms::Concatenation{0x42, 3, 1}));
  // 7-bit data behind a header whose last septet is padding.
  EXPECT_EQ(quorvel::cli::read_hex_data("050003420301A06139BD0CAAB701", 68, 0)->text, "Parte um");
  const auto binary = quorvel::cli::read_hex_data("01FF", 4, 4);
  EXPECT_EQ(binary->text, "01FF");
  EXPECT_TRUE(binary->text_in_hex);
  EXPECT_FALSE(quorvel::cli::read_hex_data("0500034203", 68, 0));  // the header cut short
  EXPECT_EQ(quorvel::cli::from_ucs2_hex("D83DDE00"), "😀");
  EXPECT_FALSE(quorvel::cli::from_ucs2_hex("D83D"));
}

// The parts of one sender's message with one reference join at their
// places; what does not belong stays a message of its own.
TEST(ReadBack, PartsJoinAtTheirPlaces) {
  using quorvel::cli::ListedText;
  using quorvel::sms::Concatenation;
  auto listed = [](int index, const char *address, const char *text,
                   std::optional<Concatenation> part, const char *status = "REC READ") {
    quorvel::cli::SmsMessage message;
    message.index = index;
    message.status = status;
    message.address = address;
    message.text = text;
    return ListedText{message, part};
  };
  const auto joined = quorvel::cli::join_parts({
      listed(1, "+551", "tres", Concatenation{9, 3, 3}),
      listed(2, "+551", "um ", Concatenation{9, 3, 1}, "REC UNREAD"),
      listed(3, "+552", "outro", Concatenation{9, 3, 2}),  // another sender
      listed(4, "+551", "so", std::nullopt), listed(5, "+551", "dois ", Concatenation{9, 3, 2}),
      listed(6, "+551", "de novo", Concatenation{9, 3, 2}),  // its place is taken
      listed(7, "+551", "fora", Concatenation{9, 3, 4}),     // no such place
  });
  ASSERT_EQ(joined.size(), 5u);
  EXPECT_EQ(joined[0].message.index, 1);
  EXPECT_EQ(joined[0].message.text, "um dois tres");
  EXPECT_EQ(joined[0].message.status, "REC UNREAD");
  EXPECT_EQ(joined[0].indexes, (std::vector<std::optional<int>>{2, 5, 1}));
  EXPECT_TRUE(joined[0].complete());
  EXPECT_EQ(joined[1].indexes, (std::vector<std::optional<int>>{std::nullopt, 3, std::nullopt}));
  EXPECT_EQ(joined[1].shown_text, "[part 1 of 3 missing]outro[part 3 of 3 missing]");
  EXPECT_FALSE(joined[1].complete());
  EXPECT_EQ(joined[2].indexes, (std::vector<std::optional<int>>{4}));
  EXPECT_EQ(joined[3].message.text, "de novo");
  EXPECT_EQ(joined[4].indexes, (std::vector<std::optional<int>>{7}));
}

}  // namespace
