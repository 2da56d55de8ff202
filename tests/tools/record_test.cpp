// Recording with the tee and replaying the recording as a scenario.
#include "recorder.hpp"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Clock;
using modemsim::Reply;
using modemsim::Simulator;
using modemsim::Tee;

// Read as binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which then fails the caller's search.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The recording's steps as a quick machine records them: a slow one (under
// an emulator, say) answers a few tens of milliseconds later and splits its
// bytes into more steps, so waits under 100 ms are dropped and the raw steps
// around them joined.
std::string unhurried(std::string text) {
  // The match runs from the closing quote of one raw step to the opening quote of the next, so
  // removing it leaves one string: raw "A" | wait 12 | raw "B" becomes raw "AB". A wait of three
  // digits does not match and stays.
  text = std::regex_replace(text, std::regex(R"(" \| wait \d{1,2} \| raw ")"), "");
  // A short wait before the first step has no raw step in front of it, so it needs a pattern of
  // its own.
  return std::regex_replace(text, std::regex(R"(= wait \d{1,2} \| )"), "= ");
}

// The recording without its first three lines (version, source and date,
// how to replay it).
std::string body(const std::string &recording) {
  std::size_t at = 0;
  // Each round moves to the character after the next newline; after three rounds that is the start
  // of the fourth line.
  for (int line = 0; line < 3 && at != std::string::npos; ++line)
    at = recording.find('\n', at) + 1;
  return recording.substr(at);
}

// The recorder is fed by hand with made-up times, so the pauses in the expected text are exact and
// nothing has to sleep.
TEST(Recorder, WritesExchangesWithTheirPausesAndQuotesWhatWouldNotReadBack) {
  char *text = nullptr;
  std::size_t size = 0;
  // The buffer and its size are only dependable once the stream is flushed or closed, so the text
  // is copied after fclose. The buffer belongs to the caller, who frees it.
  std::FILE *out = ::open_memstream(&text, &size);
  const Clock::time_point t0{};
  {
    modemsim::detail::Recorder recorder(out, "/dev/ttyUSB2", t0);
    recorder.opening();
    // Bytes that come before any command belong to no exchange, so they go to the timeline, 50 ms
    // after the start.
    recorder.from_module("\r\nRDY\r\n", t0 + 50ms);
    // The blank before the equals sign gets this command quoted in the recording. AT+CMGS="1"
    // below has its equals sign without blanks and stays bare.
    recorder.from_host("AT+X =1\r\n", t0 + 100ms);
    recorder.from_module("AT+X =1\r\r\n", t0 + 101ms);
    // Echo and answer come 4 ms apart and are written as one raw step, with no wait between them.
    recorder.from_module("\r\nOK\r\n", t0 + 105ms);
    // Written as a wait of 500, the distance from the command at 100 ms, not the 495 ms since the
    // last bytes.
    recorder.from_module("\r\n+CREG: 1\r\n", t0 + 600ms);
    recorder.opening();
    recorder.from_host("AT+CMGS=\"1\"\r", t0 + 700ms);
    // The trailing "> " with its line break becomes a prompt step, and only what stands before it
    // stays raw.
    recorder.from_module("AT+CMGS=\"1\"\r\r\n> ", t0 + 702ms);
    // A message text ends in Ctrl-Z instead of a carriage return, and it counts as a command with
    // an exchange of its own.
    recorder.from_host("Hi\x1a", t0 + 800ms);
    recorder.from_module("Hi\r\n+CMGS: 1\r\n\r\nOK\r\n", t0 + 900ms);
    // The absence lasts from 1000 to 3500 ms and becomes "reboot 2500", after a wait of 100 since
    // the answer at 900. It is added to the exchange that came before it.
    recorder.module_gone(t0 + 1000ms);
    recorder.module_back(t0 + 3500ms);
    // Nothing answers this one, so it is recorded as silent.
    recorder.from_host("AT\r\n", t0 + 4000ms);
    // The message text and the unanswered AT are both counted, the latter before finish() is
    // called.
    EXPECT_EQ(recorder.commands(), 4u);
    recorder.finish();
  }
  std::fclose(out);
  const std::string recording(text, size);
  std::free(text);
  // Only the beginning can be compared, because the rest of the line holds the date.
  EXPECT_TRUE(recording.starts_with("version 2\n# Recorded by modemsim --tee from /dev/ttyUSB2, "))
      << recording;
  EXPECT_EQ(body(recording),
            "[timeline]\n"
            "0 = wait 50 | raw \"\\r\\nRDY\\r\\n\"\n"
            "[replay]\n"
            "# +0.100 s, opening 1\n"
            "\"AT+X =1\" = raw \"AT+X =1\\r\\r\\n\\r\\nOK\\r\\n\" | wait 500 | "
            "raw \"\\r\\n+CREG: 1\\r\\n\"\n"
            "# +0.700 s, opening 2\n"
            "AT+CMGS=\"1\" = raw \"AT+CMGS=\\\"1\\\"\\r\" | prompt\n"
            "# +0.800 s, opening 2\n"
            "\"Hi\\x1A\" = wait 100 | raw \"Hi\\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n\" | wait 100 | "
            "reboot 2500\n"
            "# +4.000 s, opening 2\n"
            "AT = silent\n");
}

