// The quorvel tool end to end: the test build of the program runs against a
// simulator of the test's own, and each test checks what it prints on
// standard output (text, and the JSON document of --json), on standard
// error, and its exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "causes.hpp"
#include "checks.hpp"
#include "ops/passthrough.hpp"
#include "quorvel.h"
#include "schema_check.hpp"
#include "support/modem_fixture.hpp"
#include "texts.hpp"

// Each test starts the built tool as a child process and checks what it leaves behind: its output
// streams, its exit status, and the model and command record of a modem simulator owned by the
// test. The fixture writes the files the tool reads and builds an environment naming them with the
// simulator's port and lock; the child is spawned on pipes or pseudo-terminals and its output is
// gathered when it ends. Simulator replies and state are set before the run that needs them. Most
// tests use the blocking helpers, while those that signal, type or look into a running process
// hold the child object and collect it afterwards.
extern char **environ;

namespace {

using nlohmann::json;
using quorvel::testing::ModemTest;
using quorvel::testing::Reply;
using quorvel::testing::TempDir;
using namespace std::chrono_literals;

// The program, and before it the emulator of a cross build, if any.
const std::vector<std::string> kCommand = {QUORVEL_CLI_COMMAND};

struct Finished {
  // The two forms share one range, so 130 means either death by SIGINT (128 + 2) or a tool that
  // caught the signal and exited with 130 by itself. Tests that expect 130 accept both.
  int status = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

// What may differ from one run to the next. With the defaults the program gets an empty standard
// input, a pipe as standard error, no descriptor of its own for codes and no controlling terminal,
// so it has nobody to ask.
struct Options {
  std::vector<std::string> environment;  // NAME=value, added
  // Optional rather than a plain string, so that a descriptor that is at its end at once can be
  // told from having no descriptor to give.
  std::optional<std::string> fd3;        // given to the program as descriptor 3
  // Written whole before any output is read, so it has to fit in the pipe's buffer. It cannot be
  // joined with controlling_tty, which takes descriptor 0 for the terminal.
  std::string input;                     // standard input, then its end
  // The caller owns it and closes its own copy after the spawn. With it set, Finished::err stays
  // empty, because what the program writes there goes to the terminal's master side.
  int terminal = -1;                     // a pty slave as standard error
  std::string controlling_tty;           // open as the controlling terminal
};

Options with_environment(std::vector<std::string> entries) {
  Options options;
  options.environment = std::move(entries);
  return options;
}

// The text holds one code per line, in the order the subcommand reads them: "1234\n5678\n" given
// to change-pin is the present PIN and then the new one.
Options with_descriptor(std::string text) {
  Options options;
  options.fd3 = std::move(text);
  return options;
}

// One child process, from its start in the constructor to finish(), which closes the read ends as
// they reach their end and reaps the child. Call finish() once for each object; between the two, a
// test may use pid(), wait_for_lines() and its own terminal.
class Program {
 public:
  Program(const std::vector<std::string> &args, const std::vector<std::string> &environment,
          const Options &options) {
    // The work is in a function returning void because the fatal assertions return from where they
    // stand, which a constructor does not allow. A failure there ends spawn() and is recorded, but
    // the test body goes on.
    spawn(args, environment, options);
  }

  // Good for signals and for /proc until finish() has reaped the child; after that the system may
  // give the number to another process. In a cross build it is the emulator's process.
  pid_t pid() const { return pid_; }

 private:
  void spawn(const std::vector<std::string> &args, const std::vector<std::string> &environment,
             const Options &options) {
    int out[2], err[2], in[2], extra[2] = {-1, -1};
    // Close-on-exec keeps these numbers out of the child, which gets only the copies made by dup2
    // below, since a copy does not inherit the flag. If the child held the write end of its own
    // standard input, it would never see that input end.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, without a controlling terminal unless the test
    // gives one: the first terminal it opens becomes that, as in a login.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The attributes are applied before the file actions, so this open already happens in the new
    // session. It lacks O_NOCTTY on purpose: that is how the terminal becomes the controlling one.
    // Descriptor 0 is the terminal too, in both directions.
    if (!options.controlling_tty.empty()) {
      posix_spawn_file_actions_addopen(&actions, 0, options.controlling_tty.c_str(), O_RDWR, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Only one of the two becomes standard error. With a terminal the err pipe has no writer left
    // once the parent closes its copy, so finish() sees it end at once and still waits for
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, options.terminal >= 0 ? options.terminal : err[1],
                                     2);
    if (options.fd3) {
      ASSERT_EQ(::pipe(extra), 0);
      // The read end shows up as 3 whatever number pipe() gave it, which is why the tests can
      // write "--pin-fd 3" as a fixed argument.
      posix_spawn_file_actions_adddup2(&actions, extra[0], 3);
    }
    std::vector<std::string> argv_text = kCommand;
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers go into the strings of argv_text, so that vector must be complete before this
    // loop and stay unchanged until the spawn. The same holds for env_text and envp.
    std::vector<char *> argv;
    for (std::string &arg : argv_text)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    // A copy, because posix_spawn takes pointers to char that is not const and the caller's
    // entries are const.
    std::vector<std::string> env_text = environment;
    std::vector<char *> envp;
    for (std::string &entry : env_text)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    // This call does not search PATH, so the first word of kCommand has to be a path. It returns
    // the error number itself instead of setting errno, which is why strerror() further down is
    // given the result.
    const int spawned =
        ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    // After the clean-up the parent closes its copies of the child's ends. That must come before
    // any reading: with out[1] or err[1] still open here, the pipes would never reach their end
    // and finish() would run into its time limit.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    if (!options.input.empty()) {
      ASSERT_EQ(::write(in[1], options.input.data(), options.input.size()),
                static_cast<ssize_t>(options.input.size()));
    }
    ::close(in[1]);  // standard input: at its end after that
    // The parent's read end goes first, then the codes are written and the write end is closed.
    // The child is already running, and if it reads early it simply waits for the text.
    if (options.fd3) {
      ::close(extra[0]);
      ASSERT_EQ(::write(extra[1], options.fd3->data(), options.fd3->size()),
                static_cast<ssize_t>(options.fd3->size()));
      ::close(extra[1]);
    }
    // Kept before the result of the spawn is checked, so the object has its descriptors even when
    // that last assertion returns early.
    out_ = out[0];
    err_ = err[0];
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  }

 public:
  // Reads standard output until it holds `count` whole lines (kept for
  // finish()); false if the program ends or `patience` passes first.
  bool wait_for_lines(std::size_t count, std::chrono::seconds patience = 30s) {
    // The deadline is fixed once, so a program that trickles out bytes cannot stretch the wait:
    // the time left shrinks with each turn of the loop.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Counts line ends over all the text so far, so `count` is a total since the start and not a
    // number of new lines: a call with 1 and then one with 2 wait for one more line. A last line
    // without its end does not count.
    while (static_cast<std::size_t>(std::count(early_.begin(), early_.end(), '\n')) < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd = {out_, POLLIN, 0};
      // Zero is a timeout and a negative result may be an interrupted call; both go back to the
      // check of the deadline, which decides whether to give up.
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      // The end of output or a read error. What was read before stays in early_, so finish() still
      // returns it.
      if (n <= 0) return false;
      early_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads both outputs to their end and waits for the program (killed
  // after `patience`).
  Finished finish(std::chrono::seconds patience = 60s) {
    Finished done;
    // Lines already taken by wait_for_lines() go in first, so done.out is the whole output in its
    // order, whether or not anyone waited for lines.
    done.out = std::move(early_);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Both pipes are watched together. Reading one to its end before the other could hang: the
    // program would block on a full second pipe and so never close the first.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string *into[2] = {&done.out, &done.err};
    int open = 2;
    while (open > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid_, SIGKILL);
        // A failure that does not return, so the killed child is still reaped below. The status
        // then comes out as 137 (128 + SIGKILL's 9), and output not read by then is dropped.
        ADD_FAILURE() << "the program did not end in time";
        break;
      }
      if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, not just POLLIN: when the writer has closed, poll() may
        // report only the hang-up, and the read that returns 0 is what ends this stream.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          into[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fds[i].fd);
          // poll() skips negative descriptors, so the finished stream costs nothing while the
          // other goes on. The loop ends when both have come here.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A normal exit gives its own code; a death by signal is mapped as a shell does it, so SIGTERM
    // (15) reads as 143.
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return done;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string early_;  // standard output read by wait_for_lines()
};

// The final line end adds no empty entry: "a\nb\n" gives two lines and an empty text gives none.
// Blank lines in between are kept as empty strings.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class Cli : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    flash_store_ = dir_.file("flash_store");
    // The value 1 is what "net connection-mode --preset" works from in the radio test, which later
    // overwrites the file to take the key away.
    std::ofstream(flash_store_) << "SYSTEM_CTRL=\"1\"\n";
    // A provider database of the test's own, in the installed one's form.
    providers_ = dir_.file("serviceproviders.xml");
    // The details are checked by the tests: "&amp;" has to come out as "&", and mnc "05" has to
    // match the number 5. MNC 11 is left out on purpose, so that the scans have a station without
    // an operator name.
    std::ofstream(providers_)
        << "<serviceproviders format=\"2.0\">\n<country code=\"br\">\n"
           "<provider>\n\t<name>Rede Cinco &amp; Cia</name>\n\t<gsm>\n"
           "\t\t<network-id mcc=\"724\" mnc=\"05\"/>\n"
           "\t\t<apn value=\"cinco.br\">\n\t\t\t<name>Cinco MMS</name>\n\t\t</apn>\n"
           "\t</gsm>\n</provider>\n</country>\n</serviceproviders>\n";
  }

  std::vector<std::string> environment(const Options &options) const {
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "QUORVEL_", 8) != 0 && std::strncmp(*entry, "PATH=", 5) != 0) {
        env.emplace_back(*entry);
      }
    }
    const char *path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + QUORVEL_FLASH_DIR + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back("FLASH_STORE=" + flash_store_);
    env.push_back("QUORVEL_TEST_PORT=" + port_path_);
    env.push_back("QUORVEL_TEST_LOCK=" + lock_path_);
    env.push_back("QUORVEL_TEST_LOCK_PROJECT=" + std::to_string(lock_project_));
    env.push_back("QUORVEL_PROVIDER_DATABASE=" + providers_);
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
  }

  Finished run(const std::vector<std::string> &args, const Options &options = {}) {
    Program program(args, environment(options), options);
    Finished done = program.finish();
    check_documents(args, done.out);
    return done;
  }

  // Every document a run prints with --json goes to its command's schema
  // (checked at the end of the test, all at once).
  void check_documents(const std::vector<std::string> &args, const std::string &out) {
    if (std::find(args.begin(), args.end(), "--json") == args.end()) return;
    const std::string schema = quorvel::testing::SchemaCheck::schema_for(args);
    auto add = [&](const json &document) {
      // A command line the tool refused gives only its error.
      const bool usage = document.is_object() && document.contains("error") &&
                         document["error"].value("cause", "") == "usage";
      schema_.add(usage ? "usage" : schema, document);
    };
    if (schema.rfind("watch-", 0) == 0) {
      for (const std::string &line : lines_of(out))
        add(json::parse(line, nullptr, false));
    } else {
      add(json::parse(out, nullptr, false));
    }
  }

  void TearDown() override {
    EXPECT_EQ(schema_.check(), "");
    ModemTest::TearDown();
  }

  // Runs with --json and parses standard output as one document.
  json run_json(std::vector<std::string> args, int expected_status = 0,
                const Options &options = {}) {
    // Put before the subcommand, where the tool takes its global options. The vector is passed by
    // value, so the caller's arguments stay as they were.
    args.insert(args.begin(), "--json");
    const Finished done = run(args, options);
    EXPECT_EQ(done.status, expected_status) << done.err;
    // Stays null when the parse fails. The failure is recorded without leaving the test, so what
    // follows then compares against null.
    json document;
    try {
      // The parser accepts one document and nothing after it but white space, so a stray line
      // printed before or behind the JSON is caught here too.
      document = json::parse(done.out);
    } catch (const json::exception &e) {
      ADD_FAILURE() << "not one JSON document: " << e.what() << "\n" << done.out;
    }
    return document;
  }

  // A run that fails: its exit status (1, the module refused, unless
  // given), and exactly one line of the tool's own on standard error,
  // naming the export and its result.
  void expect_failure(const Finished &done, const std::string &operation, int result,
                      int status = 1) {
    EXPECT_EQ(done.status, status) << done.out << done.err;
    std::vector<std::string> own;
    for (const std::string &line : lines_of(done.err)) {
      // The library may write lines of its own to standard error; only those with the tool's
      // prefix are counted, so these do not upset the check for exactly one.
      if (line.rfind("quorvel: ", 0) == 0) own.push_back(line);
    }
    // Guards own[0] below. Being fatal, it leaves this helper but not the test that called it.
    ASSERT_EQ(own.size(), 1u) << done.err;
    EXPECT_NE(own[0].find(operation + " returned " + std::to_string(result)), std::string::npos)
        << own[0];
  }

  std::string flash_store_;
  std::string providers_;
  quorvel::testing::SchemaCheck schema_;
};

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Adds what the program writes on its terminal to `screen` until `seen`
// holds, for ten seconds at most.
void read_terminal_until(int master, std::string &screen,
                         const std::function<bool(const std::string &)> &seen) {
  // Two hundred turns of at most 50 ms make the ten seconds. `seen` is asked before each wait, so
  // text already there returns at once. There is no result: the caller has to check `screen`
  // itself, because running out of turns looks the same from here.
  for (int i = 0; i < 200 && !seen(screen); ++i) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 50) > 0) {
      char buffer[256];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
    }
  }
}

// ------------------------------------------------------ output and errors --

