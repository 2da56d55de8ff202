// The port and the lock chosen at run time, through the production library:
// a program of the host (settings_probe) run with an environment of the
// test's choosing, with a settings file of its own in a mount namespace
// (an overlay on /etc), as a set-user-ID program, and two of them sharing
// the lock through the same file. The simulator answers at the port the
// settings name; the lock is seen as the semaphore set of its key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "modemsim/modemsim.hpp"
#include "support/modem_fixture.hpp"

#if !defined(QUORVEL_SETTINGS_PROBE) || !defined(QUORVEL_PORT_PATH) || \
    !defined(QUORVEL_LOCK_PROJECT)
#error "the build names the probe program and the library's built-in settings"
#endif

namespace {

using namespace std::chrono_literals;

// The exit status of a child that could not set up its mount namespace.
constexpr int kNoNamespace = 77;

const std::string kBuiltInPort = QUORVEL_PORT_PATH;
constexpr int kBuiltInProject = QUORVEL_LOCK_PROJECT;

using quorvel::testing::TempDir;

// How the probe is run: always in a mount namespace of its own, whose /etc
// holds the test's settings file (an empty one by default), so that a file
// of this machine's never counts.
struct HostRun {
  std::vector<std::string> env;  // NAME=value, and nothing else
  std::string conf;              // the text of /etc/quorvel.conf
  std::string program = QUORVEL_SETTINGS_PROBE;
};

// The probe, running: its standard input and output are pipes.
class Probe {
 public:
  Probe(const std::string &mode, const HostRun &run, const TempDir &dir) {
    // Everything the child needs is made before the fork: the test process
    // has the simulator's threads, and the child calls nothing but the
    // system until it runs the probe.
    // Under a cross build's emulator (QUORVEL_TEST_EMULATOR, the command
    // and its options), the probe runs under it too.
    std::vector<std::string> args;
    if (const char *emulator = std::getenv("QUORVEL_TEST_EMULATOR")) {
      std::istringstream words(emulator);
      for (std::string word; words >> word;)
        args.push_back(word);
    }
    args.push_back(run.program);
    args.push_back(mode);
    std::vector<char *> argv, envp;
    for (auto &arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = run.env;
    for (auto &entry : env)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string scratch = dir.file("etc-" + std::to_string(counter_++));
    std::filesystem::create_directory(scratch);
    const std::string upper = scratch + "/upper", work = scratch + "/work";
    const std::string overlay = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    const std::string &conf = run.conf;
    const std::string uid_map = "0 " + std::to_string(getuid()) + " 1";
    const std::string gid_map = "0 " + std::to_string(getgid()) + " 1";
    const bool as_root = geteuid() == 0;

    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == -1) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
      {
        const auto fail = [](const char *what) {
          const int error = errno;
          dprintf(2, "settings test: %s: %s\n", what, strerror(error));
          _exit(kNoNamespace);
        };
        const auto write_file = [](const char *path, const std::string &text) {
          const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          const bool done =
              fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
          if (fd >= 0) close(fd);
          return done;
        };
        if (as_root) {
          if (unshare(CLONE_NEWNS) != 0) fail("unshare");
        } else {
          if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("unshare");
          if (!write_file("/proc/self/setgroups", "deny") ||
              !write_file("/proc/self/uid_map", uid_map) ||
              !write_file("/proc/self/gid_map", gid_map)) {
            fail("the user namespace's maps");
          }
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private /");
        if (mount("scratch", scratch.c_str(), "tmpfs", 0, nullptr) != 0) fail("tmpfs");
        if (mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0755) != 0) fail("mkdir");
        if (mount("etc", "/etc", "overlay", 0, overlay.c_str()) != 0) fail("overlay on /etc");
        if (!write_file("/etc/quorvel.conf", conf)) fail("/etc/quorvel.conf");
      }
      execve(argv[0], argv.data(), envp.data());
      dprintf(2, "settings test: cannot run %s: %s\n", argv[0], strerror(errno));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }

  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  Probe(const Probe &) = delete;
  Probe &operator=(const Probe &) = delete;

  // One line of its output, without the line feed.
  std::string line() {
    std::string text;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n')
      text += c;
    return text;
  }

  // Ends its input, waits for it and returns the rest of its output, with
  // the empty lines left out; `status` gets the exit status.
  std::string finish(int &status) {
    close(in_);
    in_ = -1;
    std::string text, line;
    char chunk[512];
    ssize_t got;
    while ((got = read(out_, chunk, sizeof chunk)) > 0)
      text.append(chunk, got);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    pid_ = -1;
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) kept += text.substr(at, end - at) + "\n";
      at = end + 1;
    }
    return kept;
  }

 private:
  static inline int counter_ = 0;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

