// The quirk profiles, as the host sees them on the port, and the module's
// reboots.
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Clock;
using modemsim::Quirks;
using modemsim::Reply;

struct QuirkCase {
  const char *name;
  std::vector<std::string> quirks;  // as --quirk writes them
  const char *command;
  const char *reply;  // as the module sends it, echo included
};
// GoogleTest finds this by the type of its argument and shows the name of a failed case instead of
// its bytes.
void PrintTo(const QuirkCase &c, std::ostream *out) {
  *out << c.name;
}

// Cuts each quirk at its first equals sign only, so a value may have more of them, as a command
// like AT+COPS=? does. A quirk without one gets an empty value. They all go into the same Quirks,
// which lets a name such as split-after be given twice.
Quirks parse_quirks(const std::vector<std::string> &written) {
  Quirks quirks;
  for (const std::string &quirk : written) {
    const auto eq = quirk.find('=');
    const std::string error = modemsim::add_quirk(
        quirks, quirk.substr(0, eq), eq == std::string::npos ? "" : quirk.substr(eq + 1));
    EXPECT_EQ(error, "") << quirk;
  }
  return quirks;
}

class QuirkReplies : public SimulatorTest, public ::testing::WithParamInterface<QuirkCase> {};

TEST_P(QuirkReplies, ShapeWhatTheModuleSends) {
  const QuirkCase &c = GetParam();
  sim_.set_quirks(parse_quirks(c.quirks));
  // Both scripted replies are there in every case, though only the cases that send these commands
  // use them. The second has a comma inside quotes and a line of one field, to show what
  // fields-cut counts and what it leaves alone.
  sim_.on("AT+CMGS=5", Reply().cms_error(500));
  sim_.on("AT+QTEST", Reply().line("+QTEST: \"a,b\",2,3").line("+QTEST: 1").ok());
  HostPort port(sim_.link());
  port.write(std::string(c.command) + "\r\n");
  // The port gives the host a line feed for each carriage return, so "\r\nOK\r\n" is read as
  // "\n\nOK\n\n".
  const std::string expected = host_view(c.reply);
  EXPECT_EQ(port.read_until(expected), expected);
  // The silence matters as much as the reply: without it an OK that missing-ok should have dropped
  // would go unnoticed.
  EXPECT_EQ(port.read_for(60ms), "");
}

