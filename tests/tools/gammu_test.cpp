// Sessions of Debian's gammu and gammu-smsd against the simulator, as an
// SMS gateway runs them: a long message delivered in three parts is one
// message to gammu and reaches gammu-smsd's inbox whole; a message sent
// with a status report requested gets its report; messages saved in PDU
// mode read back byte for byte. Each test has its own link, configuration
// file and spool directories in a temporary directory; a test skips when
// the client is not installed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.hpp"

namespace {

using namespace modemsim::testing;
using modemsim::Model;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// A gammu run that does not end by then has hung: it is killed and fails.
constexpr milliseconds kClientLimit = 20s;

// The program on PATH, or nothing.
std::string on_path(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::stringstream directories(path ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const fs::path candidate = fs::path(directory) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct Finished {
  int status = -1;     // the exit status; -1 when it was killed
  std::string output;  // standard output and standard error
};

// Starts a program with its standard output and error on one pipe.
pid_t start(const std::vector<std::string> &args, int &out) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (std::string &a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (rc != 0) {
    ::close(pipe_ends[0]);
    return -1;
  }
  out = pipe_ends[0];
  return pid;
}

// Waits for a started program, reading its output, `limit` at most.
Finished finish(pid_t pid, int out, milliseconds limit) {
  const auto deadline = modemsim::Clock::now() + limit;
  Finished run;
  run.output = read_stream(out, {}, limit);
  ::close(out);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && modemsim::Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running after " << limit.count() << " ms, killed:\n" << run.output;
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

std::string file_text(const fs::path &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? " palavra" : "palavra") + std::to_string(i);
  return text;
}

const std::string kThreeParts = words(40);  // 439 characters of the default alphabet

class GammuSession : public SimulatorTest {
 protected:
  void SetUp() override {
    gammu_ = on_path("gammu");
    if (gammu_.empty()) GTEST_SKIP() << "gammu is not installed (scripts/setup.sh installs it)";
    // No lock files under /var/lock: the link is the test's own.
    config_ = dir_.write(
        "gammurc", "[gammu]\ndevice = " + sim_.link() + "\nconnection = at\nuse_locking = no\n");
    set("message", "none");
  }

  void set(const std::string &key, const std::string &value) {
    std::string error;
    ASSERT_TRUE(sim_.set_state(key, value, error)) << key << ": " << error;
  }

  Finished gammu(std::vector<std::string> args) {
    args.insert(args.begin(), {gammu_, "-c", config_});
    int out = -1;
    const pid_t pid = start(args, out);
    if (pid < 0) {
      ADD_FAILURE() << "cannot start " << gammu_;
      return {};
    }
    return finish(pid, out, kClientLimit);
  }

  std::string gammu_;
  std::string config_;
};

// gammu's geteachsms links the parts (its getallsms lists each by itself).
TEST_F(GammuSession, AThreePartMessageIsOneMessage) {
  EXPECT_EQ(sim_.control("deliver order=2,3,1 +5521988887777 \"" + kThreeParts + "\""), "ok\n");
  const Finished each = gammu({"geteachsms"});
  EXPECT_EQ(each.status, 0) << each.output;
  EXPECT_NE(each.output.find("3 SMS parts in 1 SMS sequences"), std::string::npos) << each.output;
  EXPECT_NE(each.output.find("Concatenated (linked) message, ID (8 bit) 1, 3 parts"),
            std::string::npos)
      << each.output;
  EXPECT_NE(each.output.find("\n" + kThreeParts + "\n"), std::string::npos) << each.output;
  const Finished all = gammu({"getallsms"});
  EXPECT_NE(all.output.find("part 3 of 3"), std::string::npos) << all.output;
}

// What gammu saves is what it reads: the header, the service centre and
// the validity period as it wrote them, so that the parts stay one.
TEST_F(GammuSession, MessagesSavedInPduModeReadBackByteForByte) {
  const Finished saved = gammu({"savesms", "TEXT", "-len", "200", "-text", std::string(200, 'b')});
  EXPECT_EQ(saved.status, 0) << saved.output;
  std::vector<std::string> written;
  for (const modemsim::Record &record : sim_.records()) {
    if (record.command.ends_with('\x1a'))
      written.push_back(record.command.substr(0, record.command.size() - 1));
  }
  const Model model = sim_.model_snapshot();
  ASSERT_EQ(written.size(), 2u);
  ASSERT_EQ(model.messages.size(), 2u);
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::transform(written[i].begin(), written[i].end(), written[i].begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(model.messages[i].pdu, written[i]);
  }
  const Finished each = gammu({"geteachsms"});
  EXPECT_NE(each.output.find("2 SMS parts in 1 SMS sequences"), std::string::npos) << each.output;
  EXPECT_NE(each.output.find("\n" + std::string(200, 'b') + "\n"), std::string::npos)
      << each.output;
}

TEST_F(GammuSession, AMessageSentWithAReportRequestedGetsItsReport) {
  set("status_report_delay_ms", "100");
  const Finished sent =
      gammu({"sendsms", "TEXT", "+5511912345678", "-report", "-text", "Chego as 10"});
  EXPECT_EQ(sent.status, 0) << sent.output;
  EXPECT_NE(sent.output.find("message reference=1"), std::string::npos) << sent.output;
  ASSERT_EQ(sim_.model_snapshot().sent.size(), 1u);
  EXPECT_TRUE(sim_.model_snapshot().sent[0].report_requested);
  // The report is in the store once the network has sent it.
  const auto deadline = modemsim::Clock::now() + kPatience;
  while (sim_.model_snapshot().messages.empty() && modemsim::Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const Finished all = gammu({"getallsms"});
  EXPECT_NE(all.output.find("SMS status report"), std::string::npos) << all.output;
  EXPECT_NE(all.output.find("Remote number        : \"+5511912345678\""), std::string::npos)
      << all.output;
  EXPECT_NE(all.output.find("Reference number     : 1"), std::string::npos) << all.output;
  EXPECT_NE(all.output.find("Delivery status      : Delivered"), std::string::npos) << all.output;
}

// ---------------------------------------------------------- gammu-smsd --

class SmsdSession : public GammuSession {
 protected:
  void SetUp() override {
    GammuSession::SetUp();
    if (IsSkipped()) return;
    smsd_ = on_path("gammu-smsd");
    if (smsd_.empty()) GTEST_SKIP() << "gammu-smsd is not installed (scripts/setup.sh installs it)";
    for (const char *spool : {"inbox", "outbox", "sent", "error"})
      fs::create_directories(dir_.path(spool));
    // Polled every second; no checks of the battery or signal.
    config_ = dir_.write(
        "smsdrc",
        file_text(config_) + "[smsd]\nservice = files\ninboxpath = " + dir_.path("inbox") +
            "/\noutboxpath = " + dir_.path("outbox") + "/\nsentsmspath = " + dir_.path("sent") +
            "/\nerrorsmspath = " + dir_.path("error") + "/\nlogfile = " + dir_.path("smsd.log") +
            "\ndebuglevel = 1\nCommTimeout = 1\nLoopSleep = 1\nReceiveFrequency = 1\n"
            "StatusFrequency = 0\nCheckBattery = 0\nCheckSignal = 0\n"
            "DeliveryReport = log\n");
  }

  // Runs gammu-smsd until `done` holds (checked every 100 ms), at most
  // kClientLimit; it is then stopped and its log returned. Its own
  // --suicide ends it should this test die first.
  std::string smsd_until(const std::function<bool()> &done) {
    int out = -1;
    const pid_t pid = start({smsd_, "-c", config_, "-X", "40"}, out);
    if (pid < 0) {
      ADD_FAILURE() << "cannot start " << smsd_;
      return {};
    }
    const auto deadline = modemsim::Clock::now() + kClientLimit;
    while (!done() && modemsim::Clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(done()) << file_text(dir_.path("smsd.log"));
    ::kill(pid, SIGTERM);
    finish(pid, out, 10s);
    return file_text(dir_.path("smsd.log"));
  }

  std::vector<fs::path> inbox() {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir_.path("inbox")))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string smsd_;
};

TEST_F(SmsdSession, EveryPartOfALongMessageReachesTheInbox) {
  EXPECT_EQ(sim_.control("deliver reference=16 +5521988887777 \"" + kThreeParts + "\""), "ok\n");
  smsd_until([&] { return inbox().size() == 3; });
  const std::vector<fs::path> files = inbox();
  ASSERT_EQ(files.size(), 3u);
  std::string joined;
  for (const fs::path &file : files) {
    EXPECT_NE(file.filename().string().find("_+5521988887777_"), std::string::npos) << file;
    joined += file_text(file);
  }
  EXPECT_EQ(joined, kThreeParts);
}

TEST_F(SmsdSession, AMessageSentFromTheOutboxGetsItsReport) {
  set("status_report_delay_ms", "100");
  std::ofstream(dir_.path("outbox") + "/OUT+5511912345678.txt") << "Chego as 10";
  const std::string log = smsd_until([&] {
    return file_text(dir_.path("smsd.log")).find("Delivery report: Delivered to +5511912345678") !=
           std::string::npos;
  });
  EXPECT_TRUE(fs::exists(dir_.path("sent") + "/OUT+5511912345678.txt")) << log;
  ASSERT_FALSE(sim_.model_snapshot().sent.empty());
  EXPECT_EQ(sim_.model_snapshot().sent[0].text, "Chego as 10");
}

}  // namespace