TEST_F(Cli, LibraryTraceOnlyWithVerbose) {
  // The serial number query prints a trace line: on standard error only
  // with --verbose, never in the tool's output.
  const Finished human = run({"info"});
  EXPECT_EQ(human.status, 0) << human.err;
  EXPECT_TRUE(contains(human.out, "IMEI               867698041234567\n")) << human.out;
  EXPECT_TRUE(contains(human.out, "Operator           ZAV Telecom\n")) << human.out;
  EXPECT_TRUE(contains(human.out, "Serving network    MCC 724, MNC 5 (Rede Cinco & Cia)\n"))
      << human.out;
  EXPECT_EQ(human.err, "");
  const Finished verbose = run({"--verbose", "info"});
  EXPECT_EQ(verbose.out, human.out);
  EXPECT_TRUE(contains(verbose.err, " SN: QV2412AB0001\n")) << verbose.err;
  EXPECT_FALSE(contains(verbose.err, "Inicializando")) << verbose.err;

  const json document = run_json({"info"});
  EXPECT_EQ(document["imei"], "867698041234567");
  EXPECT_EQ(document["iccid"], "89550534000012345678");
  EXPECT_EQ(document["own_number"], "+5511987654321");
  EXPECT_EQ(document["home_network"],
            json({{"mcc", 724}, {"mnc", 5}, {"operator_name", "Rede Cinco & Cia"}}));
  EXPECT_EQ(document["operator"], "ZAV Telecom");
  EXPECT_FALSE(document.contains("errors"));
  EXPECT_FALSE(document.contains("error"));

  const Finished quiet = run({"--quiet", "call", "dial", "+5511988887777"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "Dialled +5511988887777\n");
}

// What a shell makes of the tool's -K lines: each variable it named, as
// `eval` sets it, then as a `read` loop that evals each line sets it.
std::string shell_reads(const std::string &lines, const std::string &names) {
  TempDir dir;
  const std::string input = dir.file("keys"), script = dir.file("read.sh"),
                    output = dir.file("out");
  std::ofstream(input) << lines;
  std::ofstream(script) << "eval \"$(cat \"$1\")\"\n"
                           "for n in "
                        << names
                        << "; do eval \"printf '%s=[%s]\\n' $n \\\"\\$$n\\\"\"; done\n"
                           "while IFS= read -r line; do eval \"r_$line\"; done < \"$1\"\n"
                           "for n in "
                        << names
                        << "; do eval \"printf 'read %s=[%s]\\n' $n \\\"\\$r_$n\\\"\"; done\n";
  const std::string command = "sh '" + script + "' '" + input + "' > '" + output + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return quorvel::testing::file_text(output);
}

TEST_F(Cli, KeysForShellScripts) {
  const Finished keys = run({"-K", "status"});
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_TRUE(contains(keys.out, "\nregistration__code=1\n")) << keys.out;
  EXPECT_TRUE(contains(keys.out, "\nserving_network__operator_name='Rede Cinco & Cia'\n"));
  // A text with a quote, a line end and a backslash, and null: each
  // variable holds it back, one line per value.
  sim().on("ATI", Reply().line("Linha 'um'").line("a\\b").ok());
  const Finished at = run({"--keys", "at", "ATI"});
  EXPECT_TRUE(contains(at.out, "\nlines__0='Linha '\\''um'\\'''\nlines__1='a\\\\b'\n")) << at.out;
  EXPECT_EQ(shell_reads(at.out, "lines__0 lines__1 ok"),
            "lines__0=[Linha 'um']\nlines__1=[a\\\\b]\nok=[true]\n"
            "read lines__0=[Linha 'um']\nread lines__1=[a\\\\b]\nread ok=[true]\n");
  const Finished signal = run({"--keys", "signal"});
  EXPECT_TRUE(contains(signal.out, "\ncsq__ber=\n")) << signal.out;
  EXPECT_EQ(shell_reads(signal.out, "csq__ber csq__rssi_dbm technology"),
            "csq__ber=[]\ncsq__rssi_dbm=[-73]\ntechnology=[LTE]\n"
            "read csq__ber=[]\nread csq__rssi_dbm=[-73]\nread technology=[LTE]\n");
}

TEST_F(Cli, ModuleGoneSilentOrRefusing) {
  // The module is gone: one line that says so, and the cause in the JSON
  // document.
  sim_.reset();
  const Finished gone = run({"--json", "--retries", "1", "info"});
  EXPECT_EQ(gone.status, 3);
  // Compared whole, so the program may add no second line about the retry it was allowed. The
  // system's own words for the error close the message.
  EXPECT_EQ(gone.err, "quorvel: info: cannot open " + port_path_ + ": No such file or directory\n");
  const json document = json::parse(gone.out);
  // One entry although one retry was allowed: attempts at the same query are not listed one by
  // one.
  ASSERT_EQ(document["errors"].size(), 1u);
  EXPECT_EQ(document["errors"][0]["export"], "quorvel_getStatusAT_wRetry");
  EXPECT_EQ(document["errors"][0]["result"], -1);
  EXPECT_EQ(document["error"]["cause"], "no_port");
  EXPECT_EQ(document["error"]["exit_status"], 3);

  // The port is there, the module silent.
  sim_ = std::make_unique<modemsim::Simulator>(port_path_);
  sim().on("AT", Reply::silence());
  const Finished silent = run({"--retries", "0", "status"});
  // A port that opens but stays silent has a status of its own, 4, apart from 3 for a port that
  // cannot be opened.
  EXPECT_EQ(silent.status, 4);
  EXPECT_EQ(silent.err, "quorvel: status: " + port_path_ +
                            " opened, the module did not answer within about 7 s\n");

  // One query that the module never answers, while it answers "AT": the
  // module's failure, one attempt with --retries 0.
  sim_.reset();
  // A new simulator, so that the silence set for "AT" is gone and the run can fail only on the
  // query silenced next.
  sim_ = std::make_unique<modemsim::Simulator>(port_path_);
  sim().on("AT+CPMS?", Reply::silence());
  const Finished one = run({"--retries", "0", "sms", "count"});
  expect_failure(one, "quorvel_getNumSMS_wRetry", -1);
  EXPECT_EQ(one.out, "");
  // --retries counts the attempts after the first, so 0 still means one.
  EXPECT_EQ(sim().count("AT+CPMS?"), 1);
}

// Every cause of a failure, through the tool: the same cases as the Python
// package's table (bindings/python/tests/test_causes.py).
TEST_F(Cli, CausesOfEveryKind) {
  struct Case {
    const char *name;
    std::function<void()> set_up;
    std::vector<std::string> args;
    int status;
    const char *cause;
    const char *code_key;  // or nullptr
    int code;
  };
  const std::vector<Case> cases = {
      {"module refuses", [] {}, {"call", "hangup"}, 1, "module", nullptr, 0},
      {"module's code", [] {}, {"ussd", "*999#"}, 1, "module", "cme_error", 258},
      {"no carrier",
       [this] {
         sim().model(
             [](modemsim::Model &m) { m.dial_outcome = modemsim::DialOutcome::no_carrier; });
       },
       {"call", "dial", "+5511988887777"},
       5,
       "network",
       nullptr,
       0},
      {"network off, USSD",
       [this] { sim().control("network off"); },
       {"ussd", "*222#"},
       5,
       "network",
       "cme_error",
       30},
      {"network off, text",
       [this] { sim().control("network off"); },
       {"sms", "send", "+5511912345678", "oi"},
       5,
       "network",
       nullptr,
       0},
      {"quirk: codes without their blank",
       [this] {
         modemsim::Quirks quirks;
         quirks.cme_without_blank = true;
         sim().set_quirks(quirks);
       },
       {"ussd", "*222#"},
       5,
       "network",
       "cme_error",
       30},
      {"rebooting",
       [this] { sim().control("reboot 5000"); },
       {"sms", "count"},
       3,
       "no_port",
       nullptr,
       0},
      {"port missing", [this] { sim_.reset(); }, {"sms", "count"}, 3, "no_port", nullptr, 0},
      {"module silent",
       [this] {
         sim_ = std::make_unique<modemsim::Simulator>(port_path_);
         sim().on_prefix("AT", Reply::silence());
       },
       {"sms", "count"},
       4,
       "no_answer",
       nullptr,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.set_up();
    std::vector<std::string> args = {"--json", "--retries", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished done = run(args);
    EXPECT_EQ(done.status, c.status) << done.err;
    const json error = json::parse(done.out)["error"];
    EXPECT_EQ(error["cause"], c.cause) << error.dump();
    EXPECT_EQ(error["exit_status"], c.status);
    if (c.code_key != nullptr) {
      EXPECT_EQ(error[c.code_key]["code"], c.code) << error.dump();
      EXPECT_TRUE(
          contains(done.err, std::string(std::string(c.code_key) == "cme_error" ? "+CME" : "+CMS") +
                                 " ERROR: " + std::to_string(c.code)))
          << done.err;
    } else {
      EXPECT_FALSE(error.contains("cme_error") || error.contains("cms_error")) << error.dump();
    }
  }
}

#ifndef QUORVEL_CLI_EMULATED
// Runs `body` in python3 with `module`, the package's module loaded by its
// file (importing the package would load the library), and `table`, the
// document given, from sys.argv[2]: what it printed when it did not exit
// 0, or nothing. (The host's python3 checks the host's build only.)
std::optional<std::string> python_disagrees(const char *file, const char *module, const json &table,
                                            const std::string &body) {
  TempDir dir;
  const std::string document = dir.file("table.json"), output = dir.file("out");
  std::ofstream(document) << table.dump();
  std::ofstream(dir.file("compare.py"))
      << "import json, sys, types\n"
      << module << " = sys.modules['" << module << "'] = types.ModuleType('" << module << "')\n"
      << "exec(compile(open(sys.argv[1], encoding='utf-8').read(), sys.argv[1], 'exec'), " << module
      << ".__dict__)\n"
      << "table = json.load(open(sys.argv[2], encoding='utf-8'))\n"
      << body;
  const std::string command = "python3 '" + dir.file("compare.py") + "' '" + file + "' '" +
                              document + "' > '" + output + "' 2>&1";
  if (std::system(command.c_str()) == 0) return std::nullopt;
  return quorvel::testing::file_text(output);
}
#endif

TEST(Causes, ThePythonPackageCarriesTheToolsTable) {
#ifdef QUORVEL_CLI_EMULATED
  GTEST_SKIP() << "the host's python3 checks the host's build";
#else
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  EXPECT_EQ(python_disagrees(QUORVEL_PYTHON_CAUSES, "causes", quorvel::cli::causes_table(),
                             "ours = json.loads(json.dumps(causes.table()))\n"
                             "for key in sorted(set(table) | set(ours)):\n"
                             "    if table.get(key) != ours.get(key):\n"
                             "        print(key, 'differs:', table.get(key), ours.get(key))\n"
                             "sys.exit(table != ours)\n"),
            std::nullopt);
#endif
}

// The tool and the package refuse the command lines that the library's
// passthrough refuses for leaving command state, by the same reading of
// the line.
TEST(Checks, CommandsThatLeaveCommandStateAsTheLibraryReadsThem) {
  // One command line a line: those that leave command state, then those
  // that do not, some of them only alike.
  const std::vector<std::string> lines = lines_of(R"(ATD*99#
ATD*99***1#
ATD*98#
ATDT*99#
ATDTP*99#;
ATD*99#;
atd*99#
AT D * 99 #
ATD12345
ATO
ATO0
ATA
AT+CGDATA
AT+CGDATA="PPP",1
at+cgdata=
AT+CGANS=1,"PPP"
AT+CMUX=0
AT+CMUX = ? 1
ATE0D*99#
AT&FD*99#
ATS0=0O
ATE0 O
AT+CSQ;+CGDATA="PPP",1
AT+CGDCONT=1,"IP","a;b";D*99#
ATD+5511987654321;O
xxATD*99#
A/
a/
AT\Q3D1
ATD*99#é
ATD+5511987654321;
AT+COPS?
AT+CGDATA=?
AT+CMUX?
AT+CGANS =?
AT+CGDCONT=1,"IP","o;a"
ATE0;+CSQ
AT&D2
AT+QCFG="band"
ATS7?
ATI

A
T
AT
AT+CUSD=1,"*99#"
AT+CMGS="ATD"
AT+CÁ;D1;)");
  json verdicts = json::object();
  for (const std::string &line : lines) {
    const bool library = quorvel::ops::enters_data_state(line);
    EXPECT_EQ(quorvel::cli::leaves_command_state(line), library) << line;
    verdicts[line] = library;
  }
#ifndef QUORVEL_CLI_EMULATED
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  EXPECT_EQ(python_disagrees(QUORVEL_PYTHON_CHECKS, "checks", verdicts,
                             "wrong = [line for line, verdict in table.items()\n"
                             "         if checks.leaves_command_state(line) != verdict]\n"
                             "print(wrong)\n"
                             "sys.exit(bool(wrong))\n"),
            std::nullopt);
#endif
}

// The Python package's texts (quorvel/_text.py) are cut and read as the
// tool's: the same plans, the same text for the export, the same answers
// and data read back, for texts at and around every limit.
TEST(TextRules, ThePythonPackageCutsAndReadsAsTheTool) {
  using quorvel::cli::TextForm;
  const char *const kPieces[] = {"a", "[", "€", "é", "ã", "😀", "\n", "Γ", " ", "`", "@", "Ç"};
  std::vector<std::pair<std::string, std::string>> texts = {
      {"", "+5511912345678"}, {"é", std::string(23, '1')}, {std::string(64, 'a') + "é", "190"}};
  unsigned seed = 7;
  for (const std::size_t length : {1,   59,  60,  62,  63,  64,  67,  70,  71,  128, 133, 134, 135,
                                   153, 160, 161, 200, 262, 268, 269, 300, 354, 355, 400, 410}) {
    for (int kind = 0; kind < 6; ++kind) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245 + 12345;
        // Mostly one piece, with others between: each kind its own mix.
        const unsigned pick = seed >> 16;
        text += pick % 5 != 0 ? kPieces[kind * 2 % 12] : kPieces[pick % (kind < 3 ? 3 : 12)];
      }
      texts.emplace_back(text, "+5511912345678");
    }
  }
  const char *const kForms[] = {"ira", "ucs2_set", "ucs2_data", "parts"};
  json plans = json::array();
  for (const auto &[text, number] : texts) {
    const auto plan = quorvel::cli::plan_text(text, number);
    ASSERT_TRUE(plan);
    json exports = json::array();
    for (std::size_t part = 0; part < plan->parts.size(); ++part)
      exports.push_back(export_text(*plan, part, 0x42));
    plans.push_back({{"text", text},
                     {"number", number},
                     {"form", kForms[static_cast<int>(plan->form)]},
                     {"parts", plan->parts},
                     {"exports", exports},
                     {"number_sent", export_number(*plan, number)}});
  }
  json answers = json::array();
  for (const auto &[shown, dcs, in_ucs2] :
       std::vector<std::tuple<std::string, int, bool>>{{"004F006C00E1", 72, false},
                                                       {"0053006100E9", 15, true},
                                                       {"D3309BFC06D500", 15, true},
                                                       {"Saldo", 15, false},
                                                       {"4F6C", 15, true},
                                                       {"0102", 0x44, true},
                                                       {"XYZ", 72, true},
                                                       {"00E9", 0x11, true},
                                                       {"A", -1, true}}) {
    const std::optional<int> coding = dcs < 0 ? std::nullopt : std::optional<int>(dcs);
    answers.push_back({{"shown", shown},
                       {"dcs", coding ? json(*coding) : json(nullptr)},
                       {"in_ucs2", in_ucs2},
                       {"text", quorvel::cli::read_ussd_text(shown, coding, in_ucs2).text}});
  }
  json data = json::array();
  for (const auto &[hex, first, dcs] :
       std::vector<std::tuple<std::string, int, int>>{{"050003420301004F006C00E1", 68, 8},
                                                      {"050003420301A06139BD0CAAB701", 68, 0},
                                                      {"E8329BFD4697D9EC37", 4, 0},
                                                      {"01FF", 4, 4},
                                                      {"0500034203", 68, 0},
                                                      {"0608041234030200410042", 68, 8},
                                                      {"050003420301", 68, 0},
                                                      {"D83D", 4, 8}}) {
    const auto read = quorvel::cli::read_hex_data(hex, first, dcs);
    json entry = {{"hex", hex}, {"first_octet", first}, {"dcs", dcs}, {"read", nullptr}};
    if (read) {
      entry["read"] = {{"part", read->part ? json({read->part->reference, read->part->total,
                                                   read->part->sequence})
                                           : json(nullptr)},
                       {"text", read->text},
                       {"in_hex", read->text_in_hex}};
    }
    data.push_back(entry);
  }
#ifndef QUORVEL_CLI_EMULATED
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const json table = {{"plans", plans}, {"answers", answers}, {"data", data}};
  EXPECT_EQ(python_disagrees(QUORVEL_PYTHON_TEXT, "text", table, R"(wrong = 0
def differs(what, case, tool, ours):
    global wrong
    if tool != ours:
        wrong += 1
        print(what, json.dumps(case, ensure_ascii=False)[:300], 'tool', tool, 'python', ours)
for case in table['plans']:
    plan = text.plan_text(case['text'], case['number'])
    ours = {'form': plan.form.value, 'parts': list(plan.parts),
            'exports': [text.export_text(plan, i, 0x42) for i in range(len(plan.parts))],
            'number_sent': text.export_number(plan, case['number'])}
    differs('plan', case['text'], {k: case[k] for k in ours}, ours)
for case in table['answers']:
    differs('ussd', case, case['text'], text.read_ussd_text(case['shown'], case['dcs'], case['in_ucs2']))
for case in table['data']:
    read = text.read_hex_data(case['hex'], case['first_octet'], case['dcs'])
    ours = None if read is None else {
        'part': None if read[0] is None else [read[0].reference, read[0].total, read[0].sequence],
        'text': read[1], 'in_hex': read[2]}
    differs('data', case['hex'], case['read'], ours)
print(len(table['plans']), 'plans')
sys.exit(wrong != 0)
)"),
            std::nullopt);
#endif
}

TEST_F(Cli, BadCommandLinesSendNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"--retries", "300", "info"},
      {"sms", "send", "+5511999"},
      {"sms"},
      {"scan", "--tech", "5g"},
      {"net", "bands", "F0", "F0"},
      {"net", "bands", "F0", "F0", "1FF"},
      {"net", "connection-mode"},
      {"apn", "clear", "17"},
      {"ussd"},
      {"data", "autosave", "-1"},
      {"data", "autosave", "5"},  // the module takes 0 or 30 to 65535
      {"net", "select", "7240"},
  };
  for (const auto &args : bad) {
    std::string line;
    for (const std::string &arg : args)
      line += arg + " ";
    SCOPED_TRACE(line);
    const Finished done = run(args);
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.out, "");
    EXPECT_TRUE(contains(done.err, "quorvel: ")) << done.err;
    // Scripts get their one document too.
    std::vector<std::string> with_json = args;
    with_json.insert(with_json.begin(), "--json");
    const json document = run_json(with_json, 2);
    EXPECT_EQ(document["error"]["cause"], "usage");
    EXPECT_EQ(document["error"]["exit_status"], 2);
  }
  EXPECT_EQ(sim().commands().size(), 0u);
}