// A session of the host's: each command and what it read back.
std::vector<std::string> session(const std::string &link) {
  // Seven answers in all. The first port is closed by its scope before the second opens, so that
  // the recording has two openings to tell apart.
  std::vector<std::string> got;
  {
    HostPort port(link);
    for (const char *command : {"AT", "at+cgmi;+cgmm", "AT+SLOW", "AT+CPIN=9999"}) {
      port.write(std::string(command) + "\r\n");
      got.push_back(port.read_answer());
    }
    port.write("AT+CMGS=\"+5511912345678\"\r\n");
    got.push_back(port.read_answer());
    // Sent only after the answer to AT+CMGS has been read, since the text may follow only the
    // prompt.
    port.write("Ola\x1a");
    got.push_back(port.read_answer());
  }
  HostPort port(link);  // a second opening
  port.write("AT+GSN\r\n");
  got.push_back(port.read_answer());
  return got;
}

TEST(Tee, RecordsASessionThatReplaysTheSame) {
  TempDir dir;
  const std::string recording = dir.path("session.scn");
  std::vector<std::string> live;
  {
    // The inner scope ends both tee and module before the recording is read. The tee is declared
    // second, so it goes first, while its module is still there.
    Simulator module(dir.path("module"));
    module.on("AT+SLOW", Reply().line("first").pause(300ms).line("second").ok());
    Tee tee(module.link(), dir.path("ttyAT"), recording);
    live = session(tee.link());
    // The same count on both sides shows that the tee neither dropped nor repeated a command.
    EXPECT_EQ(tee.commands(), 7u);
    EXPECT_EQ(module.commands().size(), 7u);
  }
  ASSERT_EQ(live.size(), 7u);
  EXPECT_EQ(live[2], "AT+SLOW\n\n\n\nfirst\n\n\n\nsecond\n\n\n\nOK\n\n");
  EXPECT_EQ(live[3], "AT+CPIN=9999\n\n\n\n+CME ERROR: 3\n\n");
  EXPECT_EQ(live[6], "AT+GSN\n\n\n\n867698041234567\n\n\n\nOK\n\n");

  const std::string text = unhurried(contents(recording));
  EXPECT_NE(text.find("\n[replay]\n"), std::string::npos) << text;
  EXPECT_NE(text.find(", opening 2\nAT+GSN = raw \"AT+GSN\\r\\n"), std::string::npos) << text;
  // Only the first digit of the pause is matched, so 300 and, say, 312 both pass on a slower
  // machine.
  EXPECT_NE(text.find("\nAT+SLOW = raw \"AT+SLOW\\r\\n\\r\\nfirst\\r\\n\" | wait 3"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| prompt\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"Ola\\x1A\" = raw \"Ola\\r\\n+CMGS: 1"), std::string::npos) << text;

  // Replayed by a module that would answer otherwise.
  Simulator replay(dir.path("replay"));
  // An answer made up from this model instead of the recording would differ from the live session
  // and fail the comparison.
  replay.model([](modemsim::Model &m) {
    m.imei = "000000000000000";
    m.manufacturer = "Other";
  });
  std::string error;
  ASSERT_TRUE(replay.load_scenario(recording, error)) << error;
  const auto start = Clock::now();
  EXPECT_EQ(session(replay.link()), live);
  EXPECT_GE(Clock::now() - start, 300ms);  // the slow reply is slow again
}

