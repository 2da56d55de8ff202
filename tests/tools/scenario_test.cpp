// Scenario files of version 2, state keys, the control channel, and the
// program's options around them.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Clock;
using modemsim::Model;
using modemsim::Reply;
using modemsim::Simulator;

// ------------------------------------------------------------- version 2 --

TEST_F(SimulatorTest, ScenarioSetsStateQuirksAnswersAndLaterLines) {
  // One file with every section but [replay], so that the test shows how they combine: echo and
  // quirk also shape the answers given under [replies].
  const std::string file =
      dir_.write("field.scn", R"(# A card that waits for its PIN, out of coverage.
version 2

[state]
sim = pin
registered = no
operator_name = "  padded  "
echo = off

[quirks]
urc-before-ok = RING

[replies]
AT+CSQ = +CSQ: 3,99 | OK
"AT+Q|X" = line "a | b" | raw "\r\n+QX: 1\r\n" | OK
AT+CFUN=1,1 = OK | reboot 300

[timeline]
300 = +CMTI: "SM",3
)");
  std::string error;
  ASSERT_TRUE(sim_.load_scenario(file, error)) << error;
  const Model model = sim_.model_snapshot();
  EXPECT_FALSE(model.registered);
  // Quotes keep the blanks at both ends of a value.
  EXPECT_EQ(model.operator_name, "  padded  ");
  EXPECT_EQ(model.pin_state(), "SIM PIN");

  HostPort port(sim_.link());
  // No echo comes first, and the quirk's RING stands between the information line and OK.
  EXPECT_EQ(ask(port, "AT+CPIN?"), "\n\n+CPIN: SIM PIN\n\n\n\nRING\n\n\n\nOK\n\n");
  // Without registration the answer holds the mode alone and no operator.
  EXPECT_EQ(ask(port, "AT+COPS?"), "\n\n+COPS: 0\n\n\n\nRING\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CSQ"), "\n\n+CSQ: 3,99\n\n\n\nRING\n\n\n\nOK\n\n");
  // Quoting lets a bar stand in a command and in a line without starting a new step. The raw step
  // brings its own line breaks, and RING still comes just before OK.
  EXPECT_EQ(ask(port, "AT+Q|X"), "\n\na | b\n\n\n\n+QX: 1\n\n\n\nRING\n\n\n\nOK\n\n");
  // Comes by itself, without a command. The four exchanges above have to be over by then, or it
  // would turn up inside one of their answers.
  EXPECT_EQ(port.read_until("3\n\n"), "\n\n+CMTI: \"SM\",3\n\n");

  port.write("AT+CFUN=1,1\r\n");
  EXPECT_EQ(port.read_answer(), "\n\nRING\n\n\n\nOK\n\n");
  port.close();
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort back(sim_.link());
  // Both the echo setting and the quirk outlive the reboot.
  EXPECT_EQ(ask(back, "AT"), "\n\nRING\n\n\n\nOK\n\n");  // still without echo
}

// The recording holds AT+CPIN? twice with different answers, and AT+GSN stands under both [replay]
// and [replies].
TEST_F(SimulatorTest, ReplayAnswersEachCommandInTurnAndRepliesComeFirst) {
  const std::string file = dir_.write("replay.scn", R"(version 2
[replay]
AT+CPIN? = raw "AT+CPIN?\r\n\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"
AT+CPIN=1234 = raw "AT+CPIN=1234\r\n" | wait 100 | raw "\r\nOK\r\n"
AT+CPIN? = raw "AT+CPIN?\r\n\r\n+CPIN: READY\r\n\r\nOK\r\n"
AT+GSN = raw "AT+GSN\r\n\r\n111\r\n\r\nOK\r\n"
[replies]
AT+GSN = 222 | OK
)");
  std::string error;
  ASSERT_TRUE(sim_.load_scenario(file, error)) << error;
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+CPIN?"), "AT+CPIN?\n\n\n\n+CPIN: SIM PIN\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CPIN=1234"), "AT+CPIN=1234\n\n\n\nOK\n\n");
  EXPECT_EQ(ask(port, "AT+CPIN?"), "AT+CPIN?\n\n\n\n+CPIN: READY\n\n\n\nOK\n\n");
  // A third request finds no further record, so the last one is repeated.
  EXPECT_EQ(ask(port, "AT+CPIN?"), "AT+CPIN?\n\n\n\n+CPIN: READY\n\n\n\nOK\n\n");
  // The recording says 111, but an answer under [replies] wins.
  EXPECT_EQ(ask(port, "AT+GSN"), "AT+GSN\n\n\n\n222\n\n\n\nOK\n\n");
  // Replay is not strict here, so a command that is not in the recording is answered from the
  // model.
  EXPECT_EQ(ask(port, "AT+CGMI"), "AT+CGMI\n\n\n\nQuorvel Sim\n\n\n\nOK\n\n");
}