// The output of a whole run of the probe; skips the test when the run
// needed a mount namespace that this machine does not give.
#define RUN_PROBE(output, mode, run, dir)                                   \
  int output##_status = 0;                                                  \
  const std::string output = Probe(mode, run, dir).finish(output##_status); \
  if (output##_status == kNoNamespace) GTEST_SKIP() << "no mount namespace here"

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_dir_ = dir_.file("lock");
    std::filesystem::create_directory(lock_dir_);
  }
  void TearDown() override {
    for (int project : projects_) {
      const int id = semget(ftok(lock_dir_.c_str(), project), 0, 0);
      if (id != -1) semctl(id, 0, IPC_RMID);
    }
  }

  // The semaphore set of the lock (lock_dir_, project), -1 when there is none;
  // removed after the test.
  int lock_set(int project) {
    projects_.push_back(project);
    return semget(ftok(lock_dir_.c_str(), project), 0, 0);
  }

  std::unique_ptr<modemsim::Simulator> simulator(const std::string &name) {
    return std::make_unique<modemsim::Simulator>(dir_.file(name));
  }

  TempDir dir_;
  std::string lock_dir_;
  std::vector<int> projects_;
};

constexpr const char *kAnswered = "AT 0 1\nIMEI 0 867698041234567\n";

TEST_F(Settings, TheEnvironmentNamesThePortAndTheLock) {
  const auto sim = simulator("ttyACM0");
  const HostRun run{
      {"QUORVEL_PORT=" + sim->link(), "QUORVEL_LOCK_PATH=" + lock_dir_, "QUORVEL_LOCK_PROJECT=7"},
      ""};
  RUN_PROBE(output, "at", run, dir_);
  EXPECT_EQ(output_status, 0);
  EXPECT_EQ(output, std::string("Inicializando a quorvel\n") + kAnswered);
  EXPECT_NE(lock_set(7), -1) << "no lock under ftok(" << lock_dir_ << ", 7)";
}

TEST_F(Settings, TheFileNamesThePortAndTheLock) {
  const auto sim = simulator("ttyUSB3");
  const HostRun run{{},
                    "# the board's module\n"
                    "port = " +
                        sim->link() +
                        "\n"
                        "\tlock_path=" +
                        lock_dir_ +
                        "  \r\n"
                        "\n"
                        "lock_project = 9"};
  RUN_PROBE(output, "at", run, dir_);
  EXPECT_EQ(output_status, 0);
  EXPECT_EQ(output, std::string("Inicializando a quorvel\n") + kAnswered);
  EXPECT_NE(lock_set(9), -1);
}

// Each setting comes from the first source that names it: the environment,
// then the file, then the built-in value.
TEST_F(Settings, TheEnvironmentComesBeforeTheFile) {
  const auto sim = simulator("ttyUSB4");
  const HostRun run{
      {"QUORVEL_PORT=" + sim->link(), "QUORVEL_LOCK_PROJECT=11"},
      "port = /nonexistent/ttyUSB9\nlock_path = " + lock_dir_ + "\nlock_project = 10\n"};
  RUN_PROBE(output, "at", run, dir_);
  EXPECT_EQ(output, std::string("Inicializando a quorvel\n") + kAnswered);
  EXPECT_NE(lock_set(11), -1) << "the environment's project, with the file's lock path";
  EXPECT_EQ(lock_set(10), -1);
}

// The sources are read at the first use of a setting, once: a change of the
// environment afterwards changes nothing.
TEST_F(Settings, TheSettingsAreReadOncePerProcess) {
  const HostRun run{{"QUORVEL_PORT=/nonexistent/ttyUSB5", "QUORVEL_LOCK_PATH=" + lock_dir_}, ""};
  RUN_PROBE(output, "reread", run, dir_);
  EXPECT_EQ(output,
            "Inicializando a quorvel\n"
            "Erro ao abrir a porta: /nonexistent/ttyUSB5\n"
            "SN -1\n"
            "Erro ao abrir a porta: /nonexistent/ttyUSB5\n"
            "SN -1\n");
  lock_set(kBuiltInProject);
}