// A client's session of twenty-two command lines, written as a plain client
// writes them (CR alone) and read as it reads them, one answer at a time.
const std::vector<std::string> kClientSession = {
    "ATE1\r",      "ATI\r",       "AT+CGMI\r",         "AT+CGMM\r",
    "AT+CGSN\r",   "AT+CIMI\r",   "AT+CPIN?\r",        "AT+CSQ\r",
    "AT+CREG?\r",  "AT+COPS?\r",  "AT+CMEE=2\r",       "AT+CPIN=0000\r",
    "AT+CMGF=1\r", "AT+CSDH=1\r", "AT+CMGL=\"ALL\"\r", "AT+CMGS=\"+5511912345678\"\r",
    "Oi\x1a",      "AT+CMGF=0\r", "AT+CMGR=1\r",       "AT+CLCC\r",
    "AT+CNUM\r",   "AT&V\r"};

std::vector<std::string> client_session(const std::string &link) {
  HostPort port(link);
  std::vector<std::string> got;
  for (const std::string &line : kClientSession) {
    // Each line carries its own ending, a carriage return or Ctrl-Z, so nothing is added here.
    port.write(line);
    got.push_back(port.read_answer());
  }
  return got;
}

TEST(Tee, WritesEachExchangeAsItCompletesAndReplaysStrictlyTheSame) {
  TempDir dir;
  const std::string recording = dir.path("client.scn");
  std::vector<std::string> live;
  {
    Simulator module(dir.path("module"));
    Tee tee(module.link(), dir.path("ttyAT"), recording);
    live = client_session(tee.link());
    // The client can have its last answer before the tee has written that exchange, so the file is
    // read only after the count is reached.
    ASSERT_TRUE(tee.wait_for_commands(kClientSession.size(), kPatience));
    // Written while the tee still runs, the last exchange too.
    const std::string so_far = contents(recording);
    EXPECT_NE(so_far.find("\nAT&V = raw \"AT&V\\r"), std::string::npos) << so_far;
    EXPECT_NE(so_far.find("\nAT+CMGS=\"+5511912345678\" = raw"), std::string::npos) << so_far;
  }
  ASSERT_EQ(live.size(), kClientSession.size());
  // AT+CMEE=2 just before it turns the error code into words. There are three newlines and not
  // four, because the echoed command ended in a carriage return alone.
  EXPECT_EQ(live[11], "AT+CPIN=0000\n\n\n+CME ERROR: operation not allowed\n\n");

  // Replayed strictly by a module that would answer otherwise.
  Simulator replay(dir.path("replay"));
  replay.model([](modemsim::Model &m) { m.imei = "000000000000000"; });
  replay.set_strict(true);
  std::string error;
  ASSERT_TRUE(replay.load_scenario(recording, error)) << error;
  EXPECT_EQ(client_session(replay.link()), live);
  // An equal session is not enough: an empty list also shows that no command went without a
  // recorded answer.
  EXPECT_TRUE(replay.unrecorded().empty());

  // A command the recording does not have gets ERROR, and is told.
  HostPort port(replay.link());
  port.write("AT+CGMR\r");
  EXPECT_EQ(port.read_answer(), "AT+CGMR\n\n\nERROR\n\n");
  EXPECT_EQ(replay.unrecorded(), (std::vector<std::string>{"AT+CGMR"}));
}

TEST(SimulatorProgram, StrictReplayTellsOfWhatItWasNotGiven) {
  TempDir dir;
  const std::string link = dir.path("ttyAT");
  const std::string scenario =
      dir.write("r.scn", "version 2\n[replay]\nAT = raw \"\\r\\nOK\\r\\n\"\n");
  Child child =
      spawn_program({"--link", link, "--scenario", scenario, "--strict", "--control", "-"});
  // Takes the announcement off the stream, so that the next line read there is the unrecorded
  // command.
  read_stream(child.out, "\n");
  {
    HostPort port(link);
    port.write("AT\r");
    // The recorded answer has no echo in it, and a replay sends just what was recorded. The ERROR
    // below is the simulator's own and does carry the echo.
    EXPECT_EQ(port.read_answer(), "\n\nOK\n\n");
    port.write("AT+GSN\r");
    EXPECT_EQ(port.read_answer(), "AT+GSN\n\n\nERROR\n\n");
  }
  EXPECT_EQ(read_stream(child.out, "\n"), "unrecorded: AT+GSN\n");
  EXPECT_EQ(read_stream(child.err, "\n"),
            "modemsim: not in the recording, answered ERROR: AT+GSN\n");
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child), 0);
}