TEST_F(Cli, VersionAndHelpOfEverySubcommand) {
  // The port and the lock the tool's library was built for (here the
  // test's own).
  const Finished version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvel " QUORVEL_VERSION "\nlibrary quorvel.so.0 " QUORVEL_VERSION
                              "\nport " +
                                  port_path_ + "\nmodem lock ftok(\"" + lock_path_ + "\", " +
                                  std::to_string(lock_project_) + ") = 0x",
                              0),
            0u)
      << version.out;
  const json versions = run_json({"--version"});
  EXPECT_EQ(versions["tool"], QUORVEL_VERSION);
  EXPECT_EQ(versions["port"], port_path_);
  EXPECT_EQ(versions["lock"]["path"], lock_path_);
  EXPECT_EQ(versions["lock"]["project"], lock_project_);
  EXPECT_TRUE(contains(run({"--help"}).out, "port " + port_path_ + "\n"));

  // Every subcommand, found through the help of its parent.
  std::vector<std::vector<std::string>> pending = {{}};
  std::set<std::string> seen;
  while (!pending.empty()) {
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    std::vector<std::string> args = path;
    args.push_back("--help");
    const Finished help = run(args);
    std::string name;
    for (const std::string &word : path)
      name += word + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: quorvel")) << help.out;
    seen.insert(name);
    bool in_list = false;
    for (const std::string &line : lines_of(help.out)) {
      if (line == "Subcommands:") {
        in_list = true;
      } else if (in_list && line.size() > 2 && line[0] == ' ' && line[2] != ' ') {
        std::vector<std::string> child = path;
        child.push_back(line.substr(2, line.find(' ', 2) - 2));
        pending.push_back(child);
      } else if (line.empty()) {
        in_list = false;
      }
    }
  }
  for (const char *expected :
       {"info ", "sim pin ", "sim lock off ", "cell id ", "sms send ", "ussd urc-port ",
        "call list ", "audio setup ", "gps nmea-off ", "radio factory-reset ",
        "net connection-mode ", "scan ", "profile upload ", "data autosave ", "at "}) {
    EXPECT_TRUE(seen.count(expected)) << expected;
  }
  EXPECT_EQ(sim().commands().size(), 0u);
}

// --------------------------------------------------------------- SIM, PIN --

TEST_F(Cli, PinFromTheEnvironment) {
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  EXPECT_EQ(run_json({"sim", "status"})["pin_state"], "SIM PIN");
  const Finished entered = run({"sim", "pin"}, with_environment({"QUORVEL_PIN=1234"}));
  EXPECT_EQ(entered.status, 0) << entered.err;
  EXPECT_EQ(entered.out, "Done PIN accepted\n");
  json status = run_json({"sim", "status"});
  EXPECT_EQ(status["pin_state"], "READY");
  EXPECT_EQ(status["pin_lock"], true);
  EXPECT_EQ(status["sim_card"]["name"], "inserted");
  // A module that does not report the attempts left: null, and no failure.
  EXPECT_EQ(status["pin_attempts_left"], nullptr);
  EXPECT_FALSE(status.contains("errors"));
  sim().on("AT+QPINC=\"SC\"", Reply().line("+QPINC: \"SC\",2,10").ok());
  status = run_json({"sim", "status"});
  EXPECT_EQ(status["pin_attempts_left"], 2);
  EXPECT_EQ(status["puk_attempts_left"], 10);
}