// A file without a version line is read as version 1, where quotes and the word raw mean nothing.
// The bar splits the text even inside the quotes, which gives the lines raw "a and b".
TEST_F(SimulatorTest, VersionOneKnowsOnlyItsOwnSteps) {
  const std::string file = dir_.write("old.scn", "AT+X = raw \"a|b\" | OK\n");
  std::string error;
  ASSERT_TRUE(sim_.load_scenario(file, error)) << error;
  sim_.set_echo(false);
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT+X"), "\n\nraw \"a\n\n\n\nb\"\n\n\n\nOK\n\n");
}

// One faulty scenario with the exact message it must give.
struct BadFile {
  const char *name;
  const char *content;  // after "version 2" on line 1
  const char *error;
};
// Found by the test library when it prints a parameter; without it a failure would show the bytes
// of the struct.
void PrintTo(const BadFile &c, std::ostream *out) {
  *out << c.name;
}

// The fixture provides the simulator and the directory, and the interface adds GetParam() to it.
class ScenarioV2Errors : public SimulatorTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ScenarioV2Errors, NameTheLineAndChangeNothing) {
  const BadFile &c = GetParam();
  const std::string file = dir_.write(
      "bad.scn", std::string("version 2\n[state]\nregistered = no\n") + c.content + "\n");
  std::string error;
  EXPECT_FALSE(sim_.load_scenario(file, error));
  EXPECT_EQ(error, c.error);
  // The file asked for "no" ahead of the fault, so a value still true means that the file was
  // refused as a whole.
  EXPECT_TRUE(sim_.model_snapshot().registered);
  EXPECT_TRUE(sim_.quirks().urc_before_ok.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScenarioV2Errors,
    ::testing::Values(
        BadFile{"unknown_section", "[answers]", "line 4: unknown section [answers]"},
        BadFile{"unclosed_section", "[state", "line 4: expected '[SECTION]'"},
        BadFile{"unknown_state_key", "colour = red", "line 4: unknown state key 'colour'"},
        BadFile{"bad_state_value", "sim = lost",
                "line 4: sim: expected ready, pin, puk, blocked or absent"},
        BadFile{"state_without_value", "sim", "line 4: expected 'KEY = VALUE'"},
        BadFile{"number_out_of_range", "cmee = 3", "line 4: cmee: expected a number from 0 to 2"},
        BadFile{"unknown_quirk", "[quirks]\nurc-before-ok = RING\nlate-ok",
                "line 6: unknown quirk 'late-ok'"},
        BadFile{"second_version", "version 2", "line 4: 'version' must be the first line"},
        BadFile{"bad_escape", "[replies]\nAT = raw \"\\q\"", "line 5: unknown escape \\q"},
        BadFile{"open_string", "[replies]\nAT = line \"abc", "line 5: unterminated quoted string"},
        BadFile{"quoted_command_without_answer", "[replies]\n\"AT\" OK",
                "line 5: expected '=' after the quoted command"},
        BadFile{"reboot_without_time", "[replies]\nAT = OK | reboot",
                "line 5: 'reboot' needs a number of milliseconds"},
        BadFile{"timeline_without_time", "[timeline]\nsoon = RING",
                "line 5: expected a number of milliseconds before '='"},
        BadFile{"timeline_with_a_prompt", "[timeline]\n10 = prompt",
                "line 5: no echo or prompt in [timeline]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, UnsupportedVersionsAreRefused) {
  std::string error;
  EXPECT_FALSE(sim_.load_scenario(dir_.write("v3.scn", "# new\nversion 3\n"), error));
  EXPECT_EQ(error, "line 2: unsupported version 3 (this simulator reads 1 and 2)");
}

TEST_F(SimulatorTest, StateKeysByName) {
  std::string error;
  EXPECT_TRUE(sim_.set_state("technology", "wcdma", error)) << error;
  EXPECT_TRUE(sim_.set_state("sim", "puk", error)) << error;
  // An empty text is a valid value here and not a missing one.
  EXPECT_TRUE(sim_.set_state("own_number", "", error)) << error;
  // A refused value leaves the earlier one in place: the snapshot below still says wcdma.
  EXPECT_FALSE(sim_.set_state("technology", "5g", error));
  EXPECT_EQ(error, "technology: expected lte, wcdma, gsm or none");
  EXPECT_FALSE(sim_.set_state("nope", "1", error));
  EXPECT_EQ(error, "unknown state key 'nope'");
  // A text that takes one of a few words names them when it refuses one.
  EXPECT_TRUE(sim_.set_state("cell_state", " LIMSRV ", error)) << error;
  EXPECT_FALSE(sim_.set_state("cell_state", "IDLE", error));
  EXPECT_EQ(error, "cell_state: expected SEARCH, LIMSRV, NOCONN or CONNECT");
  EXPECT_FALSE(sim_.set_state("urc_port", "usb", error));
  EXPECT_EQ(error, "urc_port: expected uart1 or usbat");
  const Model model = sim_.model_snapshot();
  EXPECT_EQ(model.technology, modemsim::Technology::wcdma);
  EXPECT_EQ(model.pin_state(), "SIM PUK");
  EXPECT_EQ(model.own_number, "");
  EXPECT_EQ(model.cell_state, "LIMSRV");
  EXPECT_EQ(model.urc_port, "usbat");
}

// --------------------------------------------------------------- control --

TEST_F(SimulatorTest, ControlChangesTheRunningModule) {
  HostPort port(sim_.link());
  sim_.set_echo(false);
  EXPECT_EQ(sim_.control("set registered no"), "ok\n");
  EXPECT_EQ(sim_.control("  show registered "), "registered = no\nok\n");
  EXPECT_EQ(sim_.control("set operator_name \" Zav \""), "ok\n");
  EXPECT_EQ(sim_.control("show operator_name"), "operator_name = \" Zav \"\nok\n");
  EXPECT_EQ(ask(port, "AT+COPS?"), "\n\n+COPS: 0\n\n\n\nOK\n\n");
  EXPECT_EQ(sim_.control("network on"), "ok\n");
  EXPECT_TRUE(sim_.model_snapshot().registered);
  EXPECT_EQ(sim_.control("network off"), "ok\n");
  EXPECT_EQ(sim_.model_snapshot().cell_state, "SEARCH");

  EXPECT_EQ(sim_.control("send +CREG: 0"), "ok\n");
  EXPECT_EQ(port.read_until("0\n\n"), "\n\n+CREG: 0\n\n");
  EXPECT_EQ(sim_.control("raw \"\\r\\nRING\\r\\n\""), "ok\n");
  EXPECT_EQ(port.read_until("RING\n\n"), "\n\nRING\n\n");

  EXPECT_EQ(sim_.control("quirk urc-before-ok = +CUSD: 2"), "ok\n");
  EXPECT_EQ(sim_.control("quirk missing-ok"), "ok\n");
  EXPECT_EQ(sim_.control("quirk"), "missing-ok\nurc-before-ok = \"+CUSD: 2\"\nok\n");
  EXPECT_EQ(ask(port, "AT+NOPE"), "\n\n+CUSD: 2\n\n\n\nERROR\n\n");
  EXPECT_EQ(sim_.control("quirk clear"), "ok\n");
  EXPECT_EQ(sim_.control("quirk"), "ok\n");
  EXPECT_EQ(sim_.control("quirk urc-after-ok = 20 +CREG: 1"), "ok\n");
  EXPECT_EQ(sim_.control("quirk"), "urc-after-ok = 20 +CREG: 1\nok\n");
  EXPECT_EQ(sim_.control("quirk clear"), "ok\n");

  EXPECT_EQ(sim_.control("# a comment"), "");
  EXPECT_EQ(sim_.control(""), "");
  EXPECT_EQ(sim_.control("set colour red"), "error: unknown state key 'colour'\n");
  EXPECT_EQ(sim_.control("set cmee 7"), "error: cmee: expected a number from 0 to 2\n");
  EXPECT_EQ(sim_.control("network sideways"), "error: expected on or off\n");
  EXPECT_EQ(sim_.control("quirk purple"), "error: unknown quirk 'purple'\n");
  EXPECT_EQ(sim_.control("reboot soon"), "error: usage: reboot MILLISECONDS\n");
  EXPECT_EQ(sim_.control("dance"), "error: unknown command 'dance' (try help)\n");
  EXPECT_NE(sim_.control("help").find("network on|off"), std::string::npos);
}

TEST_F(SimulatorTest, ControlRebootsTheModule) {
  {
    HostPort port(sim_.link());
    EXPECT_EQ(sim_.control("reboot 300"), "ok\n");
    // 200 ms lie within the 300 of the reboot, so the open port has to stay silent for all of
    // them.
    EXPECT_EQ(port.read_for(200ms), "");
  }
  ASSERT_TRUE(reboots(sim_.link()));
  HostPort port(sim_.link());
  EXPECT_EQ(ask(port, "AT"), "AT\n\n\n\nOK\n\n");
}

// --------------------------------------------------------------- program --

// Connects to a control socket; "" when that fails.
int connect_control(const std::string &path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // One byte less than the field is copied. The structure starts zeroed, so the path stays
  // terminated even if it is cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const auto deadline = Clock::now() + kPatience;
  // The program may not have its socket ready yet, so connecting is tried again every 10 ms until
  // kPatience is used up; then the result is -1.
  while (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
  return fd;
}

void write_all(int fd, const std::string &text) {
  // Expects the kernel to take the whole text in one write, which holds for these few bytes. A
  // failed ASSERT leaves only this function, so the calling test goes on.
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(SimulatorProgram, TakesControlCommandsOnASocket) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  const std::string socket = dir.path("control");
  Child child = spawn_program({"--link", link, "--control", socket, "--quirk", "no-echo"});
  // Waits for the announcement before the socket and the link are used.
  EXPECT_NE(read_stream(child.out, "\n").find("serving"), std::string::npos);

  const int control = connect_control(socket);
  ASSERT_GE(control, 0);
  // Two commands in one write: they are split at the newline and answered in order, so the first
  // "ok" belongs to set.
  write_all(control, "set imei 490154203237518\nshow imei\n");
  EXPECT_EQ(read_stream(control, "imei = 490154203237518\nok\n"),
            "ok\nimei = 490154203237518\nok\n");
  {
    HostPort port(link);
    port.write("AT+GSN\r\n");
    // The number set over the socket is what the serial side now reports.
    EXPECT_EQ(port.read_answer(), "\n\n490154203237518\n\n\n\nOK\n\n");
  }
  ::close(control);
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child), 0);
  // SIGTERM is an orderly end with status 0, and both the socket and the link are removed.
  EXPECT_FALSE(exists(socket));
  EXPECT_FALSE(exists(link));
}

TEST(SimulatorProgram, TakesControlCommandsOnStandardInput) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  Child child = spawn_program({"--link", link, "--control", "-"});
  read_stream(child.out, "\n");
  // The faulty second command gets its error, and the program keeps running until the signal.
  write_all(child.in, "set registered no\nbogus\n");
  EXPECT_EQ(read_stream(child.out, "(try help)\n"),
            "ok\nerror: unknown command 'bogus' (try help)\n");
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child), 0);
}