// A malformed value is reported once, and the next source's value is used:
// the file's, or the built-in one.
TEST_F(Settings, AMalformedValueIsReportedOnceAndTheNextSourceUsed) {
  const std::string long_path = "/" + std::string(255, 'x');
  struct Case {
    const char *what;
    std::vector<std::string> env;
    std::string conf;  // after "lock_path = <lock_dir_>"
    std::string message;
    int project;  // of the lock that was used
  } cases[] = {
      {"a project of 0",
       {"QUORVEL_LOCK_PROJECT=0"},
       "",
       "quorvel: QUORVEL_LOCK_PROJECT inválido, usando " + std::to_string(kBuiltInProject),
       kBuiltInProject},
      {"a project above 255, the file's used",
       {"QUORVEL_LOCK_PROJECT=256"},
       "lock_project = 12\n",
       "quorvel: QUORVEL_LOCK_PROJECT inválido, usando 12",
       12},
      {"a project that is not a number",
       {"QUORVEL_LOCK_PROJECT= 7"},
       "",
       "quorvel: QUORVEL_LOCK_PROJECT inválido, usando " + std::to_string(kBuiltInProject),
       kBuiltInProject},
      {"an empty variable",
       {"QUORVEL_LOCK_PROJECT="},
       "",
       "quorvel: QUORVEL_LOCK_PROJECT inválido, usando " + std::to_string(kBuiltInProject),
       kBuiltInProject},
      {"a relative port",
       {"QUORVEL_PORT=ttyUSB3"},
       "",
       "quorvel: QUORVEL_PORT inválido, usando " + kBuiltInPort,
       kBuiltInProject},
      {"a port too long",
       {"QUORVEL_PORT=" + long_path},
       "",
       "quorvel: QUORVEL_PORT inválido, usando " + kBuiltInPort,
       kBuiltInProject},
      {"a port with a control character",
       {"QUORVEL_PORT=/dev/tty\x1b[2J"},
       "",
       "quorvel: QUORVEL_PORT inválido, usando " + kBuiltInPort,
       kBuiltInProject},
      {"a relative lock path in the file",
       {},
       "lock_path = var\n",
       "quorvel: /etc/quorvel.conf:2: lock_path inválido, usando " + lock_dir_,
       kBuiltInProject},
      {"a file's project, the environment's used",
       {"QUORVEL_LOCK_PROJECT=14"},
       "lock_project = 1000\n",
       "quorvel: /etc/quorvel.conf:2: lock_project inválido, usando 14",
       14},
      {"an unknown key",
       {},
       "baud = 115200\n",
       "quorvel: /etc/quorvel.conf:2: linha inválida, ignorada",
       kBuiltInProject},
      {"a line without a value",
       {},
       "port\n",
       "quorvel: /etc/quorvel.conf:2: linha inválida, ignorada",
       kBuiltInProject},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun run{c.env, "lock_path = " + lock_dir_ + "\n" + c.conf};
    RUN_PROBE(output, "lock", run, dir_);
    EXPECT_EQ(output, c.message + "\nlocked\n");
    EXPECT_NE(lock_set(c.project), -1);
    TearDown();
    projects_.clear();
  }
}

TEST_F(Settings, AFileTooLongIsIgnoredWhole) {
  const HostRun run{{"QUORVEL_LOCK_PATH=" + lock_dir_},
                    "lock_project = 17\n" + std::string(5000, '#') + "\n"};
  RUN_PROBE(output, "lock", run, dir_);
  EXPECT_EQ(output, "quorvel: /etc/quorvel.conf passa de 4096 bytes, ignorado\nlocked\n");
  EXPECT_NE(lock_set(kBuiltInProject), -1);
  EXPECT_EQ(lock_set(17), -1);
}

// A set-user-ID program takes the file and the built-in values, never the
// environment of the user who runs it.
TEST_F(Settings, ASetUserIdProgramIgnoresTheEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "making a set-user-ID program needs root";
  const char *emulator = std::getenv("QUORVEL_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') {
    GTEST_SKIP() << "under the emulator, the set-user-ID program would be the emulator's";
  }
  const std::string program = dir_.file("settings_probe");
  std::filesystem::copy_file(QUORVEL_SETTINGS_PROBE, program);
  // It runs as nobody: the test's directories must be open to it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(lock_dir_.c_str(), 0755), 0);
  ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(program.c_str(), 04755), 0);

  HostRun run{{"QUORVEL_PORT=/nonexistent/from-environment", "QUORVEL_LOCK_PROJECT=15"},
              "port = /nonexistent/from-file\nlock_path = " + lock_dir_ + "\n"};
  run.program = program;
  RUN_PROBE(output, "reread", run, dir_);
  EXPECT_EQ(output,
            "Inicializando a quorvel\n"
            "Erro ao abrir a porta: /nonexistent/from-file\n"
            "SN -1\n"
            "Erro ao abrir a porta: /nonexistent/from-file\n"
            "SN -1\n");
  EXPECT_NE(lock_set(kBuiltInProject), -1);
  EXPECT_EQ(lock_set(15), -1);
}

// Two programs of the host, each reading the same settings file, wait for
// each other on one lock.
TEST_F(Settings, TwoProcessesWithTheSameFileShareTheLock) {
  const HostRun run{{}, "lock_path = " + lock_dir_ + "\nlock_project = 16\n"};
  Probe holder("hold", run, dir_);
  const std::string held = holder.line();
  if (held.empty()) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(held, "held");
  const int id = lock_set(16);
  ASSERT_NE(id, -1);

  Probe waiter("lock", run, dir_);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (semctl(id, 0, GETNCNT) != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(semctl(id, 0, GETNCNT), 1) << "the second process does not wait on the first's lock";

  int status = 0;
  EXPECT_EQ(holder.finish(status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(waiter.finish(status), "locked\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