TEST_F(Cli, RefusedPinIsSentOnceAndNeverShown) {
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  // The module takes its time to refuse: meanwhile the process shows the
  // code neither in its arguments nor in its environment.
  sim().on("AT+CPIN=4321", Reply().pause(1500ms).cme_error(16));
  const Options options = with_environment({"QUORVEL_PIN=4321"});
  Program program({"--json", "--retries", "3", "sim", "pin"}, environment(options), options);
  auto read_proc = [&](const char *what) {
    // The kernel shows the memory the process was started with, so removing a variable with
    // unsetenv() is not enough: its bytes have to be overwritten. The entries are separated by
    // zero bytes, hence the binary read into a string that can hold them.
    std::ifstream in("/proc/" + std::to_string(program.pid()) + "/" + what, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Waits one second at most for the command to arrive. The refusal comes 1.5 s after that, so
  // /proc is read while the program is still waiting for its answer.
  for (int i = 0; i < 50 && !sim().received("AT+CPIN=4321"); ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(sim().received("AT+CPIN=4321"));
  EXPECT_FALSE(contains(read_proc("cmdline"), "4321"));
#ifndef QUORVEL_CLI_EMULATED
  // (Under an emulator the program's environment is the emulator's copy.)
  EXPECT_FALSE(contains(read_proc("environ"), "4321"));
#endif
  const Finished done = program.finish();
  expect_failure(done, "quorvel_setPIN_wRetry", -1);
  // Three retries were allowed, yet the code goes out once: each wrong attempt uses up one of the
  // few the SIM grants before it blocks.
  EXPECT_EQ(sim().count("AT+CPIN=4321"), 1);  // a refused code is not retried
  EXPECT_FALSE(contains(done.out, "4321"));
  EXPECT_FALSE(contains(done.err, "4321"));
  EXPECT_TRUE(contains(done.err, "the SIM now reports SIM PIN")) << done.err;
  EXPECT_EQ(json::parse(done.out)["errors"][0]["export"], "quorvel_setPIN_wRetry");
}

TEST_F(Cli, CodesFromADescriptorNeverFromArguments) {
  const Finished changed =
      run({"sim", "change-pin", "--pin-fd", "3"}, with_descriptor("1234\n5678\n"));
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(sim().model_snapshot().pin, "5678");

  const Finished off = run({"sim", "lock", "off", "--pin-fd", "3"}, with_descriptor("5678\n"));
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_FALSE(sim().model_snapshot().pin_lock);

  // Blocked by three wrong PINs, then unblocked with the PUK and a new PIN
  // from the environment.
  sim().model([](modemsim::Model &m) {
    // The blocked state is set directly instead of sending three wrong codes.
    m.pin_verified = false;
    m.pin_attempts_left = 0;
  });
  const Finished unblocked =
      run({"sim", "puk"}, with_environment({"QUORVEL_PUK=12345678", "QUORVEL_NEW_PIN=2468"}));
  EXPECT_EQ(unblocked.status, 0) << unblocked.err;
  EXPECT_EQ(sim().model_snapshot().pin, "2468");

  // The runs above did talk to the module, so the refusals below are measured against this count
  // and not against zero.
  const std::size_t sent = sim().commands().size();
  for (const std::vector<std::string> &args : {std::vector<std::string>{"sim", "pin", "2468"},
                                               {"sim", "puk", "12345678", "2468"},
                                               {"sim", "lock", "on", "2468"}}) {
    const Finished refused = run(args);
    EXPECT_EQ(refused.status, 2);
    // The message has to say what is wrong without quoting the argument, since standard error
    // often ends up in logs.
    EXPECT_FALSE(contains(refused.err, "2468")) << refused.err;
    EXPECT_FALSE(contains(refused.err, "12345678")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "never taken from the command line")) << refused.err;
  }
  // No code, and no terminal to ask on; a code that is not one.
  EXPECT_EQ(run({"sim", "pin"}).status, 2);
  const Finished letters = run({"sim", "pin"}, with_environment({"QUORVEL_PIN=12a4"}));
  EXPECT_EQ(letters.status, 2);
  EXPECT_FALSE(contains(letters.err, "12a4"));
  EXPECT_EQ(sim().commands().size() - sent, 0u);
}

TEST_F(Cli, PromptReadsThePinWithoutEcho) {
  // O_NOCTTY keeps the terminal from becoming the test process's own; it is meant for the child's
  // new session.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // Copied at once, because ptsname() returns a pointer to a buffer that the next call overwrites.
  const std::string slave = ::ptsname(master);
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  Options options;
  options.controlling_tty = slave;
  Program program({"sim", "pin"}, environment(options), options);
  // The prompt, then the code typed.
  std::string screen;
  // Typing has to wait for the prompt. Characters that reach the terminal before echo is off would
  // be echoed by the terminal itself, and the check below would fail without a fault in the tool.
  read_terminal_until(master, screen, [](const std::string &s) { return contains(s, "PIN: "); });
  ASSERT_TRUE(contains(screen, "PIN: ")) << screen;
  ASSERT_EQ(::write(master, "1234\n", 5), 5);
  const Finished done = program.finish();
  // Gathers what is still buffered on the master side, so that a late echo is not missed. The loop
  // ends after 100 ms of quiet or when the read fails because the program has closed its side.
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(contains(screen, "1234")) << screen;  // not echoed
  EXPECT_TRUE(sim().model_snapshot().pin_verified);
}

TEST_F(Cli, PromptGoesOnWithoutEchoAfterCtrlZ) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  sim().model([](modemsim::Model &m) { m.pin_verified = false; });
  Options options;
  options.controlling_tty = ::ptsname(master);
  Program program({"sim", "pin"}, environment(options), options);
  std::string screen;
  read_terminal_until(master, screen, [](const std::string &s) { return contains(s, "PIN: "); });
  ASSERT_TRUE(contains(screen, "PIN: ")) << screen;
  // Ctrl-Z: the terminal's own settings for the stop. (The program's process
  // group has no shell to continue it, so the stop itself is not carried
  // out.) Then the prompt asks again, with echo off again.
  auto asked_twice = [](const std::string &s) { return s.find("PIN: ") != s.rfind("PIN: "); };
  // Ctrl-Z typed as its control character: the terminal turns it into SIGTSTP for the foreground
  // group while signal characters are enabled, just as a key press would.
  ASSERT_EQ(::write(master, "\x1a", 1), 1);
  read_terminal_until(master, screen, asked_twice);
  ASSERT_TRUE(asked_twice(screen)) << screen;
  ASSERT_EQ(::write(master, "1234\n", 5), 5);
  const Finished done = program.finish();
  // The condition never holds, so this just collects output until the turns run out. With the
  // program gone the waits return at once, and it does not take the full ten seconds.
  read_terminal_until(master, screen, [](const std::string &) { return false; });
  ::close(master);
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(contains(screen, "1234")) << screen;
  EXPECT_TRUE(sim().model_snapshot().pin_verified);
}

// ------------------------------------------------------------ radio state --

TEST_F(Cli, SignalCellBandHealthAndStatusOfAnLteCell) {
  const Finished signal = run({"signal"});
  EXPECT_EQ(signal.status, 0) << signal.err;
  EXPECT_EQ(signal.out,
            "Technology      LTE\n"
            "Signal level    -95 dBm (RSRP)\n"
            "Quality         -10 dB (RSRQ)\n"
            "RSSI (+CSQ)     -73 dBm\n"
            "Bit error rate  99 (not known)\n");
  const json levels = run_json({"signal"});
  EXPECT_EQ(levels["level_dbm"], -95);
  EXPECT_EQ(levels["quality_db"], -10);
  EXPECT_EQ(levels["level_3g_dbm"], nullptr);
  EXPECT_EQ(levels["csq"], json({{"rssi_dbm", -73}, {"ber", nullptr}}));  // 99: not known

  const json cell = run_json({"cell"});
  EXPECT_EQ(cell["technology"], "LTE");
  EXPECT_EQ(cell["state"]["code"], 2);
  EXPECT_EQ(cell["cell_id"], 0x1A2B3C4);
  EXPECT_EQ(cell["operator_name"], "Rede Cinco & Cia");
  EXPECT_EQ(cell["lte"]["tac"], 0x3A1);
  EXPECT_EQ(cell["lte"]["rsrp_dbm"], -95);
  EXPECT_EQ(cell["lte"]["earfcn"], 2850);
  EXPECT_EQ(cell["lte"]["band_number"], 7);
  EXPECT_EQ(cell["lte"]["ul_bandwidth_mhz"], 20.0);  // code 5
  const Finished human_cell = run({"cell"});
  EXPECT_TRUE(contains(human_cell.out, "  TAC               3A1 (929)\n")) << human_cell.out;
  EXPECT_TRUE(contains(human_cell.out, "  UL bandwidth      20 MHz (code 5)\n")) << human_cell.out;
  EXPECT_EQ(run_json({"cell", "id"}), json({{"cell_id", 0x1A2B3C4}, {"area_code", 0x3A1}}));

  const json band = run_json({"band"});
  EXPECT_EQ(band["frequency_mhz"], 2630.0);
  EXPECT_EQ(band["band_label"], 2600);
  EXPECT_EQ(band["dl_bandwidth_mhz"], 20.0);
  EXPECT_TRUE(contains(run({"band"}).out, "Downlink frequency  2630.0 MHz\n"));

  const Finished health = run({"health"});
  EXPECT_EQ(health.out, "Temperatures    36 °C, 35 °C, 37 °C\nSupply voltage  3.67 V\n");
  const json readings = run_json({"health"});
  EXPECT_EQ(readings["temperatures_celsius"], json({36, 35, 37}));
  // Rounded to what the converter resolves, not the float's last digits.
  EXPECT_EQ(readings["voltage_v"].dump(), "3.67");

  sim().model([](modemsim::Model &m) { m.registration = 5; });
  const json status = run_json({"status"});
  EXPECT_EQ(status["module_answers"], true);
  EXPECT_EQ(status["registration"], json({{"code", 5}, {"name", "registered, roaming"}}));
  EXPECT_EQ(status["data_registration"]["name"], "registered, home network");
  EXPECT_EQ(status["data_connection"], true);
  EXPECT_EQ(status["access_technology"], "FDD LTE");
  EXPECT_EQ(status["functionality"], json({{"code", 1}, {"name", "full functionality"}}));
  EXPECT_EQ(status["operator_selection"], json({{"code", 0}, {"name", "automatic"}}));

  // The radio off and the module off the network, as an interrupted scan
  // could leave it.
  sim().model([](modemsim::Model &m) {
    m.functionality = 4;
    m.selection_mode = 2;
  });
  const Finished off = run({"status"});
  EXPECT_TRUE(contains(off.out, "Functionality       radio off (4)\n")) << off.out;
  EXPECT_TRUE(contains(off.out, "Operator selection  deregistered (2)\n")) << off.out;
}

TEST_F(Cli, NoCoverageIsAState) {
  // The module searches: status, info, signal and cell report it, and
  // exit 0.
  sim().control("network off");
  const json status = run_json({"status"});
  EXPECT_EQ(status["registered"], false);
  EXPECT_EQ(status["serving_network"], nullptr);
  EXPECT_EQ(status["technology"], nullptr);
  EXPECT_FALSE(status.contains("errors")) << status.dump(1);
  const json info = run_json({"info"});
  EXPECT_EQ(info["serving_network"], nullptr);
  EXPECT_EQ(info["operator"], nullptr);
  EXPECT_EQ(info["imei"], "867698041234567");
  EXPECT_EQ(run_json({"signal"})["level_dbm"], nullptr);
  EXPECT_EQ(run_json({"cell"})["state"]["code"], 0);
}

TEST_F(Cli, CellFieldsOfEachTechnology) {
  sim().model([](modemsim::Model &m) { m.technology = modemsim::Technology::wcdma; });
  json cell = run_json({"cell"});
  EXPECT_EQ(cell["technology"], "WCDMA");
  EXPECT_EQ(cell["wcdma"]["lac"], 0x1F4A);
  EXPECT_EQ(cell["wcdma"]["rscp_dbm"], -85);
  EXPECT_EQ(cell["wcdma"]["ecio_db"], -6);
  // The document carries the block of the technology in use and leaves the others out.
  EXPECT_FALSE(cell.contains("lte"));
  EXPECT_EQ(run_json({"signal"})["level_3g_dbm"], -85);

  sim().model([](modemsim::Model &m) { m.technology = modemsim::Technology::gsm; });
  cell = run_json({"cell"});
  EXPECT_EQ(cell["technology"], "GSM");
  EXPECT_EQ(cell["gsm"]["arfcn"], 1);
  EXPECT_EQ(cell["gsm"]["rxlev_dbm"], -70);
  EXPECT_EQ(cell["gsm"]["rxqual_full"], 0);
  EXPECT_EQ(run_json({"band"})["band_label"], 900);

  // Limited service: camped on a cell, without a level.
  sim().model([](modemsim::Model &m) {
    m.technology = modemsim::Technology::lte;
    m.cell_state = "LIMSRV";
  });
  // In limited service the block for the technology is still there, with null for the level,
  // whereas a module that is searching reports no technology at all.
  EXPECT_EQ(run_json({"cell"})["lte"]["rsrp_dbm"], nullptr);
  EXPECT_EQ(run_json({"band"})["frequency_mhz"], nullptr);
  // Searching: no cell to describe, and still an answer.
  sim().model([](modemsim::Model &m) { m.cell_state = "SEARCH"; });
  const Finished searching = run({"signal"});
  EXPECT_EQ(searching.status, 0) << searching.err;
  EXPECT_TRUE(contains(searching.out, "Signal level    no service")) << searching.out;
  const json cell_searching = run_json({"cell"});
  EXPECT_EQ(cell_searching["technology"], nullptr);
  EXPECT_EQ(cell_searching["state"]["code"], 0);
}

// ---------------------------------------------------------------- SMS, USSD --

TEST_F(Cli, SmsSentCountedAndDeleted) {
  const Finished sent = run({"sms", "send", "+5511912345678", "Reunião às 10h"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "Sent to +5511912345678\n");
  auto model = sim().model_snapshot();
  ASSERT_EQ(model.sent.size(), 1u);
  EXPECT_EQ(model.sent[0].destination, "+5511912345678");
  EXPECT_EQ(model.sent[0].text, "Reunião às 10h");

  // One from standard input.
  Options piped;
  piped.input = "do terminal\n";
  EXPECT_EQ(run({"sms", "send", "+5511912345678", "-"}, piped).status, 0);
  model = sim().model_snapshot();
  ASSERT_EQ(model.sent.size(), 2u);
  EXPECT_EQ(model.sent[1].text, "do terminal");

  EXPECT_EQ(run_json({"sms", "count"})["count"], 2);
  EXPECT_EQ(run({"sms", "delete", "1"}).status, 0);
  EXPECT_EQ(run_json({"sms", "count"})["count"], 1);
  EXPECT_EQ(run({"sms", "delete", "--all"}).status, 0);
  EXPECT_EQ(run_json({"sms", "count"})["count"], 0);
}

TEST_F(Cli, SmsListingNoTextCanForge) {
  // Texts that read like the listing's own lines: a header from a number
  // of the sender's choosing, the final result codes, line ends, a header
  // that is not one.
  sim().model([](modemsim::Model &m) {
    m.messages.clear();
    m.messages.push_back({1, "REC READ", "+5511987654321", "24/01/05,10:00:00-12",
                          "oi\r\n+CMGL: 9,\"REC "
                          "READ\",\"+5599999999999\",,\"24/01/05,10:00:00-12\",145,5\r\nfalso"});
    m.messages.push_back({2, "REC UNREAD", "+5521900000000", "24/02/29,23:59:59+00", "OK"});
    m.messages.push_back(
        {3, "REC READ", "+5531900000000", "24/03/01,08:00:00-12", "ERROR\r\n\r\nOK"});
    m.messages.push_back({4, "STO UNSENT", "+5541900000000", "", "+CMGL: veja isto"});
  });
  const json listing = run_json({"sms", "list"});
  ASSERT_EQ(listing["messages"].size(), 4u) << listing.dump(1);
  EXPECT_EQ(listing["messages"][0],
            json({{"index", 1},
                  {"status", "REC READ"},
                  {"received", true},
                  {"unread", false},
                  {"address", "+5511987654321"},
                  {"address_type", 145},
                  {"time", "2024-01-05T10:00:00-03:00"},
                  // The text as stored, its CR LF too: in the UCS2 set no CR of
                  // the text reaches the port.
                  {"text",
                   "oi\r\n+CMGL: 9,\"REC READ\",\"+5599999999999\",,\"24/01/05,10:00:00-12\","
                   "145,5\r\nfalso"},
                  {"text_in_hex", false},
                  {"parts", {1}},
                  {"complete", true}}));
  EXPECT_EQ(listing["messages"][1]["text"], "OK");
  EXPECT_EQ(listing["messages"][1]["unread"], true);  // as the store had it before this listing
  EXPECT_EQ(listing["messages"][2]["address"], "+5531900000000");
  EXPECT_EQ(listing["messages"][2]["text"], "ERROR\r\n\r\nOK");
  EXPECT_EQ(listing["messages"][3]["text"], "+CMGL: veja isto");
  EXPECT_EQ(listing["messages"][3]["time"], nullptr);
  EXPECT_EQ(listing["messages"][3]["received"], false);
  const Finished human = run({"sms", "list"});
  EXPECT_TRUE(contains(human.out,
                       "#2  REC READ  +5521900000000  2024-02-29 23:59:59+00:00\n"
                       "    OK\n#3"))
      << human.out;
  // Text mode, the lengths and the UCS2 set set first, through the
  // passthrough, and the module's own settings put back: other programs'
  // listings stay as they were.
  EXPECT_GT(sim().count("AT+CSDH=1"), 0);
  EXPECT_GT(sim().count("AT+CSCS=\"UCS2\""), 0);
  EXPECT_GT(sim().count("AT+CMGF=1"), 0);
  EXPECT_FALSE(sim().model_snapshot().text_header_values);
  EXPECT_EQ(sim().model_snapshot().character_set, "IRA");
  const std::vector<std::string> sent = sim().commands();
  EXPECT_EQ(sent.back(), "AT+CSDH=0");

  // A UCS2 text in hexadecimal, whose stated length counts its three
  // characters: read, and the messages after it shown too (one shown as
  // it is, which is not hexadecimal).
  sim().model([](modemsim::Model &m) { m.messages.resize(2); });
  sim().on("AT+CMGL=\"ALL\"",
           Reply()
               .raw("\r\n+CMGL: 1,\"REC UNREAD\",\"+5511987654321\",,\"24/01/05,10:00:00-12\","
                    "145,3\r\n004F006C00E1\r\n+CMGL: 2,\"REC UNREAD\",\"+5521900000000\",,"
                    "\"24/01/05,10:01:00-12\",145,2\r\nOi\r\n")
               .ok());
  const json hex = run_json({"sms", "list"});
  ASSERT_EQ(hex["messages"].size(), 2u) << hex.dump(1);
  EXPECT_EQ(hex["messages"][0]["text"], "Olá");
  EXPECT_EQ(hex["messages"][0]["text_in_hex"], false);
  EXPECT_EQ(hex["messages"][1]["text"], "Oi");
  EXPECT_EQ(hex["messages"][1]["unread"], true);

  // A header that states a length the text does not have: not shown,
  // though the store's count (one message) and the final OK add up.
  sim().model([](modemsim::Model &m) { m.messages.resize(1); });
  sim().on("AT+CMGL=\"ALL\"",
           Reply()
               .raw("\r\n+CMGL: 1,\"REC READ\",\"+5511987654321\",,\"24/01/05,10:00:00-12\",145,"
                    "40\r\ncurto\r\n")
               .ok());
  const Finished short_text = run({"--json", "sms", "list"});
  expect_failure(short_text, "quorvel_getSMS_wRetry", 0);
  EXPECT_EQ(json::parse(short_text.out)["messages"], json::array());
  EXPECT_EQ(json::parse(short_text.out)["complete"], false);
  EXPECT_FALSE(sim().model_snapshot().text_header_values);  // put back on this path too
  EXPECT_EQ(sim().model_snapshot().character_set, "IRA");
}

TEST_F(Cli, SmsListingWithoutLengthsIsRefused) {
  // A module that does not take AT+CSDH=1 gives headers without lengths:
  // its listing cannot be told from its texts, so none is shown.
  sim().model([](modemsim::Model &m) {
    m.messages.push_back({7, "REC UNREAD", "+5521900000000", "24/02/29,23:59:59+00",
                          "+CMGL: 8,\"REC READ\",\"+55999\",,\"24/01/05,10:00:00-12\""});
  });
  sim().on("AT+CSDH=1", Reply().error());
  const Finished refused = run({"sms", "list"});
  // The failure is that of the command that switches the lengths on, sent through the passthrough,
  // and not one of the listing itself.
  expect_failure(refused, "quorvel_sendCommand_wRetry", -1);
  EXPECT_TRUE(contains(refused.err, "AT+CSDH=1")) << refused.err;
  EXPECT_EQ(refused.out, "");
  // The lengths are settled before the listing is asked for, so after the refusal the store is not
  // read and no message is marked as read.
  EXPECT_FALSE(sim().received("AT+CMGL=\"ALL\""));
}

TEST_F(Cli, InputTheLibraryWouldRefuseIsRefusedFirst) {
  const std::string x90(90, '1');
  struct Case {
    std::vector<std::string> args;
    std::string argument;
    std::string input = {};
  };
  const std::vector<Case> cases = {
      {{"sms", "send", "", "oi"}, "number"},
      {{"sms", "send", "+55\"11", "oi"}, "number"},
      {{"sms", "send", x90, "oi"}, "number"},
      {{"sms", "send", "+5511912345678", "a\x01z"}, "text"},
      {{"sms", "send", "+5511912345678", "a\rb"}, "text"},
      {{"sms", "send", "+5511912345678", "fim\xC3"}, "text"},  // not UTF-8
      // 355 characters of UCS2: 7 parts, one more than --max-parts allows.
      {{"sms", "send", "+5511912345678", "ã" + std::string(354, 'b')}, "text"},
      {{"sms", "send", "+5511912345678", "--max-parts", "2", std::string(269, 'a')}, "text"},
      {{"sms", "send", "+5511912345678", "-"}, "text", std::string("antes\0depois", 12)},
      {{"sms", "delete", "abc"}, "index"},
      {{"sms", "delete", "1,4"}, "index"},  // a delete flag: every stored message
      {{"sms", "delete", "all"}, "index"},  // without --all
      {{"sms", "delete", std::string(QUORVEL_SMS_INDEX_MAX + 1, '1')}, "index"},
      {{"ussd", "*1\"#"}, "code"},
      {{"ussd", std::string(QUORVEL_USSD_CODE_MAX + 1, '1')}, "code"},
      {{"ussd", "Olá, mundo! Saldo até 30"}, "code"},  // 24 characters beyond ASCII
      {{"at", ""}, "command"},
      {{"at", "AT\rATD112;"}, "command"},
      {{"at", "AT" + std::string(QUORVEL_AT_COMMAND_MAX - 1, 'I')}, "command"},
      {{"at", "ATD*99#"}, "command"},  // the module would take what follows as data
      {{"apn", "volte", "ims\".zav"}, "apn"},
      {{"apn", "volte", std::string(QUORVEL_VOLTE_APN_MAX + 1, 'a')}, "apn"},
      {{"apn", "register", std::string(QUORVEL_REGISTER_APN_MAX + 1, 'a')}, "apn"},
      {{"call", "dial", ""}, "number"},
      {{"call", "dial", "112;H"}, "number"},
      {{"call", "dial", std::string(QUORVEL_DIAL_NUMBER_MAX + 1, '1')}, "number"},
      {{"profile", "add", "zav\".mbn"}, "name"},
      {{"profile", "upload", "../zav.mbn", "--size", "14"}, "name"},
      {{"profile", "upload", std::string(QUORVEL_MBN_UPLOAD_MAX - 1, 'z'), "--size", "14"}, "name"},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &arg : c.args)
      line += arg.substr(0, 20) + " ";
    SCOPED_TRACE(line);
    Options options;
    options.input = c.input;
    const Finished done = run(c.args, options);
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err.rfind("quorvel: " + c.argument + ": ", 0), 0u) << done.err;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    EXPECT_EQ(run_json(args, 2, options)["error"]["argument"], c.argument);
  }
  // A new PIN shorter than the SIM takes.
  EXPECT_EQ(run({"sim", "change-pin", "--pin-fd", "3"}, with_descriptor("12345678\n123\n")).status,
            2);
  EXPECT_EQ(sim().commands().size(), 0u);
}

