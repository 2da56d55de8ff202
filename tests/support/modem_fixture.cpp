/*
 * Prepares and dismantles what a library test runs in, and holds helpers for output capture and
 * killed callers. Set-up order matters: the library is first pointed at the test's port and lock,
 * then the simulator opens that port, and only then is the library initialised. Teardown runs the
 * other way, so the simulator is gone before the semaphore set it watches.
 */
#include "support/modem_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/test_seam.h"
#include "quorvel.h"

namespace quorvel::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array, copied only afterwards.
  char pattern[] = "/tmp/quorvel-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void IsolatedTest::SetUp() {
  port_path_ = dir_.file("ttyUSB2");
  lock_path_ = dir_.file("lock");
  std::ofstream(lock_path_).put('\n');
  // A key that no other test holds: ftok takes only 16 bits of the file's
  // inode, so another test's key may be this one. The set is made here,
  // exclusively, under the first project id whose key is free; the library
  // initialises it on first use, as it does a set whose creator died.
  for (int project = 1; project < 256 && lock_key_ == -1; ++project) {
    const key_t key = ftok(lock_path_.c_str(), project);
    ASSERT_NE(key, -1);
    // IPC_EXCL makes a taken key fail with EEXIST: if project 1 is taken, the loop tries 2.
    // Another error ends the set-up.
    if (semget(key, 4, IPC_CREAT | IPC_EXCL | 0666) != -1) {
      lock_key_ = key;
      lock_project_ = project;
    } else {
      ASSERT_EQ(errno, EEXIST);
    }
  }
  ASSERT_NE(lock_key_, -1);
  quorvel_test_configure(port_path_.c_str(), lock_path_.c_str(), lock_project_);
  // Globals outlive a test, so values left by an earlier one in this process are overwritten.
  notUssd = 1;
  isBlindSearch = 0;
}

void IsolatedTest::TearDown() {
  // Without IPC_CREAT a missing set gives -1 instead of a new one; asking for 1 semaphore also
  // matches a larger set.
  const int id = semget(lock_key_, 1, 0);
  if (id != -1) semctl(id, 0, IPC_RMID);
}

void library_defaults(modemsim::Model &model) {
  model.messages = {
      {1, "REC READ", "+5511987654321", "24/01/05,10:00:00-12", "Chego as 10"},
      {2, "REC UNREAD", "+5521912345678", "24/01/05,10:05:00-12", "OK"},
  };
  model.urc_port = "uart1";
  model.hang_up_without_call_fails = true;
}

void ModemTest::SetUp() {
  IsolatedTest::SetUp();
  sim_ = std::make_unique<modemsim::Simulator>(port_path_);
  sim_->model(library_defaults);
  sim_->watch_lock(lock_key_);
  Captured quiet;  // the start-up line
  quorVel_init();
}

void ModemTest::TearDown() {
  sim_.reset();
  IsolatedTest::TearDown();
}

bool PassthroughTest::reply_exists() const {
  struct stat info {};
  return stat(reply_file().c_str(), &info) == 0;
}

Captured::Captured(int fd) : fd_(fd) {
  // Text buffered before the capture must still reach the old destination.
  std::fflush(fd == 1 ? stdout : stderr);
  char pattern[] = "/tmp/quorvel-capture-XXXXXX";
  const int file = mkstemp(pattern);
  if (file == -1) throw std::runtime_error("mkstemp failed");
  file_ = pattern;
  saved_ = dup(fd_);
  dup2(file, fd_);
  close(file);
}

Captured::~Captured() {
  text();
}

std::string Captured::text() {
  if (saved_ != -1) {
    // Flushed before the descriptor is restored, or the buffered end of the text would miss the
    // file.
    std::fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    text_ = file_text(file_);
    std::remove(file_.c_str());
  }
  return text_;
}

bool killed_while_answered(modemsim::Simulator &sim, void (*call)(),
                           std::chrono::milliseconds after) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    call();
    // _exit keeps the child from returning into the test and tearing down the parent's fixtures.
    _exit(0);
  }
  if (child < 0) return false;
  const bool reached = sim.wait_for_commands(1, std::chrono::seconds(5));
  std::this_thread::sleep_for(after);
  kill(child, SIGKILL);
  int status = 0;
  // A call that ends by itself before the kill leaves a normal exit status, so the result is
  // false.
  return waitpid(child, &status, 0) == child && reached && WIFSIGNALED(status);
}

int semaphore_value(key_t key) {
  const int id = semget(key, 1, 0);
  return id == -1 ? -1 : semctl(id, 0, GETVAL);
}

double ms_between(modemsim::Clock::time_point from, modemsim::Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace quorvel::testing