TEST(Tee, FollowsTheModuleThroughARebootAndRecordsIt) {
  TempDir dir;
  const std::string recording = dir.path("reboot.scn");
  {
    Simulator module(dir.path("module"));
    // The module leaves 400 ms long, after its OK has gone out.
    module.on("AT+CFUN=1,1", Reply().ok().reboot(400ms));
    Tee tee(module.link(), dir.path("ttyAT"), recording);
    {
      HostPort port(tee.link());
      port.write("AT+CFUN=1,1\r\n");
      EXPECT_EQ(port.read_answer(), "AT+CFUN=1,1\n\n\n\nOK\n\n");
    }
    ASSERT_TRUE(reboots(tee.link()));
    HostPort port(tee.link());
    port.write("AT\r\n");
    EXPECT_EQ(port.read_answer(), "AT\n\n\n\nOK\n\n");
  }
  const std::string text = unhurried(contents(recording));
  // The search for the reboot starts at this answer, so that the number found belongs to this
  // command.
  const auto reboot = text.find("\"AT+CFUN=1,1\\r\\n\\r\\nOK\\r\\n\" | ");
  ASSERT_NE(reboot, std::string::npos) << text;
  ASSERT_NE(text.find("reboot ", reboot), std::string::npos) << text;
  // 7 is the length of "reboot ", and stoi stops at the first character after the digits.
  const int away = std::stoi(text.substr(text.find("reboot ", reboot) + 7));
  // Leaves 50 ms of the module's 400 for the tee to notice that it went.
  EXPECT_GE(away, 350);

  Simulator replay(dir.path("replay"));
  std::string error;
  ASSERT_TRUE(replay.load_scenario(recording, error)) << error;
  {
    HostPort port(replay.link());
    port.write("AT+CFUN=1,1\r\n");
    EXPECT_EQ(port.read_answer(), "AT+CFUN=1,1\n\n\n\nOK\n\n");
  }
  EXPECT_TRUE(reboots(replay.link()));
}

TEST(Tee, RefusesADeviceItCannotOpen) {
  TempDir dir;
  // A failed construction must leave nothing behind, neither a link that nobody serves nor an
  // empty recording.
  EXPECT_THROW(Tee(dir.path("no-module"), dir.path("ttyAT"), dir.path("r.scn")),
               std::runtime_error);
  EXPECT_FALSE(exists(dir.path("ttyAT")));
  EXPECT_FALSE(exists(dir.path("r.scn")));
}

TEST(SimulatorProgram, RecordsAsATee) {
  TempDir dir;
  Simulator module(dir.path("module"));
  const std::string link = dir.path("ttyAT");
  const std::string recording = dir.path("r.scn");
  Child child = spawn_program({"--tee", module.link(), "--link", link, "--record", recording});
  EXPECT_EQ(read_stream(child.out, "\n"),
            "modemsim: recording " + module.link() + " at " + link + " into " + recording + "\n");
  {
    HostPort port(link);
    port.write("AT+CGMR\r\n");
    EXPECT_EQ(port.read_answer(), "AT+CGMR\n\n\n\nQVSIM01A01\n\n\n\nOK\n\n");
  }
  ::kill(child.pid, SIGTERM);
  // The program has to be gone before the recording is read, so that the file is complete.
  EXPECT_EQ(wait_exit(child), 0);
  const std::string text = unhurried(contents(recording));
  EXPECT_NE(text.find("\nAT+CGMR = raw \"AT+CGMR\\r\\n\\r\\nQVSIM01A01"), std::string::npos)
      << text;
  EXPECT_FALSE(exists(link));
}

}  // namespace
