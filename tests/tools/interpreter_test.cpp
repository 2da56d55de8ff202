// The simulator's V.250 command interpreter and line editor, as the host
// sees them on the port.
#include "interpreter.hpp"
#include "line_editor.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Clock;
using modemsim::Model;
using modemsim::Reply;

// ------------------------------------------------------------- splitting --

struct SplitCase {
  const char *name;
  const char *line;
  // A refused line is std::nullopt, while an accepted line with nothing to run is an empty vector:
  // "+CSQ" gives the first, "AT" the second.
  std::optional<std::vector<std::string>> commands;
};
// GoogleTest finds this by argument-dependent lookup and shows the case name in its messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const SplitCase &c, std::ostream *out) {
  *out << c.name;
}

class CommandLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLines, SplitIntoCanonicalCommands) {
  EXPECT_EQ(modemsim::detail::split_commands(GetParam().line), GetParam().commands);
}

using Commands = std::vector<std::string>;
// Each command comes out with a prefix of its own. In "ATE0V1q0 &c1&D2" the basic commands need no
// separator, the blank goes and letters are raised, which leaves ATE0, ATV1, ATQ0, AT&C1 and
// AT&D2. Quoted text keeps its blanks, its case and a semicolon inside it. A semicolon at the end
// adds no command, but after ATD it belongs to the dial string, so the +CSQ behind it is not split
// off.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, CommandLines,
    ::testing::Values(
        SplitCase{"bare_prefix", "AT", Commands{}},
        SplitCase{"one_extended", "AT+CSQ", Commands{"AT+CSQ"}},
        SplitCase{"lowercase_names_arguments_kept", "at+cops=1,0,\"Zav tel\"",
                  Commands{"AT+COPS=1,0,\"Zav tel\""}},
        SplitCase{"joined_by_semicolons", "AT+CMEE=2;+CPIN?;", Commands{"AT+CMEE=2", "AT+CPIN?"}},
        SplitCase{"semicolon_inside_a_string", "AT+CMGS=\"a;b\";+CSQ",
                  Commands{"AT+CMGS=\"a;b\"", "AT+CSQ"}},
        SplitCase{"blanks_outside_strings_dropped", " AT +CPIN = \"12 34\" ",
                  Commands{"AT+CPIN=\"12 34\""}},
        SplitCase{"basic_commands_in_a_row", "ATE0V1q0 &c1&D2",
                  Commands{"ATE0", "ATV1", "ATQ0", "AT&C1", "AT&D2"}},
        SplitCase{"basic_then_extended", "ATE0+CMEE=1", Commands{"ATE0", "AT+CMEE=1"}},
        SplitCase{"s_parameters", "ATS0=2S3?", Commands{"ATS0=2", "ATS3?"}},
        SplitCase{"dial_takes_the_rest", "ATD+5511912345678;+CSQ",
                  Commands{"ATD+5511912345678;+CSQ"}},
        SplitCase{"manufacturer_prefix", "AT$QCPWD;^SYSINFO", Commands{"AT$QCPWD", "AT^SYSINFO"}},
        SplitCase{"test_command", "AT+CPIN=?", Commands{"AT+CPIN=?"}},
        SplitCase{"no_prefix", "+CSQ", std::nullopt},
        SplitCase{"prefix_alone_is_not_enough", "A", std::nullopt},
        SplitCase{"open_string", "AT+CPIN=\"1234", std::nullopt},
        SplitCase{"extended_without_name", "AT+", std::nullopt},
        SplitCase{"s_parameter_without_operation", "ATS3", std::nullopt},
        SplitCase{"stray_character", "AT+CSQ;!", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ execution --

struct LineCase {
  const char *name;
  std::function<void(Model &)> setup;
  // They run in order against one simulator, so a setting such as ATV0 still holds for the
  // exchanges after it.
  std::vector<Exchange> exchanges;
};
void PrintTo(const LineCase &c, std::ostream *out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time beside the one from SimulatorTest.
class Lines : public SimulatorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, AnswerAsTheModule) {
  const LineCase &c = GetParam();
  if (c.setup) sim_.model(c.setup);
  // The expected replies start without echo; AT&F in the profiles case turns it on again.
  sim_.set_echo(false);
  HostPort port(sim_.link());
  for (const Exchange &e : c.exchanges) {
    port.write(std::string(e.command) + "\r\n");
    // Numeric result codes end in a CR alone: read up to it.
    const std::string expected = host_view(e.reply);
    // read_until stops right behind the expected text, and the comparison is exact, so stray bytes
    // ahead of it fail here while surplus ones are left for the next read.
    EXPECT_EQ(port.read_until(expected, 1s), expected) << e.command;
  }
  EXPECT_EQ(port.read_for(30ms), "");
}

// ATV0 and ATQ1 already shape their own answer: the first gives 0 and a CR, the second nothing. In
// the profiles case AT&W stores numeric results with echo off. AT&F brings back worded results and
// echo, so ATZ is still echoed, but its result is numeric because the stored profile is in force
// by then. Echo is off once more for AT&F0&C1&D2, which turns it on for ATZ1. An error drops the
// rest of its line, and an empty value in AT+CMEE= sets 0.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, Lines,
    ::testing::Values(LineCase{"one_result_code_for_the_line",
                               nullptr,
                               {{"AT+CGMI;+CGMM", "\r\nQuorvel Sim\r\n\r\nQV-LTE1\r\n\r\nOK\r\n"},
                                {"at+cgmr", "\r\nQVSIM01A01\r\n\r\nOK\r\n"},
                                {"AT", kOk},
                                {"AT;", kOk}}},
                      LineCase{"an_error_ends_the_line",
                               nullptr,
                               {{"AT+CGMI;+NOPE;+CGMM", "\r\nQuorvel Sim\r\n\r\nERROR\r\n"},
                                {"AT+CPIN?;+CLCK=\"XX\",2;+CGMI",
                                 "\r\n+CPIN: READY\r\n\r\n+CME ERROR: 3\r\n"}}},
                      LineCase{"lines_without_the_prefix",
                               nullptr,
                               {{"CGMI", "\r\nERROR\r\n"}, {"AT+CPIN=\"12", "\r\nERROR\r\n"}}},
                      LineCase{"numeric_result_codes",
                               nullptr,
                               {{"ATV0", "0\r"},
                                {"AT+CGMI", "Quorvel Sim\r\n0\r"},
                                {"AT+NOPE", "4\r"},
                                {"AT+CPIN=1234", "+CME ERROR: 3\r"},
                                {"ATV1", kOk}}},
                      LineCase{"quiet_sends_no_result_codes",
                               nullptr,
                               {{"ATQ1", ""}, {"AT+CGMI", "\r\nQuorvel Sim\r\n"}, {"ATQ0", kOk}}},
                      LineCase{"cmee_selects_the_error_format",
                               no_sim,
                               {{"AT+CIMI", "\r\n+CME ERROR: 10\r\n"},
                                {"AT+CMEE=0", kOk},
                                {"AT+CIMI", "\r\nERROR\r\n"},
                                {"AT+CMEE=2", kOk},
                                {"AT+CIMI", "\r\n+CME ERROR: SIM not inserted\r\n"},
                                {"AT+CMEE?", "\r\n+CMEE: 2\r\n\r\nOK\r\n"},
                                {"AT+CMEE=3", "\r\nERROR\r\n"},
                                {"AT+CMEE=", kOk},
                                {"AT+CMEE?", "\r\n+CMEE: 0\r\n\r\nOK\r\n"}}},
                      LineCase{"test_commands",
                               nullptr,
                               {{"AT+CMEE=?", "\r\n+CMEE: (0-2)\r\n\r\nOK\r\n"},
                                {"AT+CPIN=?", kOk},
                                {"AT+GSN=?", kOk},
                                {"AT+QENG=?", kOk},
                                {"AT+NOPE=?", "\r\nERROR\r\n"}}},
                      LineCase{"profiles",
                               nullptr,
                               {{"ATV0", "0\r"},
                                {"AT&W", "0\r"},
                                {"AT&F", kOk},  // factory settings: echo on
                                {"ATZ", "ATZ\r\n0\r"},
                                {"AT&F0&C1&D2", kOk},
                                {"ATZ1", "ATZ1\r\n\r\nERROR\r\n"}}},
                      LineCase{"s_parameters",
                               nullptr,
                               {{"ATS3?", "\r\n013\r\n\r\nOK\r\n"},
                                {"ATS0=2;S0?", "\r\n002\r\n\r\nOK\r\n"},
                                {"ATS13?", "\r\nERROR\r\n"},
                                {"ATS0=256", "\r\nERROR\r\n"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, OverridesAnswerWholeLinesAndSingleCommands) {
  sim_.set_echo(false);
  sim_.on("AT+CSQ", Reply().line("+CSQ: 20,99").ok());
  // Splitting would make AT+WEIRDLINE of this, without the blank and in capitals, so the entry
  // stands for the line exactly as the host types it.
  sim_.on("at+weird line", Reply().line("as sent").ok());
  HostPort port(sim_.link());
  // The lower-case +csq is run as AT+CSQ. Two commands share one OK, and each CR LF reads as two
  // LFs on the host's side.
  EXPECT_EQ(ask(port, "AT+CGMI;+csq"), "\n\nQuorvel Sim\n\n\n\n+CSQ: 20,99\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "at+weird line"), "\n\nas sent\n\n\n\nOK\n\n");
}

TEST_F(SimulatorTest, LaterLinesOfAnAnswerFollowTheLinesResult) {
  sim_.set_echo(false);
  sim_.on("AT+X", Reply().ok().pause(50ms).line("+CREG: 1"));
  HostPort port(sim_.link());
  // What stands behind ok() in the first command's answer is held back: +CGMI still runs, the line
  // gets its one OK, and +CREG follows after the pause.
  EXPECT_EQ(ask(port, "AT+X;+CGMI"), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
  EXPECT_EQ(port.read_until("1\n\n"), "\n\n+CREG: 1\n\n");
}

// --------------------------------------------------------------- editing --

TEST_F(SimulatorTest, BackspaceAndDeleteEditTheLine) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  // The first backspace has nothing to erase and does no harm; the second takes the X, which
  // leaves AT+CGMI.
  port.write("\bAT+CGMX\bI\r\n");
  EXPECT_EQ(port.read_answer(), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
  port.write("AT+CG\x01MR!\x7f\r\n");  // a control character is dropped
  EXPECT_EQ(port.read_answer(), "\n\nQVSIM01A01\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.commands(), (std::vector<std::string>{"AT+CGMI", "AT+CGMR"}));
}

TEST_F(SimulatorTest, RepeatsTheLastLineAtASlash) {
  HostPort port(sim_.link());
  // Runs at the slash, with no CR to end it.
  port.write("A/");
  EXPECT_EQ(port.read_answer(), "A/\n\nERROR\n\n");  // nothing to repeat yet
  EXPECT_EQ(ask(port, "AT+CGMI"), "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
  port.write("a/");
  EXPECT_EQ(port.read_answer(), "a/\n\nQuorvel Sim\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.commands(), (std::vector<std::string>{"A/", "AT+CGMI", "a/"}));
}

TEST_F(SimulatorTest, TooLongALineIsAnErrorAndTheNextLineIsRead) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  const std::string line = "AT+X=" + std::string(modemsim::detail::kLineLimit, '1');
  port.write(line + "\r\n");
  EXPECT_EQ(port.read_answer(), "\n\nERROR\n\n");
  EXPECT_EQ(ask(port, "AT"), "\n\nOK\n\n");
  const auto commands = sim_.commands();
  ASSERT_EQ(commands.size(), 2u);
  // The five characters of AT+X= put the line five over the limit; the record keeps what fitted
  // and loses the last five.
  EXPECT_EQ(commands[0], line.substr(0, modemsim::detail::kLineLimit));
}

TEST_F(SimulatorTest, EchoesTheLineFeedOnlyWhenTheHostSentOne) {
  HostPort port(sim_.link());
  port.write("AT\r");
  // One LF for the echoed CR and two for the CR LF ahead of OK make three; a host that sends CR LF
  // sees four.
  EXPECT_EQ(port.read_answer(), "AT\n\n\nOK\n\n");
  port.write("AT\r\n");
  EXPECT_EQ(port.read_answer(), "AT\n\n\n\nOK\n\n");
}

TEST_F(SimulatorTest, EchoesEachByteAsItArrives) {
  sim_.set_echo_per_character(true);
  sim_.on("AT+QUIET", Reply::silence());
  HostPort port(sim_.link());
  port.write("AT+CGMX");
  EXPECT_EQ(port.read_until("X"), "AT+CGMX");
  port.write("\b");
  // Rubs out a character on a terminal: step back, write a blank over it, step back again.
  EXPECT_EQ(port.read_until("\b \b"), "\b \b");
  port.write("I\r\n");
  EXPECT_EQ(port.read_answer(), "I\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
  port.write("AT+QUIET\r\n");  // the typing was echoed before the answer was known
  EXPECT_EQ(port.read_for(100ms), "AT+QUIET");
}

TEST_F(SimulatorTest, TheLineEndsWhereS3Says) {
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "ATS3=64"), "\n\nOK\n\n");
  port.write("AT+CGMI@");
  EXPECT_EQ(port.read_answer(), "\n\nQuorvel Sim\n\n\n\nOK\n\n");
  // Still ended by @, which has the code 64, since the new value counts only after this line; 13
  // is CR.
  port.write("ATS3=13@");
  EXPECT_EQ(port.read_answer(), "\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT"), "\n\nOK\n\n");
}

}  // namespace