TEST(SimulatorProgram, RefusesALinkThatIsServedAndTakesOverOneThatIsStale) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  {
    // Served from within the test's own process, which is why the message below names getpid().
    Simulator serving(link);
    // The link is refused to a second simulator in the same process as well, not just to another
    // program.
    EXPECT_THROW(Simulator second(link), std::runtime_error);
    Child child = spawn_program({"--link", link});
    const std::string err = read_stream(child.err);
    EXPECT_EQ(wait_exit(child), 1);
    EXPECT_EQ(err, "modemsim: " + link + " is already served by another simulator (process " +
                       std::to_string(::getpid()) + ")\n");
  }
  // A simulator killed without a chance to clean up leaves its link and lock
  // file behind.
  Child child = spawn_program({"--link", link});
  // The announcement shows that the link exists; killed any earlier, the program might leave
  // nothing to take over.
  read_stream(child.out, "\n");
  ::kill(child.pid, SIGKILL);
  // The process has to be gone before its link can count as stale.
  wait_exit(child);
  // Without this check the takeover below could pass on a link that had simply vanished.
  ASSERT_TRUE(exists(link));
  Simulator next(link);
  HostPort port(link);
  port.write("AT\r\n");
  EXPECT_EQ(port.read_answer(), "AT\n\n\n\nOK\n\n");
}