// The replies fix where each quirk acts. urc-between-lines puts its line before the first
// information line too, and urc-before-ok also comes before an error. missing-ok drops the OK only
// when information came before it. cme-without-blank covers +CMS ERROR as well. The names have no
// blanks or hyphens because GoogleTest takes them as test names.
INSTANTIATE_TEST_SUITE_P(
    Quirks, QuirkReplies,
    ::testing::Values(
        QuirkCase{"no_echo", {"no-echo"}, "AT", "\r\nOK\r\n"},
        QuirkCase{"missing_ok_after_information",
                  {"missing-ok"},
                  "AT+CGMI;+CGMM",
                  "AT+CGMI;+CGMM\r\n\r\nQuorvel Sim\r\n\r\nQV-LTE1\r\n"},
        QuirkCase{"missing_ok_after_a_raw_text",
                  {"missing-ok"},
                  "ATI",
                  "ATI\r\n\r\nQuorvel Sim\r\nQV-LTE1\r\nRevision: QVSIM01A01\r\n"},
        QuirkCase{"missing_ok_keeps_a_bare_ok", {"missing-ok"}, "AT", "AT\r\n\r\nOK\r\n"},
        QuirkCase{"missing_ok_keeps_errors",
                  {"missing-ok"},
                  "AT+CPIN?;+CPIN=1",
                  "AT+CPIN?;+CPIN=1\r\n\r\n+CPIN: READY\r\n\r\n+CME ERROR: 3\r\n"},
        QuirkCase{"cme_without_blank",
                  {"cme-without-blank"},
                  "AT+CPIN=1",
                  "AT+CPIN=1\r\n\r\n+CME ERROR:3\r\n"},
        QuirkCase{"cms_without_blank",
                  {"cme-without-blank"},
                  "AT+CMGS=5",
                  "AT+CMGS=5\r\n\r\n+CMS ERROR:500\r\n"},
        QuirkCase{"unsolicited_lines_everywhere",
                  {"urc-before-echo=+CREG: 1", "urc-between-lines=RING",
                   "urc-before-ok=+CUSD: 0,\"Saldo R$ 5,00\",15"},
                  "AT+CGMI;+CGMM",
                  "\r\n+CREG: 1\r\nAT+CGMI;+CGMM\r\n\r\nRING\r\n\r\nQuorvel Sim\r\n\r\nRING\r\n"
                  "\r\nQV-LTE1\r\n\r\n+CUSD: 0,\"Saldo R$ 5,00\",15\r\n\r\nOK\r\n"},
        QuirkCase{"unsolicited_before_an_error",
                  {"urc-before-ok=RING"},
                  "AT+NOPE",
                  "AT+NOPE\r\n\r\nRING\r\n\r\nERROR\r\n"},
        QuirkCase{"fields_cut_after_the_first",
                  {"fields-cut=1"},
                  "AT+CSQ",
                  "AT+CSQ\r\n\r\n+CSQ: 20\r\n\r\nOK\r\n"},
        QuirkCase{"fields_cut_counts_no_comma_inside_quotes",
                  {"fields-cut=2"},
                  "AT+QTEST",
                  "AT+QTEST\r\n\r\n+QTEST: \"a,b\",2\r\n\r\n+QTEST: 1\r\n\r\nOK\r\n"},
        QuirkCase{"fields_cut_leaves_lines_without_a_name",
                  {"fields-cut=1"},
                  "AT+CGMI;+CGMM",
                  "AT+CGMI;+CGMM\r\n\r\nQuorvel Sim\r\n\r\nQV-LTE1\r\n\r\nOK\r\n"},
        QuirkCase{"unsolicited_after_the_final_result",
                  {"urc-after-ok=20 +CREG: 1"},
                  "AT",
                  "AT\r\n\r\nOK\r\n\r\n+CREG: 1\r\n"},
        QuirkCase{"unsolicited_before_no_echo",
                  {"no-echo", "urc-before-echo=\"RING\""},
                  "AT",
                  "\r\nRING\r\n\r\nOK\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QuirkNames, RefuseWhatTheyDoNotTake) {
  const struct {
    const char *name;
    const char *value;
    // The whole message add_quirk() returns; an empty one means the quirk was taken.
    const char *error;
  } cases[] = {
      {"missing-ok", "yes", "'missing-ok' takes no value"},
      {"urc-before-ok", "", "'urc-before-ok' needs a text"},
      {"split-after", "\"\\q\"", "'split-after': unknown escape \\q"},
      {"split-every", "0", "'split-every' needs a number from 1"},
      {"split-gap", "-1", "'split-gap' needs a number from 0"},
      {"fields-cut", "0", "'fields-cut' needs a number from 1"},
      {"slow", "soon", "'slow' needs a number of milliseconds"},
      {"reboot", "", "'reboot' needs a number of milliseconds"},
      {"urc-after-ok", "later", "'urc-after-ok' needs a number of milliseconds"},
      {"urc-after-ok", "50", "'urc-after-ok' needs a line after its milliseconds"},
      {"purple", "", "unknown quirk 'purple'"},
  };
  for (const auto &c : cases) {
    // A new one for each case, so that nothing an earlier call left behind can change the answer.
    Quirks quirks;
    EXPECT_EQ(modemsim::add_quirk(quirks, c.name, c.value), c.error) << c.name;
  }
  Quirks quirks;
  // Given no command, reboot falls back to AT+CFUN=1,1. In the next line the blanks around the
  // number and the command are dropped, and the command keeps its own equals sign.
  EXPECT_EQ(modemsim::add_quirk(quirks, "reboot", "1500"), "");
  EXPECT_EQ(modemsim::add_quirk(quirks, "slow", " 120000 AT+COPS=? "), "");
  ASSERT_EQ(quirks.reboots.size(), 1u);
  EXPECT_EQ(quirks.reboots[0].command, "AT+CFUN=1,1");
  EXPECT_EQ(quirks.reboots[0].back_after, 1500ms);
  ASSERT_EQ(quirks.slow.size(), 1u);
  EXPECT_EQ(quirks.slow[0].command, "AT+COPS=?");
}

TEST_F(SimulatorTest, NoEchoIsTheStoredSettingAndAte1StillWorks) {
  sim_.set_quirks(parse_quirks({"no-echo"}));
  HostPort port(sim_.link());
  // ATE1 itself is not echoed, since echo is still off when it arrives; the AT after it is. ATZ is
  // echoed too and then brings back the stored setting, which the quirk has made no echo, so the
  // last AT is not.
  EXPECT_EQ(ask(port, "ATE1"), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "ATZ"), "ATZ\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "\n\nOK\n\n");
}

// Reads the pieces of a reply one by one: each arrives by itself, a gap
// after the one before.
std::vector<std::string> pieces(HostPort &port, std::size_t count) {
  std::vector<std::string> got;
  // The 60 ms have to stay well below the split-gap of the tests (150 ms), or two pieces would be
  // read as one. The inner loop waits until something comes, so count must not exceed the pieces
  // that are due.
  for (std::size_t i = 0; i < count; ++i) {
    std::string piece = port.read_for(60ms);
    while (piece.empty())
      piece = port.read_for(60ms);
    got.push_back(piece);
  }
  return got;
}

TEST_F(SimulatorTest, RepliesArriveCutInsideCrLfAndInsideThePrompt) {
  sim_.set_quirks(parse_quirks({"split-after=\"\\r\"", "split-after=>", "split-gap=150"}));
  HostPort port(sim_.link());
  port.write("AT+CMGS=1\r\n");
  // Echo and prompt are cut separately. The echo breaks after its CR into "AT+CMGS=1\r" and "\n";
  // the prompt "\r\n> " breaks after its CR and after the > into "\r", "\n>" and " ".
  EXPECT_EQ(pieces(port, 5), (std::vector<std::string>{"AT+CMGS=1\n", "\n", "\n", "\n>", " "}));
}

TEST_F(SimulatorTest, RepliesArriveInPiecesOfAFewBytes) {
  sim_.set_quirks(parse_quirks({"split-every=4", "split-gap=150"}));
  // Without the echo only the pieces of the reply are left to count.
  sim_.set_echo(false);
  HostPort port(sim_.link());
  port.write("AT+CGMM\r\n");
  // The count of four starts again with each line: "\r\nQV-LTE1\r\n" is 11 bytes and goes as 4, 4
  // and 3, and the OK does not fill up the piece of three.
  EXPECT_EQ(pieces(port, 5),
            (std::vector<std::string>{"\n\nQV", "-LTE", "1\n\n", "\n\nOK", "\n\n"}));
}

TEST_F(SimulatorTest, SlowCommandsAnswerLateAndTheOthersAtOnce) {
  sim_.set_quirks(parse_quirks({"slow=300 AT+CGMI"}));
  HostPort port(sim_.link());
  const auto sent = Clock::now();  // the delay cannot start before the command
  // In small letters on purpose: the quirk names the command in capitals and has to match all the
  // same.
  port.write("at+cgmi\r\n");
  // The echo is not held back, only the answer: it comes first, then 150 ms of silence, well
  // inside the delay of 300.
  EXPECT_EQ(port.read_until("at+cgmi\n\n"), "at+cgmi\n\n");
  EXPECT_EQ(port.read_for(150ms), "");
  EXPECT_EQ(port.read_answer(), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
  // Only a lower bound, so that a busy machine cannot fail the test.
  EXPECT_GE(Clock::now() - sent, 300ms);
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
}

// ---------------------------------------------------------------- reboot --

TEST_F(SimulatorTest, TheModuleRebootsAfterItsCommandAndComesBackWithItsStoredSettings) {
  // No command is named, so the reboot follows AT+CFUN=1,1, which is given an OK of its own below.
  sim_.set_quirks(parse_quirks({"reboot=400"}));
  sim_.on("AT+CFUN=1,1", Reply().ok());
  {
    // The block closes this port before the next is opened, and the two make the openings counted
    // at the end.
    HostPort port(sim_.link());
    port.write("ATV0\r\n");
    // ATV0 turns result codes into numbers, so OK arrives as 0 and a CR, from its own command on.
    EXPECT_EQ(port.read_until("\n0\n"), "ATV0\n\n0\n");
    port.write("AT+CFUN=1,1\r\n");
    EXPECT_EQ(port.read_until("\n0\n"), "AT+CFUN=1,1\n\n0\n");
    EXPECT_EQ(port.read_for(200ms), "");  // hung up: nothing more, ever
  }
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort port(sim_.link());
  // The answer is OK in words again: ATV0 was never stored, so the reboot has undone it.
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.openings(), 2);
}

TEST_F(SimulatorTest, WhatTheModuleSaysAfterARebootComesOnTheNewPort) {
  // Steps written after reboot() in the same reply outlive it. The pause is longer than the 200 ms
  // the module is away, which gives the host time to open the new port before RDY is sent.
  sim_.on("AT+QPOWD", Reply().ok().reboot(200ms).pause(700ms).line("RDY"));
  {
    HostPort port(sim_.link());
    EXPECT_EQ(ask(port, "AT+QPOWD"), "AT+QPOWD\n\n\n\nOK\n\n");
  }
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort port(sim_.link());
  EXPECT_EQ(port.read_until("RDY\n\n"), "\n\nRDY\n\n");
}

TEST_F(SimulatorTest, ARebootDropsWhatWasStillToBeSent) {
  sim_.on("AT+LATE", Reply().ok().pause(300ms).line("lost"));
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+LATE"), "AT+LATE\n\n\n\nOK\n\n");
  // Called from outside the reply, while its line still waits out the 300 ms, the reboot discards
  // that line, unlike the steps a reply has after its own reboot().
  sim_.reboot(200ms);
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort again(sim_.link());
  // 400 ms reach past the moment the line was due, so the silence shows that it was dropped and
  // not just late.
  EXPECT_EQ(again.read_for(400ms), "");
}

}  // namespace
