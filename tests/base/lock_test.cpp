// The modem lock across processes.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// A child process that runs `body` with its standard output sent to a pipe.
struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output

  // `body` runs in the forked child and its return value becomes the exit status. The parent gets
  // the pid and the read end of the pipe, which stays open until exit_status() closes it.
  template <typename Body>
  static Child start(Body body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    // Text still buffered here would be copied by the fork and come out a second time, in the
    // child's pipe.
    std::fflush(stdout);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      close(pipe_fds[0]);
      dup2(pipe_fds[1], 1);
      const int status = body();
      std::fflush(stdout);
      // Ends the child without running the exit handlers and static destructors it shares with the
      // test program; as _exit does not flush stdio, the flush above has to come first.
      _exit(status);
    }
    // While the parent kept this write end open, rest() would never see the end of the output.
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
  }

  // Reads one line the child printed (without its newline).
  std::string line() const {
    std::string text;
    char c;
    while (read(output, &c, 1) == 1 && c != '\n')
      text += c;
    return text;
  }

  // Reads up to the end of the pipe, so it returns only once the child has ended; call it before
  // exit_status(), which closes the descriptor.
  std::string rest() const {
    std::string text;
    char chunk[256];
    ssize_t got;
    while ((got = read(output, chunk, sizeof chunk)) > 0)
      text.append(chunk, got);
    return text;
  }

  // Waits for the child and reaps it, so call it once. A death by signal is reported as 128 plus
  // its number, as shells do: SIGKILL (9) gives 137.
  int exit_status() const {
    int status = 0;
    waitpid(pid, &status, 0);
    close(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Waits until `count` processes are blocked waiting for the lock.
bool waiters(key_t key, int count) {
  // Gives up after 500 naps of 10 ms, about 5 seconds. The semget flags of 0 only look the set up,
  // so polling never creates it.
  for (int i = 0; i < 500; ++i) {
    if (semctl(semget(key, 1, 0), 0, GETNCNT) == count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The steady clock is shared by the processes of one machine, so times printed by two children can
// be compared.
double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using ModemLock = IsolatedTest;

// The lock's set, made by the test's fixture, removed: the next lock finds
// none.
void no_set(key_t key) {
  semctl(semget(key, 0, 0), 0, IPC_RMID);
}

TEST_F(ModemLock, TwoFirstLockersGetItInTurn) {
  no_set(lock_key_);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const auto locker = [&] {
    char token;
    if (read(go[0], &token, 1) != 1) return 3;
    if (quorvel_sem_lock() != 0) return 1;
    const double held = now_ms();
    std::this_thread::sleep_for(150ms);
    std::printf("%.3f %.3f\n", held, now_ms());
    return quorvel_sem_unlock() == 0 ? 0 : 2;
  };
  Child first = Child::start(locker);
  Child second = Child::start(locker);
  ASSERT_EQ(write(go[1], "xx", 2), 2);  // both start at the same moment

  double from[2], to[2];
  ASSERT_EQ(std::sscanf(first.line().c_str(), "%lf %lf", &from[0], &to[0]), 2);
  ASSERT_EQ(std::sscanf(second.line().c_str(), "%lf %lf", &from[1], &to[1]), 2);
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_EQ(second.exit_status(), 0);
  EXPECT_TRUE(to[0] <= from[1] || to[1] <= from[0]) << "the two holds overlap";
  EXPECT_EQ(semaphore_value(lock_key_), 1);
  close(go[0]);
  close(go[1]);
}

TEST_F(ModemLock, KilledHolderReleasesIt) {
  Child holder = Child::start([] {
    if (quorvel_sem_lock() != 0) return 1;
    std::printf("held\n");
    // Output to a pipe is not flushed at a newline, and pause() would keep the line from the
    // parent.
    std::fflush(stdout);
    pause();
    return 0;
  });
  ASSERT_EQ(holder.line(), "held");
  EXPECT_EQ(semaphore_value(lock_key_), 0);
  kill(holder.pid, SIGKILL);
  // Waiting for the child's end comes before the semaphore is looked at. SIGKILL leaves the child
  // no chance to unlock, so the value of 1 below has to come from the kernel undoing its hold.
  EXPECT_EQ(holder.exit_status(), 128 + SIGKILL);

  EXPECT_EQ(semaphore_value(lock_key_), 1);
  EXPECT_EQ(quorvel_sem_lock(), 0);
  EXPECT_EQ(quorvel_sem_unlock(), 0);
}

// Does nothing, but must be installed: by default SIGUSR1 would end the waiter.
void on_signal(int) {}

TEST_F(ModemLock, InterruptedWaitReportsAndGoesOn) {
  ASSERT_EQ(quorvel_sem_lock(), 0);
  Child waiter = Child::start([] {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // the message reaches the pipe at once
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the wait is interrupted
    sigaction(SIGUSR1, &action, nullptr);
    return quorvel_sem_lock() == 0 && quorvel_sem_unlock() == 0 ? 0 : 1;
  });
  // The signal may be sent only when the child is blocked, which also means that its handler is in
  // place.
  ASSERT_TRUE(waiters(lock_key_, 1));
  kill(waiter.pid, SIGUSR1);
  EXPECT_EQ(waiter.line(),
            "QUORVEL Semaphore Lock semop() failed !! [Interrupted system call](err 4)");
  ASSERT_TRUE(waiters(lock_key_, 1));  // waiting again
  ASSERT_EQ(quorvel_sem_unlock(), 0);

  EXPECT_EQ(waiter.rest(), "");  // only the first of the two messages
  EXPECT_EQ(waiter.exit_status(), 0);
}

TEST_F(ModemLock, RemovedSetIsCreatedAgain) {
  ASSERT_EQ(quorvel_sem_lock(), 0);
  // Returns without unlocking, so that the last check sees the hold end with the process.
  Child waiter = Child::start([] { return quorvel_sem_lock() == 0 ? 0 : 1; });
  ASSERT_TRUE(waiters(lock_key_, 1));
  ASSERT_EQ(semctl(semget(lock_key_, 1, 0), 0, IPC_RMID), 0);

  // EIDRM's number is the processor's: 43 on most, 36 on MIPS.
  const std::string error = "[Identifier removed](err " + std::to_string(EIDRM) + ")";
  EXPECT_EQ(waiter.rest(), "QUORVEL Semaphore Lock semop() failed !! " + error +
                               "\nquorvel Semaphore Lock semop() failed !! [Identifier removed]\n");
  EXPECT_EQ(waiter.exit_status(), 0);
  EXPECT_EQ(semaphore_value(lock_key_), 1);  // the waiter's hold ended with it
}

// The first locker of the host stopped right after it created the set,
// before initialising it, and was then killed: the set stays at 0 unless
// the next locker initialises it, which it does.
TEST_F(ModemLock, ASetWhoseCreatorDiedBeforeInitialisingItIsInitialised) {
  no_set(lock_key_);
  const key_t key = lock_key_;
  Child creator = Child::start([key] {
    if (semget(key, 4, IPC_CREAT | IPC_EXCL | 0666) == -1) return 1;
    std::printf("created\n");
    std::fflush(stdout);
    raise(SIGSTOP);
    return 0;
  });
  ASSERT_EQ(creator.line(), "created");
  kill(creator.pid, SIGKILL);
  EXPECT_EQ(creator.exit_status(), 128 + SIGKILL);
  EXPECT_EQ(semaphore_value(lock_key_), 0);

  Child next = Child::start([] {
    alarm(5);  // a lock that waits for ever fails the test
    return quorvel_sem_lock() == 0 && quorvel_sem_unlock() == 0 ? 0 : 1;
  });
  EXPECT_EQ(next.exit_status(), 0);
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

// A process that opens a set another one has initialised leaves its value
// alone, also while the lock is held.
TEST_F(ModemLock, OpeningAnInitialisedSetLeavesIt) {
  ASSERT_EQ(quorvel_sem_lock(), 0);
  const std::string port = port_path_, lock = lock_path_;
  const int project = lock_project_;
  Child opener = Child::start([port, lock, project] {
    quorvel_test_configure(port.c_str(), lock.c_str(), project);  // opens the set afresh
    return quorvel_sem_lock() == 0 && quorvel_sem_unlock() == 0 ? 0 : 1;
  });
  ASSERT_TRUE(waiters(lock_key_, 1));
  EXPECT_EQ(semaphore_value(lock_key_), 0);  // still held, not raised
  ASSERT_EQ(quorvel_sem_unlock(), 0);
  EXPECT_EQ(opener.exit_status(), 0);
  EXPECT_EQ(semaphore_value(lock_key_), 1);
}

TEST_F(ModemLock, UnlockWithoutLockFails) {
  Captured out;
  EXPECT_EQ(quorvel_sem_unlock(), -1);
  EXPECT_EQ(out.text(), "quorvel Semaphore Unlock semop() failed !! [Invalid argument]\n");
}

TEST_F(ModemLock, UnusableKeyIsReportedAndNotCached) {
  const std::string missing = dir_.file("missing");
  quorvel_test_configure(port_path_.c_str(), missing.c_str(), lock_project_);
  {
    Captured out;
    EXPECT_EQ(quorvel_sem_lock(), -1);
    EXPECT_EQ(out.text(),
              "quorvel Semaphore ftok() failed !! [No such file or directory]\n"
              "quorvel_sem_create fail\n");
  }
  // Nothing was cached: once the key can be made, the next lock works.
  quorvel_test_configure(port_path_.c_str(), lock_path_.c_str(), lock_project_);
  EXPECT_EQ(quorvel_sem_lock(), 0);
  EXPECT_EQ(quorvel_sem_unlock(), 0);
}

}  // namespace
}  // namespace quorvel::testing