TEST(SimulatorProgram, RefusesWhatItCannotUse) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  const std::string not_a_socket = dir.write("plain", "x");
  // Status 2 stands for a command line that is wrong in itself, status 1 for a file or socket that
  // turns out unusable. The tee cases lack --record or add an option that does not go with it.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--link", link, "--scenario", dir.path("")},
       1,
       dir.path("") + ": is a directory, not a scenario file"},
      {{"--link", link, "--scenario", dir.path("none.scn")},
       1,
       "none.scn: cannot be read: No such file or directory"},
      {{"--link", link, "--quirk", "missing-ok=yes"}, 2, "'missing-ok' takes no value"},
      {{"--link", link, "--control", not_a_socket}, 1, "exists and is no socket"},
      {{"--tee", "/dev/null", "--link", link}, 2, "usage: "},
      {{"--tee", "/dev/null", "--link", link, "--record", dir.path("r"), "--verbose"},
       2,
       "usage: "},
  };
  for (const auto &c : cases) {
    Child child = spawn_program(c.args);
    const std::string err = read_stream(child.err);
    EXPECT_EQ(wait_exit(child), c.status) << err;
    // Only a part of the output is compared, since the paths in it change from run to run.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // None of the refused starts may leave the link behind, even where the fault lay in another
  // option.
  EXPECT_FALSE(exists(link));
}

}  // namespace