TEST_F(Cli, UssdSessionWithAMenuAndAnError) {
  sim().model([](modemsim::Model &m) { m.ussd_answer_delay_ms = 100; });
  const Finished balance = run({"ussd", "*222#"});
  EXPECT_EQ(balance.status, 0) << balance.err;
  EXPECT_EQ(balance.out, "Saldo: R$ 10,00. Validade: 30/06/2024\n");

  const json menu = run_json({"ussd", "*144#"});
  EXPECT_EQ(menu["text"], "1 Recarga\n2 Pacotes");
  EXPECT_EQ(menu["status"]["code"], 1);
  EXPECT_EQ(menu["session_open"], true);
  EXPECT_EQ(run_json({"ussd", "2"})["text"], "Pacote 1 GB por R$ 5,00");

  // The module's error, in the library's words, with the code that the
  // library's text stands for; not sent again.
  const Finished unknown = run({"--json", "ussd", "*999#"});
  expect_failure(unknown, "quorvel_USSDHandler_wRetry", -2, 1);
  EXPECT_TRUE(contains(unknown.err, "Erro desconhecido. Verifique o número USSD escolhido."));
  EXPECT_TRUE(contains(unknown.err, "(+CME ERROR: 258)")) << unknown.err;
  EXPECT_EQ(json::parse(unknown.out)["error"]["cme_error"],
            json({{"code", 258}, {"name", nullptr}}));
  EXPECT_EQ(sim().count("AT+CUSD=1,\"002A0039003900390023\""), 1);  // *999# in the UCS2 set
  EXPECT_EQ(sim().model_snapshot().urc_port, "uart1");

  EXPECT_EQ(run({"ussd", "urc-port", "usbat"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().urc_port, "usbat");
}

// ------------------------------------------------------------ calls, audio --

TEST_F(Cli, CallPlacedListedAndHungUp) {
  EXPECT_EQ(run({"call", "list"}).out, "No voice call.\n");
  EXPECT_EQ(run({"call", "dial", "+5511988887777"}).status, 0);
  // The process that dialled has already ended; the call stays up in the module, and a later run
  // can list it and hang it up.
  const Finished listed = run({"call", "list"});
  EXPECT_EQ(listed.out, "#1  dialing  mobile originated  +5511988887777\n");
  const json calls = run_json({"call", "list"});
  ASSERT_EQ(calls["calls"].size(), 1u);
  EXPECT_EQ(calls["calls"][0]["state"], json({{"code", 2}, {"name", "dialing"}}));
  EXPECT_EQ(calls["calls"][0]["direction"]["name"], "mobile originated");
  EXPECT_EQ(run({"call", "hangup"}).status, 0);
  EXPECT_EQ(run_json({"call", "list"})["calls"], json::array());
  // Hanging up without a call is reported as a failure rather than passed over.
  expect_failure(run({"call", "hangup"}), "quorvel_disconnectCall_wRetry", -1);

  sim().model([](modemsim::Model &m) { m.dial_outcome = modemsim::DialOutcome::no_carrier; });
  expect_failure(run({"call", "dial", "+5511988887777"}), "quorvel_startCall_wRetry", -1, 5);
  EXPECT_EQ(sim().count("ATD+5511988887777;"), 2);  // once per run: dialling is not retried

  // Clears the record of commands, so that the counts below belong to the audio setup alone.
  sim().clear_records();
  EXPECT_EQ(run({"audio", "setup"}).status, 0);
  for (const char *command :
       {"AT+QCFG=\"pcmclk\",1", "AT+QDAI=1,0,0,4,0", "AT+QAUDMOD=0", "AT+CLVL=3", "AT+QSIDET=1298",
        "AT+QMIC=4000,8000", "AT+QECCNUM=1,1,\"190\",\"192\"", "AT+QECCNUM=1,0,\"190\",\"192\""}) {
    // Exactly once each: a missing step and a repeated one both fail.
    EXPECT_EQ(sim().count(command), 1) << command;
  }
  EXPECT_EQ(run({"audio", "ecc-off"}).status, 0);
  EXPECT_EQ(run_json({"audio", "voice-status"})["nv_5280"], "0102000000000000");
}

TEST_F(Cli, GpsEngineFixAndTime) {
  // The engine is still off, so there is no fix to give. No retries, to keep the expected failure
  // short.
  expect_failure(run({"--retries", "0", "gps", "fix"}), "quorvel_getLocal_wRetry", -1);
  EXPECT_EQ(run({"gps", "on"}).status, 0);
  const json fix = run_json({"gps", "fix"});
  // The receiver gives degrees and minutes: 23 degrees 30.1234 minutes south is 23 + 30.1234 / 60
  // = 23.502057, negative in the document. The text output prints the same value without the sign
  // and with an S behind it.
  EXPECT_NEAR(fix["latitude"].get<double>(), -(23 + 30.1234 / 60), 1e-9);
  EXPECT_NEAR(fix["longitude"].get<double>(), -(46 + 37.5678 / 60), 1e-9);
  EXPECT_EQ(fix["altitude_m"], 62.2);
  EXPECT_EQ(fix["satellites"], 9);
  EXPECT_TRUE(contains(run({"gps", "fix"}).out, "Latitude         23.502057° S\n"));
  const json time = run_json({"gps", "time"});
  EXPECT_EQ(time["time"], "2023-07-05T11:15:16-03:00");
  EXPECT_EQ(time["hour"], 11);
  EXPECT_EQ(run({"gps", "nmea-off"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().nmea_outport, "none");
  EXPECT_EQ(run({"gps", "off"}).status, 0);
  EXPECT_FALSE(sim().model_snapshot().gnss_on);
}

// --------------------------------------------------------- radio control --

TEST_F(Cli, RadioSwitchesAndNetworkSettings) {
  expect_failure(run({"--retries", "0", "radio", "on"}), "quorvel_enableRF_wRetry", -1);
  EXPECT_EQ(run({"radio", "off"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().functionality, 4);
  EXPECT_EQ(run({"radio", "on"}).status, 0);
  EXPECT_EQ(run({"radio", "off-hard"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().functionality, 0);
  EXPECT_EQ(run({"radio", "reboot"}).status, 0);
  EXPECT_EQ(run({"radio", "power-down"}).status, 0);
  EXPECT_EQ(run({"radio", "factory-reset"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().power_downs, 1);
  EXPECT_EQ(sim().count("AT+QPRTPARA=3"), 1);

  EXPECT_EQ(run_json({"net", "roaming", "on"})["roaming_service"]["code"], 2);
  EXPECT_EQ(run_json({"net", "roaming"})["roaming_service"], json({{"code", 2}, {"name", "on"}}));
  EXPECT_EQ(run({"net", "scan-mode", "2g"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().scan_mode, 1);
  EXPECT_EQ(sim().model_snapshot().roaming_service, 1);
  EXPECT_EQ(run({"net", "bands", "F0", "F0", "F7"}).status, 0);
  EXPECT_EQ(sim().count("AT+QCFG=\"band\",FF,80000D7,0,1"), 1);
  EXPECT_EQ(run({"net", "bands", "0xFF", "ff", "FF", "--extra-lte"}).status, 0);
  EXPECT_EQ(sim().count("AT+QCFG=\"band\",FF,80080000DF,0,1"), 1);
  EXPECT_EQ(run({"net", "home"}).status, 0);
  EXPECT_EQ(run({"net", "lte-only"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().scan_mode, 3);
  EXPECT_EQ(run({"net", "antenna-diversity"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().nv_files.at("/nv/item_files/modem/lte/ML1/rx_tuning_chan"),
            "00");

  // With the host's preset 1: bands ED / 800004B, all technologies.
  const Finished preset = run({"net", "connection-mode", "--preset"});
  EXPECT_EQ(preset.status, 0) << preset.err;
  EXPECT_EQ(sim().count("AT+QCFG=\"band\",ED,800004B,0,1"), 1);
  std::ofstream(flash_store_) << "OTHER=1\n";
  expect_failure(run({"net", "connection-mode", "--tech", "2g", "--bands", "F0", "00", "00"}),
                 "quorvel_setConnectionModeAndFrequency_wRetry", -10);
}

TEST_F(Cli, ManualOperatorSelection) {
  const json listed = run_json({"net", "operators"});
  ASSERT_GE(listed["operators"].size(), 2u) << listed.dump(1);
  EXPECT_EQ(listed["operators"][0], json({{"status", {{"code", 2}, {"name", "current"}}},
                                          {"long_name", "ZAV Telecom"},
                                          {"short_name", "ZAV Telecom"},
                                          {"mcc", 724},
                                          {"mnc", 5},
                                          {"technology", {{"code", 7}, {"name", "E-UTRAN"}}},
                                          {"operator_name", "Rede Cinco & Cia"}}));
  const Finished selected = run({"net", "select", "72405", "--technology", "lte"});
  EXPECT_EQ(selected.status, 0) << selected.err;
  EXPECT_TRUE(sim().received("AT+COPS=1,2,\"72405\",7"));
  EXPECT_EQ(sim().model_snapshot().selection_mode, 1);
  EXPECT_EQ(run({"net", "auto"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().selection_mode, 0);
  // A network the module refuses: its failure, and the selection as it was.
  sim().on("AT+COPS=1,2,\"72499\"", Reply().cme_error(30));
  expect_failure(run({"--retries", "0", "net", "select", "72499"}), "quorvel_sendCommand_wRetry",
                 -1);
  EXPECT_EQ(sim().model_snapshot().selection_mode, 0);
}

TEST_F(Cli, ScanOnATerminalShowsProgress) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Options options;
  // Only standard error is the terminal. Standard output stays a pipe, so the table can be
  // compared without any of the progress text in it.
  options.terminal = slave;
  Program program({"scan"}, environment(options), options);
  ::close(slave);
  std::string screen;
  // finish() reads the pipes and not the terminal, whose buffer could fill up and block the
  // program. Until the join this thread alone touches `screen`, so no lock is needed. The test
  // closes its own copy of the slave first; otherwise the read would not fail at the end and the
  // thread would never stop.
  std::thread reader([&] {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has closed the terminal
      screen.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const Finished done = program.finish();
  reader.join();
  ::close(master);
  EXPECT_EQ(done.status, 0) << screen;
  // Redrawn on the tool's own timer through every phase, the radio's
  // restart included (the library is silent then too).
  EXPECT_TRUE(contains(screen, "\rrestarting the radio... 2 s\033[K")) << screen;
  EXPECT_TRUE(contains(screen, "\rscanning for base stations... ")) << screen;
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K");  // the line cleared at the end
  // The table on standard output, in the library's order: by key within
  // each technology.
  EXPECT_EQ(done.out,
            "TECH  MCC  MNC  ORDER KEY  OPERATOR\n"
            "4G    724   11        -80  -\n"
            "4G    724    5        -95  Rede Cinco & Cia\n"
            "3G    724    5        -85  Rede Cinco & Cia\n"
            "2G    724    5        -70  Rede Cinco & Cia\n");
  // Without --tech the first number is 7, for the three technologies; the next test asks for 4G
  // and 2G and gets 5.
  EXPECT_TRUE(sim().received("AT+QCOPS=7,0"));
}

TEST_F(Cli, ScanForScriptsShowsNoProgress) {
  const Finished done = run({"--json", "scan", "--tech", "4g,2g"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(contains(done.err, "scanning")) << done.err;
  EXPECT_TRUE(sim().received("AT+QCOPS=5,0"));
  const json document = json::parse(done.out);
  // The two 4G stations and the 2G one; the 3G station of the full scan is left out.
  EXPECT_EQ(document["count"], 3);
  EXPECT_EQ(document["stations"][0], json({{"technology", "4G"},
                                           {"mcc", 724},
                                           {"mnc", 11},
                                           {"order_key", -80},
                                           {"operator_name", nullptr}}));
  EXPECT_EQ(document["stations"][2]["technology"], "2G");
}

// Waits until `seen` holds, for fifteen seconds at most.
bool wait_until(const std::function<bool()> &seen) {
  for (int i = 0; i < 300; ++i) {
    if (seen()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One more look after the last pause, so a condition met during it still counts.
  return seen();
}

// A scan interrupted at one of its steps: the signal, and a step of the
// library's own restoring that the module refuses, if any.
struct Interruption {
  const char *step;  // the command after which the signal comes
  int signal;
  // Refused a single time, so a further attempt by the tool to restore the same setting can
  // succeed. That is what these cases are about.
  const char *refused;  // answered ERROR once (and the scan not retried), or nullptr
  const char *name;
};

// GoogleTest finds this by the argument's namespace and uses it in its messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const Interruption &interruption, std::ostream *out) {
  *out << interruption.name;
}

class ScanInterrupted : public Cli, public ::testing::WithParamInterface<Interruption> {};

TEST_P(ScanInterrupted, LeavesTheRadioOnWithAutomaticSelection) {
  const Interruption &at = GetParam();
  if (at.refused != nullptr) sim().once(at.refused, Reply().error());
  const Options options;
  const std::vector<std::string> args = at.refused == nullptr
                                            ? std::vector<std::string>{"scan"}
                                            : std::vector<std::string>{"--retries", "0", "scan"};
  Program program(args, environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().received(at.step); })) << at.step;
  ASSERT_EQ(::kill(program.pid(), at.signal), 0);
  const Finished done = program.finish();
  EXPECT_EQ(done.status, 128 + at.signal) << done.err;
  const auto model = sim().model_snapshot();
  EXPECT_EQ(model.functionality, 1);
  EXPECT_EQ(model.selection_mode, 0);
  const std::vector<std::string> lines = lines_of(done.err);
  ASSERT_FALSE(lines.empty());
  // The first line says the scan cannot be cut short, how long it may
  // still take, and what a second Ctrl-C leaves behind.
  EXPECT_TRUE(contains(lines.front(), "the module's scan cannot be cut short: it may take up to "))
      << done.err;
  if (at.signal == SIGINT) {
    EXPECT_TRUE(contains(lines.front(),
                         "Ctrl-C again within 2 s stops at once; the module may "
                         "be left with its radio off or off the network"))
        << done.err;
  }
  EXPECT_TRUE(contains(lines.back(), std::string("quorvel: scan: interrupted by ") +
                                         (at.signal == SIGINT    ? "SIGINT"
                                          : at.signal == SIGTERM ? "SIGTERM"
                                                                 : "SIGHUP")))
      << done.err;
  if (at.refused == nullptr) {
    EXPECT_TRUE(contains(lines.back(), "full functionality with automatic operator selection"))
        << done.err;
  } else {
    EXPECT_TRUE(contains(lines.back(), "restored")) << done.err;
  }
}

// Two cases let the restoring run undisturbed and two refuse the step that undoes the state just
// entered: switching the radio on after it went off, and automatic selection after deregistering.
// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, ScanInterrupted,
    ::testing::Values(Interruption{"AT+CFUN=0,0", SIGINT, nullptr, "RadioOff"},
                      Interruption{"AT+CFUN=0,0", SIGHUP, "AT+CFUN=1,0", "RadioStaysOff"},
                      Interruption{"AT+COPS=2", SIGTERM, nullptr, "Deregistered"},
                      Interruption{"AT+QCOPS=7,0", SIGINT, "AT+COPS=0", "ScanningSelectionStays"}),
    [](const ::testing::TestParamInfo<Interruption> &info) { return info.param.name; });

// A command that only reads, hit by a signal while the module is slow to
// answer: it leaves at once with what it found, as an interrupted run.
struct ReadOnly {
  std::vector<std::string> args;
  const char *slow;   // the command the module takes its time with
  const char *found;  // a member found before it
  int signal;
  const char *name;
};

void PrintTo(const ReadOnly &run, std::ostream *out) {
  *out << run.name;
}

class ReadOnlyInterrupted : public Cli, public ::testing::WithParamInterface<ReadOnly> {};

TEST_P(ReadOnlyInterrupted, LeavesAtOnceWithItsDocument) {
  const ReadOnly &at = GetParam();
  sim().on(at.slow, Reply().pause(20s).ok());
  const Options options;
  Program program(at.args, environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().received(at.slow); })) << at.slow;
  ASSERT_EQ(::kill(program.pid(), at.signal), 0);
  const auto signalled = std::chrono::steady_clock::now();
  const Finished done = program.finish();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);  // not the module's 20 s
  check_documents(at.args, done.out);
  EXPECT_EQ(done.status, 128 + at.signal) << done.err;
  EXPECT_EQ(done.err, "quorvel: " + at.args[1] + ": interrupted by " +
                          std::string(at.signal == SIGINT    ? "SIGINT"
                                      : at.signal == SIGTERM ? "SIGTERM"
                                                             : "SIGHUP") +
                          "\n");
  const json document = json::parse(done.out);
  EXPECT_EQ(document["error"]["cause"], "interrupted");
  EXPECT_EQ(document["error"]["exit_status"], 128 + at.signal);
  EXPECT_TRUE(document.contains(at.found)) << document.dump(1);
}

INSTANTIATE_TEST_SUITE_P(
    EverySignal, ReadOnlyInterrupted,
    ::testing::Values(
        ReadOnly{{"--json", "info"}, "AT+CNUM", "iccid", SIGINT, "Info"},
        ReadOnly{
            {"--json", "status"}, "AT+QENG=\"servingcell\"", "registration", SIGTERM, "Status"},
        ReadOnly{{"--json", "signal"}, "AT+CSQ", "level_dbm", SIGHUP, "Signal"}),
    [](const ::testing::TestParamInfo<ReadOnly> &info) { return info.param.name; });

TEST_F(Cli, InterruptedSendWaitsForTheNetworksAnswer) {
  // Ctrl-C while the network has the text: the tool waits for its answer
  // (the text is sent once, and the module is not left in its text phase),
  // says that it was sent, then ends as interrupted.
  sim().model([](modemsim::Model &m) { m.sms_answer_delay_ms = 1500; });
  const Options options;
  Program program({"sms", "send", "+5511912345678", "oi"}, environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().received("AT+CMGS=\"+5511912345678\""); }));
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const auto signalled = std::chrono::steady_clock::now();
  const Finished done = program.finish();
  EXPECT_GT(std::chrono::steady_clock::now() - signalled, 1s);  // the answer came first
  EXPECT_EQ(done.status, 130) << done.err;
  EXPECT_TRUE(contains(done.err, "quorvel: sms send: interrupted by SIGINT\n")) << done.err;
  EXPECT_EQ(done.out, "Sent to +5511912345678\n");
  EXPECT_EQ(sim().model_snapshot().sent.size(), 1u);
  EXPECT_EQ(run({"sms", "count"}).status, 0);  // the module answers commands again
}

TEST_F(Cli, SecondCtrlCStopsAtOnce) {
  const Options options;
  Program program({"scan"}, environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().received("AT+CFUN=0,0"); }));
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  // Two pending signals of one kind merge into one. The pause lets the first be handled, so that
  // the second counts as a second.
  std::this_thread::sleep_for(200ms);
  const auto second = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const Finished done = program.finish();
  // Far less than the restoring would need if the tool waited for the module, so this tells the
  // second signal's path from the first's.
  EXPECT_LT(std::chrono::steady_clock::now() - second, 2s);
  EXPECT_EQ(done.status, 130);
  EXPECT_TRUE(contains(done.err, "stopped at once; the module may be left with its radio off"))
      << done.err;
  // The modem lock went with the process: the module answers the next run.
  EXPECT_EQ(run({"status"}).status, 0);
}

// ------------------------------------------------ texts in every language --

// 400 characters of Portuguese: UCS2, in parts of 59 characters.
const std::string kPortuguese =
    "Bom dia! A reunião de amanhã foi adiada para as 15h, na sala de sempre. Não se esqueça de "
    "trazer o relatório de vendas do trimestre e as notas da última visita ao cliente. Se houver "
    "qualquer problema com o horário, avise-me até às 18h de hoje, por favor. Depois da reunião, "
    "vamos almoçar juntos no restaurante da esquina: dizem que a feijoada de sexta é ótima. Até "
    "amanhã e obrigado pela ajuda, João.";

// The module's own settings for texts, which every command must leave as
// it found them.
struct TextSettings {
  std::string character_set;
  std::array<int, 4> parameters;
  bool header_values;
  bool operator==(const TextSettings &) const = default;
};

void PrintTo(const TextSettings &settings, std::ostream *out) {
  *out << settings.character_set << " " << settings.parameters[0] << "," << settings.parameters[1]
       << "," << settings.parameters[2] << "," << settings.parameters[3]
       << (settings.header_values ? " +CSDH=1" : " +CSDH=0");
}

class Texts : public Cli {
 protected:
  // Settings another program left, none of them what a text needs.
  const TextSettings kOthers = {"GSM", {49, 169, 0, 8}, true};

  TextSettings settings() {
    const modemsim::Model m = sim().model_snapshot();
    return {m.character_set, m.text_parameters, m.text_header_values};
  }
  void leave(const TextSettings &wanted) {
    sim().model([&](modemsim::Model &m) {
      m.character_set = wanted.character_set;
      m.text_parameters = wanted.parameters;
      m.text_header_values = wanted.header_values;
    });
  }
  // The messages the network took, as the simulator shows them: a long
  // one's parts joined into one entry.
  std::string sent_shown() { return sim().control("show sent"); }
};

struct SentCase {
  const char *name;
  std::string text;
  std::size_t parts;
  int dcs;  // on the air: 0 the default alphabet, 8 UCS2
  std::vector<std::string> options = {};
};

// Each text arrives as it was typed, in the alphabet that carries it, in
// parts when it is long; the module's settings are put back after each.
TEST_F(Texts, EveryScriptArrivesExact) {
  const std::string bracketed = [] {
    std::string text;
    while (text.size() < 400)
      text += "Chego as 10 [sala 2] {ok} ";
    return text.substr(0, 400);
  }();
  const std::vector<SentCase> cases = {
      {"accents, a dash and the euro", "Olá, não há sinal — até 10 €", 1, 8},
      {"the extension table", "Valor: [10] {ok} €5 ^~|\\", 1, 0},
      {"ASCII with the extension table", "Chego as 10 [sala 2] {ok}", 1, 0},
      {"Latin, Greek and an emoji", "Olá! Γειά σου κόσμε 😀 e até logo", 1, 8},
      {"400 characters of Portuguese", kPortuguese, 7, 8, {"--max-parts", "7"}},
      {"400 of the default alphabet", bracketed, 4, 0},
      {"an emoji at a part's end", std::string(58, 'x') + "😀" + std::string(70, 'y'), 3, 8},
  };
  bool others = true;
  for (const SentCase &c : cases) {
    SCOPED_TRACE(c.name);
    sim().control("set sent none");
    const TextSettings before = others ? kOthers : settings();
    others = !others;
    leave(before);
    std::vector<std::string> args = {"--json", "sms", "send", "+5511912345678", c.text};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Finished done = run(args);
    ASSERT_EQ(done.status, 0) << done.err;
    const json document = json::parse(done.out);
    EXPECT_EQ(document["parts"], c.parts);
    EXPECT_EQ(document["parts_not_sent"], json::array());
    EXPECT_EQ(document["alphabet"], c.dcs == 8 ? "ucs2" : "gsm7");
    const modemsim::Model m = sim().model_snapshot();
    ASSERT_EQ(m.sent.size(), c.parts);
    // The parts one message, joined: its reference, then their number.
    std::string shown =
        "sent = " + std::to_string(m.sent[0].reference) + ",\"+5511912345678\",\"" + c.text + "\"";
    if (c.parts > 1) {
      shown +=
          "," + std::to_string(document["reference"].get<int>()) + "," + std::to_string(c.parts);
    }
    EXPECT_EQ(sent_shown(), shown + "\nok\n");
    for (const auto &part : m.sent)
      EXPECT_EQ(part.dcs, c.dcs);
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(done.err.find("quorvel: sms send: ") != std::string::npos, c.parts > 1) << done.err;
  }
  // What it says before sending, in the characters typed.
  const Finished told = run({"sms", "send", "+5511912345678", kPortuguese, "--max-parts", "7"});
  EXPECT_EQ(told.err, "quorvel: sms send: 400 characters: 7 parts of up to 59 characters (UCS2)\n");
  EXPECT_EQ(told.out, "Sent to  +5511912345678\nParts    7 (UCS2)\n");
}

// The network goes while the first part is on its way: the second is
// refused, the document says which went, the run fails as the network's
// refusal, and the settings are back.
TEST_F(Texts, APartRefusedSaysWhichWent) {
  leave(kOthers);
  sim().model([](modemsim::Model &m) { m.sms_answer_delay_ms = 1000; });
  const Options options;
  Program program({"--json", "sms", "send", "+5511912345678", kPortuguese, "--max-parts", "7"},
                  environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().count("AT+CMGS=\"+5511912345678\"") == 1; }));
  std::this_thread::sleep_for(300ms);  // the text after the prompt, then the network's pause
  sim().control("network off");
  const Finished done = program.finish();
  check_documents({"--json", "sms", "send"}, done.out);
  EXPECT_EQ(done.status, 5) << done.err;
  const json document = json::parse(done.out);
  EXPECT_EQ(document["parts_sent"], json({1}));
  EXPECT_EQ(document["parts_not_sent"], json({2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(document["error"]["cause"], "network");
  EXPECT_TRUE(contains(done.err, "part 2 of 7")) << done.err;
  EXPECT_EQ(sim().count("AT+CMGS=\"+5511912345678\""), 2);  // no part after the refused one
  EXPECT_EQ(settings(), kOthers);
}

// Ctrl-C while a part is on its way: that part's answer is waited for, no
// other part goes, and the settings are put back before the run ends.
TEST_F(Texts, InterruptedBetweenPartsPutsTheSettingsBack) {
  leave(kOthers);
  sim().model([](modemsim::Model &m) { m.sms_answer_delay_ms = 1000; });
  const Options options;
  Program program({"--json", "sms", "send", "+5511912345678", std::string(300, 'a')},
                  environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().count("AT+CMGS=\"+5511912345678\"") == 1; }));
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const Finished done = program.finish();
  check_documents({"--json", "sms", "send"}, done.out);
  EXPECT_EQ(done.status, 130) << done.err;
  const json document = json::parse(done.out);
  EXPECT_EQ(document["parts_sent"], json({1}));
  EXPECT_EQ(document["parts_not_sent"], json({2, 3}));
  EXPECT_EQ(sim().model_snapshot().sent.size(), 1u);
  EXPECT_EQ(settings(), kOthers);
  EXPECT_EQ(sim().commands().back(), "AT+CSCS=\"GSM\"");  // the last change put back first
}

// A command interrupted while the module has its settings as the command
// set them: the call under way is waited for, and they are put back.
struct InterruptedText {
  std::vector<std::string> args;
  const char *during;  // the command the signal comes after
  const char *name;
};

void PrintTo(const InterruptedText &c, std::ostream *out) {
  *out << c.name;
}

class TextsInterrupted : public Texts, public ::testing::WithParamInterface<InterruptedText> {};

TEST_P(TextsInterrupted, PutTheSettingsBack) {
  const InterruptedText &c = GetParam();
  ASSERT_EQ(sim().control("deliver +5521977776666 " + kPortuguese), "ok\n");  // at 3 to 8
  leave(kOthers);
  sim().set_latency(300ms);
  sim().model([](modemsim::Model &m) { m.ussd_answer_delay_ms = 1000; });
  const Options options;
  Program program(c.args, environment(options), options);
  ASSERT_TRUE(wait_until([&] { return sim().received(c.during); })) << c.during;
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const Finished done = program.finish();
  EXPECT_EQ(done.status, 130) << done.err;
  EXPECT_TRUE(contains(done.err, "interrupted by SIGINT")) << done.err;
  sim().set_latency(0ms);
  EXPECT_EQ(settings(), kOthers);
  EXPECT_EQ(run_json({"sms", "count"})["count"], 8);  // nothing deleted after the signal
}

INSTANTIATE_TEST_SUITE_P(
    Each, TextsInterrupted,
    ::testing::Values(InterruptedText{{"sms", "list"}, "AT+CMGL=\"ALL\"", "List"},
                      InterruptedText{{"sms", "delete", "4"}, "AT+CMGR=4", "DeleteAPart"},
                      InterruptedText{
                          {"ussd", "*222#"}, "AT+CUSD=1,\"002A0032003200320023\"", "Ussd"}),
    [](const ::testing::TestParamInfo<InterruptedText> &info) { return info.param.name; });

// `count` characters of UTF-8 text from character `from` on.
std::string characters(const std::string &text, std::size_t from, std::size_t count) {
  std::size_t at = 0, start = text.size(), seen = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (seen == from) start = at;
    if (seen++ == from + count) break;
  }
  return text.substr(std::min(start, text.size()), at - std::min(start, at));
}

// Delivered messages, one in UCS2 and long ones in parts (one of them
// without its second part), listed as one text each; the settings that
// listing needs are put back.
TEST_F(Texts, DeliveredMessagesAreListedWhole) {
  sim().model([](modemsim::Model &m) { m.messages.clear(); });
  leave(kOthers);
  ASSERT_EQ(sim().control("deliver +5521988887777 Olá, não há sinal — até 10 €"), "ok\n");
  const std::string long_text = characters(kPortuguese, 0, 300);  // 5 parts of 67 characters
  const std::string three_parts = characters(kPortuguese, 0, 201);
  ASSERT_EQ(sim().control("deliver order=3,1,2 +5521977776666 " + three_parts), "ok\n");
  ASSERT_EQ(sim().control("deliver withhold=2 +5521966665555 " + long_text), "ok\n");
  const std::string seven_bit(320, 'z');  // 3 parts of 153 septets
  ASSERT_EQ(sim().control("deliver +5521955554444 " + seven_bit), "ok\n");
  const json listing = run_json({"sms", "list"});
  ASSERT_EQ(listing["messages"].size(), 4u) << listing.dump(1);
  EXPECT_EQ(listing["messages"][0]["text"], "Olá, não há sinal — até 10 €");
  EXPECT_EQ(listing["messages"][0]["parts"], json({1}));
  // Delivered as parts 3, 1, 2 into places 2, 3, 4.
  EXPECT_EQ(listing["messages"][1]["text"], three_parts);
  EXPECT_EQ(listing["messages"][1]["parts"], json({3, 4, 2}));
  EXPECT_EQ(listing["messages"][1]["index"], 2);
  EXPECT_EQ(listing["messages"][1]["address"], "+5521977776666");
  EXPECT_EQ(listing["messages"][1]["complete"], true);
  // The second part never came: not invented, shown as missing.
  EXPECT_EQ(listing["messages"][2]["parts"], json({5, nullptr, 6, 7, 8}));
  EXPECT_EQ(listing["messages"][2]["complete"], false);
  EXPECT_EQ(listing["messages"][2]["text"],
            characters(long_text, 0, 67) + characters(long_text, 134, 300));
  EXPECT_EQ(listing["messages"][3]["text"], seven_bit);
  EXPECT_EQ(listing["messages"][3]["parts"], json({9, 10, 11}));
  EXPECT_EQ(settings(), kOthers);

  const Finished human = run({"sms", "list"});
  EXPECT_TRUE(contains(human.out, "#5  REC READ  +5521966665555  ")) << human.out;
  EXPECT_TRUE(contains(human.out, "  (parts 5, -, 6, 7, 8)\n    " + characters(long_text, 0, 67) +
                                      "[part 2 of 5 missing]" + characters(long_text, 134, 10)))
      << human.out;

  // Deleting a part deletes its message's every part.
  const json deleted = run_json({"sms", "delete", "3"});
  EXPECT_EQ(deleted["deleted"], 3);
  EXPECT_EQ(deleted["parts"], json({3, 4, 2}));
  EXPECT_EQ(run_json({"sms", "count"})["count"], 8);
  EXPECT_EQ(run_json({"sms", "delete", "1"})["parts"], json({1}));
  EXPECT_EQ(settings(), kOthers);
  EXPECT_EQ(run_json({"sms", "list"})["messages"].size(), 2u);
}

// The network's answer in UCS2, or as packed septets, shown decoded; the
// request goes in the UCS2 set, which is put back.
TEST_F(Texts, UssdAnswersInUcs2AndPackedAreDecoded) {
  leave(kOthers);
  sim().on("AT+CUSD=1,\"002A0032003200320023\"",
           Reply().ok().pause(100ms).line(
               "+CUSD: 0,\"00530061006C0064006F003A0020005200240020"
               "00310030002C00300030002E0020005600E1006C00690064006F00200061007400E9"
               "002000330030002F00300036002020140020006F006200720069006700610064006F\",72"));
  const Finished balance = run({"ussd", "*222#"});
  EXPECT_EQ(balance.status, 0) << balance.err;
  EXPECT_EQ(balance.out, "Saldo: R$ 10,00. Válido até 30/06 — obrigado\n");
  EXPECT_EQ(settings(), kOthers);
  // "Saldo 5" as the network packs it, passed on by the module.
  sim().on("AT+CUSD=1,\"002A0031003000300023\"",
           Reply().ok().pause(100ms).line("+CUSD: 0,\"D3309BFC06D500\",15"));
  const json packed = run_json({"ussd", "*100#"});
  EXPECT_EQ(packed["text"], "Saldo 5");
  EXPECT_EQ(packed["coding"], 15);
  // A request beyond ASCII, and the simulator's own answer in the UCS2 set.
  sim().model([](modemsim::Model &m) { m.ussd_answer_delay_ms = 100; });
  EXPECT_EQ(run_json({"ussd", "*144#"})["text"], "1 Recarga\n2 Pacotes");
  EXPECT_TRUE(sim().received("AT+CUSD=1,\"002A0031003400340023\""));
  EXPECT_EQ(settings(), kOthers);
}

TEST_F(Cli, EveryKindOfDocumentValidatesAgainstItsCommandsSchema) {
  // (run() hands each document to its schema.)
  const std::vector<std::vector<std::string>> runs = {
      // Failures of the module and the network first, while it is as they
      // need it.
      {"--retries", "0", "gps", "fix"},
      {"sms", "list"},
      {"call", "hangup"},
      {"--retries", "0", "at", "AT+NOPE"},
      {"ussd", "*999#"},
      {"call", "list"},
      // Usage errors.
      {"frobnicate"},
      {"sms", "send", "", "oi"},
      {"sim", "pin", "1234"},
      // Every kind of success.
      {"--version"},
      {"info"},
      {"signal"},
      {"cell"},
      {"cell", "id"},
      {"band"},
      {"health"},
      {"status"},
      {"sim", "status"},
      {"sms", "count"},
      {"sms", "send", "+5511912345678", "oi"},
      {"sms", "delete", "1"},
      {"ussd", "*144#"},
      {"call", "dial", "+5511988887777"},
      {"call", "list"},
      {"audio", "setup"},
      {"gps", "on"},
      {"gps", "fix"},
      {"gps", "time"},
      {"radio", "off"},
      {"radio", "on"},
      {"net", "roaming"},
      {"net", "home"},
      {"ims", "status"},
      {"nv", "show"},
      {"profile", "list", "zav"},
      {"data", "usage"},
      {"at", "ATI"},
      {"metrics"},
      {"sms", "text-mode"},
      {"ussd", "urc-port", "usbat"},
      {"call", "answer"},
      {"audio", "ecc-off"},
      {"audio", "voice-status"},
      {"gps", "nmea-off"},
      {"gps", "off"},
      {"sim", "detect", "on"},
      {"radio", "off-hard"},
      {"radio", "on"},
      {"net", "scan-mode", "4g"},
      {"net", "bands", "F0", "F0", "F7"},
      {"net", "connection-mode", "--preset"},
      {"scan", "--tech", "4g"},
      {"ims", "on"},
      {"apn", "volte", "ims.zav"},
      {"apn", "clear", "2"},
      {"nv", "ue-usage", "1"},
      {"nv", "ims-off"},
      {"profile", "select", "zav"},
      {"profile", "add", "zav.mbn"},
      {"data", "reset"},
      {"data", "autosave", "60"},
  };
  std::set<std::string> causes;
  auto check = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const Finished done = run(args);
    std::string line;
    for (const std::string &arg : args)
      line += arg + " ";
    json document;
    try {
      document = json::parse(done.out);
    } catch (const json::exception &e) {
      ADD_FAILURE() << line << ": not one JSON document: " << done.out;
      return;
    }
    if (document.contains("error")) {
      causes.insert(document["error"]["cause"].get<std::string>());
      EXPECT_EQ(document["error"]["exit_status"], done.status) << line;
    } else {
      EXPECT_EQ(done.status, 0) << line << done.err;
    }
  };
  // The network's refusal, with the module off the network.
  sim().control("network off");
  check({"ussd", "*222#"});
  check({"sms", "send", "+5511912345678", "oi"});
  sim().control("network on");
  for (const auto &args : runs)
    check(args);
  sim_.reset();
  check({"--retries", "0", "info"});
  EXPECT_EQ(causes, (std::set<std::string>{"module", "network", "usage", "no_port"}));
}

TEST(Schema, EachCommandsDocumentIsDescribed) {
  // What breaks a command's schema: a document without its members, a
  // member of another command, a value of the wrong kind, an error of
  // another form.
  quorvel::testing::SchemaCheck schema;
  const std::pair<const char *, json> invalid[] = {
      {"signal", json::object()},
      {"sms-count", {{"count", "two"}}},
      {"sms-count", {{"count", 2}, {"cell_id", 1}}},
      {"status", {{"registration", {{"state", 1}, {"name", "home"}}}}},
      {"signal",
       {{"technology", "LTE"},
        {"level_dbm", "-95"},
        {"quality_db", -10},
        {"level_3g_dbm", nullptr},
        {"csq", nullptr}}},
      {"sms-list", {{"messages", {{{"index", 1}}}}, {"complete", true}}},
      {"usage", {{"error", {{"cause", "failure"}, {"message", "m"}, {"exit_status", 1}}}}},
      {"usage", {{"error", {{"cause", "usage"}, {"message", "m"}, {"exit_status", 0}}}}},
  };
  for (const auto &[name, document] : invalid)
    schema.add(name, document, false);
  const std::pair<const char *, json> valid[] = {
      {"sms-count", {{"count", 2}}},
      {"signal",
       {{"technology", nullptr},
        {"level_dbm", nullptr},
        {"quality_db", nullptr},
        {"level_3g_dbm", nullptr},
        {"csq", {{"rssi_dbm", -73}, {"ber", nullptr}}}}},
      // A failed run: the error, and only the members it found.
      {"signal",
       {{"technology", "LTE"},
        {"errors",
         {{{"export", "quorvel_getSignalLevel2G_wRetry"},
           {"result", -1},
           {"message", "m"},
           {"cause", "module"}}}},
        {"error", {{"cause", "no_answer"}, {"message", "m"}, {"exit_status", 4}}}}},
      {"sms-send",
       {{"error",
         {{"cause", "network"},
          {"message", "m"},
          {"exit_status", 5},
          {"cms_error", {{"code", 331}, {"name", "no network service"}}}}}}},
  };
  for (const auto &[name, document] : valid)
    schema.add(name, document);
  EXPECT_EQ(schema.check(), "");
}

// ------------------------------------------------------ watch and metrics --

// What `promtool check metrics` says of an exposition: its exit status and
// its complaints.
std::pair<int, std::string> promtool_check(const std::string &exposition, const TempDir &dir) {
  const std::string input = dir.path() + "/metrics.prom", output = dir.path() + "/promtool.out";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the shell opens the file.
  std::ofstream(input) << exposition;
  // The exposition goes through a file and not through the command line, where its quotes and
  // braces would need escaping. The paths stand in single quotes and so must not contain one.
  const int status =
      std::system(("promtool check metrics < '" + input + "' > '" + output + "' 2>&1").c_str());
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  // -1 stands for a shell that did not exit normally, so it cannot be taken for a status of
  // promtool's own.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

bool have_promtool() {
  return std::system("command -v promtool > /dev/null 2>&1") == 0;
}

// The service's command line, as its unit gives it: the words after the
// program, with ${TEXTFILE_DIRECTORY} in place.
std::vector<std::string> service_arguments(const std::string &directory) {
  std::ifstream in(QUORVEL_METRICS_SERVICE);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ExecStart=", 0) != 0) continue;
    std::vector<std::string> words;
    std::istringstream split(line.substr(line.find(' ') + 1));
    for (std::string word; split >> word;)
      words.push_back(word == "${TEXTFILE_DIRECTORY}" ? directory : word);
    return words;
  }
  ADD_FAILURE() << "no ExecStart in " << QUORVEL_METRICS_SERVICE;
  return {};
}

std::vector<std::string> directory_entries(const std::string &path) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename());
  return names;
}

TEST_F(Cli, MetricsServiceLeavesAValidTextfileWhateverTheModule) {
  if (!have_promtool()) GTEST_SKIP() << "promtool (Debian's prometheus) is not installed";
  const std::string textfiles = dir_.file("node-exporter");
  ::mkdir(textfiles.c_str(), 0755);
  const std::vector<std::string> command = service_arguments(textfiles);
  struct State {
    const char *name;
    std::function<void()> set_up;
    std::vector<std::string> lines;  // in the file
    int status;
  };
  const State states[] = {
      {"healthy",
       [] {},
       {"quorvel_up 1\n", "quorvel_info{imei=\"867698041234567\"} 1\n",
        "quorvel_signal_level_dbm{technology=\"LTE\"} -95\n",
        "quorvel_registered{domain=\"cs\"} 1\n", "quorvel_supply_voltage_volts 3.67\n",
        "quorvel_data_sent_bytes_total 5368709120\n", "quorvel_query_success{query=\"band\"} 1\n"},
       0},
      {"no coverage",
       [this] { sim().control("network off"); },
       {"quorvel_up 1\n", "quorvel_in_service 0\n", "quorvel_registered{domain=\"cs\"} 0\n",
        "quorvel_query_success{query=\"cell\"} 1\n"},
       0},
      {"port missing",
       [this] { sim_.reset(); },
       {"quorvel_up{cause=\"no_port\"} 0\n", "quorvel_query_success{query=\"identity\"} 0\n"},
       3},
      {"module silent",
       [this] {
         sim_ = std::make_unique<modemsim::Simulator>(port_path_);
         sim().on_prefix("AT", Reply::silence());
       },
       {"quorvel_up{cause=\"no_answer\"} 0\n"},
       4},
  };
  for (const State &state : states) {
    SCOPED_TRACE(state.name);
    state.set_up();
    if (sim_) sim().clear_records();
    const Finished done = run(command);
    EXPECT_EQ(done.status, state.status) << done.err;
    EXPECT_EQ(done.out, "");
    // Whole, under its own name: no temporary file left beside it.
    EXPECT_EQ(directory_entries(textfiles), std::vector<std::string>{"quorvel.prom"});
    const std::string exposition = quorvel::testing::file_text(textfiles + "/quorvel.prom");
    for (const std::string &line : state.lines)
      EXPECT_TRUE(contains(exposition, line)) << line << exposition;
    EXPECT_FALSE(contains(exposition, "=\"\"")) << exposition;  // no empty label
    const auto [status, complaints] = promtool_check(exposition, dir_);
    EXPECT_EQ(status, 0) << complaints << exposition;
    if (sim_) {
      EXPECT_LE(sim().commands().size(), 10u) << ::testing::PrintToString(sim().commands());
    }
  }
}

TEST_F(Cli, WatchRoundsUntilInterruptedWithTheLockFreeBetween) {
  const Options options;
  Program program({"--json", "watch", "--interval", "3", "status"}, environment(options), options);
  ASSERT_TRUE(program.wait_for_lines(1));
  // Between rounds another program gets the module at once: its exchange
  // lands before the next round's.
  const int first_round = sim().count("AT+COPS?");
  EXPECT_EQ(run({"sms", "count"}).status, 0);
  EXPECT_EQ(sim().count("AT+COPS?"), first_round);
  ASSERT_TRUE(program.wait_for_lines(2));
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const Finished done = program.finish();
  EXPECT_EQ(done.status, 0) << done.err;  // interrupting is how a watch ends
  const std::vector<std::string> rounds = lines_of(done.out);
  ASSERT_GE(rounds.size(), 2u) << done.out;
  for (const std::string &round : rounds) {
    const json document = json::parse(round);
    EXPECT_EQ(document["registration"]["code"], 1) << round;
    EXPECT_EQ(document["time"].get<std::string>().size(), 20u) << round;
  }

  // For people: one line per round, the time and then key=value.
  Program text({"watch", "--interval", "0.2"}, environment(options), options);
  ASSERT_TRUE(text.wait_for_lines(1));
  ASSERT_EQ(::kill(text.pid(), SIGTERM), 0);
  const Finished lines = text.finish();
  EXPECT_EQ(lines.status, 0) << lines.err;
  ASSERT_FALSE(lines.out.empty());
  const std::string first = lines_of(lines.out).front();
  EXPECT_EQ(first.find('Z'), 19u) << first;
  EXPECT_EQ(first.substr(20),
            "  technology=LTE  level_dbm=-95  quality_db=-10  level_3g_dbm=--  csq.rssi_dbm=-73  "
            "csq.ber=--");
}

// ------------------------------------------- IMS, APN, NV, profiles, data --

TEST_F(Cli, ImsApnNvProfilesAndDataCounter) {
  json ims = run_json({"ims", "status"});
  EXPECT_EQ(ims["ims_setting"], json({{"code", 0}, {"name", "automatic"}}));
  EXPECT_EQ(ims["ims_state"], 1);
  EXPECT_EQ(ims["volte_address"], "10.46.0.9");
  EXPECT_EQ(run({"ims", "on"}).status, 0);
  EXPECT_EQ(run_json({"ims", "status"})["ims_setting"]["code"], 1);
  EXPECT_EQ(run({"ims", "off"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().ims_setting, 2);

  EXPECT_EQ(run({"apn", "volte", "ims.zav"}).status, 0);
  EXPECT_EQ(run({"apn", "register", "zav.br"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().contexts.at(2).apn, "ims.zav");
  EXPECT_EQ(run({"apn", "clear", "2"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().contexts.count(2), 0u);

  EXPECT_EQ(run({"nv", "ue-usage", "data-centric"}).status, 0);
  EXPECT_EQ(run({"nv", "ims-off"}).status, 0);
  EXPECT_EQ(run({"nv", "sms-only-off"}).status, 0);
  EXPECT_EQ(run({"nv", "data-only"}).status, 0);
  const json nv = run_json({"nv", "show"});
  EXPECT_EQ(nv["ue_usage"]["code"], 1);
  EXPECT_EQ(nv["ims_enable"]["code"], 0);
  EXPECT_EQ(nv["sms_only"]["code"], 0);
  EXPECT_EQ(nv["service_domain"], json({{"code", 2}, {"name", "CS and PS"}}));

  const json listed = run_json({"profile", "list", "zav telecom"});
  EXPECT_EQ(listed["present"], true);
  EXPECT_EQ(listed["selected"], false);
  EXPECT_EQ(run_json({"profile", "list", "another carrier"})["selected"], true);
  EXPECT_EQ(run({"profile", "select", "ZAV Telecom"}).status, 0);
  EXPECT_TRUE(sim().model_snapshot().profiles.at(1).selected);
  const std::string upload = dir_.path() + "/etc/";
  ::mkdir(upload.c_str(), 0755);
  std::ofstream(upload + "zav.mbn") << "fourteen bytes";
  const Finished uploaded = run({"profile", "upload", "zav.mbn", "--size", "14"},
                                with_environment({"QUORVEL_TEST_UPLOAD=" + upload}));
  EXPECT_EQ(uploaded.status, 0) << uploaded.err;
  EXPECT_EQ(sim().model_snapshot().ram_files.at("zav.mbn"), "fourteen bytes");
  EXPECT_EQ(run({"profile", "add", "zav.mbn"}).status, 0);
  // The module refuses a file it holds already: its code is shown.
  const Options uploads = with_environment({"QUORVEL_TEST_UPLOAD=" + upload});
  const Finished again = run({"--json", "--retries", "0", "profile", "upload", "zav.mbn"}, uploads);
  expect_failure(again, "quorvel_uploadMbn_wRetry", -1);
  EXPECT_TRUE(contains(again.err, "(+CME ERROR: 407)")) << again.err;
  EXPECT_EQ(json::parse(again.out)["error"]["cme_error"]["code"], 407);
  // A host file that is not there, or not of the size given: refused
  // before anything is sent.
  sim().clear_records();
  EXPECT_EQ(run({"profile", "upload", "nada.mbn"}, uploads).status, 2);
  EXPECT_EQ(run({"profile", "upload", "zav.mbn", "--size", "15"}, uploads).status, 2);
  EXPECT_EQ(sim().commands().size(), 0u);
  EXPECT_EQ(run({"profile", "delete", "zav.mbn"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().ram_files.count("zav.mbn"), 0u);
  expect_failure(run({"--retries", "0", "profile", "delete", "zav.mbn"}),
                 "quorvel_sendCommand_wRetry", -1);

  const json usage = run_json({"data", "usage"});
  EXPECT_EQ(usage["sent_bytes"], 5368709120u);
  EXPECT_EQ(usage["received_bytes"], 12884901888u);
  EXPECT_TRUE(contains(run({"data", "usage"}).out, "Sent      5.00 GiB (5368709120 bytes)\n"));
  EXPECT_EQ(run({"data", "reset"}).status, 0);
  EXPECT_EQ(run_json({"data", "usage"})["sent_bytes"], 0);
  EXPECT_EQ(run({"data", "autosave", "60"}).status, 0);
  EXPECT_EQ(sim().model_snapshot().counter_autosave, 60);
}

// ----------------------------------------------------------- passthrough --

TEST_F(Cli, AtCommandPassedThrough) {
  const Finished human = run({"at", "ATI"});
  EXPECT_EQ(human.status, 0) << human.err;
  EXPECT_EQ(human.out, "Quorvel Sim\nQV-LTE1\nRevision: QVSIM01A01\nOK\n");
  const json document = run_json({"at", "AT+CSQ"});
  // The answer comes unprocessed, with the final result as its last line. The 20 here is the -73
  // dBm of the signal test: -113 + 2 * 20.
  EXPECT_EQ(document["lines"], json({"+CSQ: 20,99", "OK"}));
  EXPECT_EQ(document["command"], "AT+CSQ");
  EXPECT_EQ(document["ok"], true);
  // An error answer: exit 1, the module's refusal.
  expect_failure(run({"--retries", "0", "at", "AT+NOPE"}), "quorvel_sendCommand_wRetry", -1);
  // With retries off, an ERROR is not followed by a second attempt.
  EXPECT_EQ(sim().count("AT+NOPE"), 1);
}

TEST_F(Cli, ReplyThatIsNotUtf8) {
  // A module set to another character set answers bytes that are not UTF-8:
  // the text output passes them on as they are, the JSON document still
  // comes, with U+FFFD in their place.
  sim().on("ATI", Reply().line("Caf\xe9").ok());
  const Finished human = run({"at", "ATI"});
  EXPECT_EQ(human.status, 0) << human.err;
  // The single byte E9 has to arrive unchanged, so the text output must neither convert nor check
  // what the module sends.
  EXPECT_EQ(human.out, "Caf\xe9\nOK\n");
  const json document = run_json({"at", "ATI"});
  // EF BF BD is U+FFFD in UTF-8: the one bad byte becomes one replacement character, and the
  // letters before it are kept.
  EXPECT_EQ(document["lines"], json({"Caf\xef\xbf\xbd", "OK"}));
}

}  // namespace
