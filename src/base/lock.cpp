// The semaphore set holds the lock, 1 free and 0 held, and beside it the
// text-phase mark (see lock.hpp). The first process that locks creates the
// set (mode 0666) and sets the lock to 1; later processes open it and leave
// its values alone. A set made by an earlier release holds the lock alone:
// it works the same, without the mark. The library never removes a
// set it initialised. Every take and release uses SEM_UNDO, so when a process
// dies while holding the lock the system gives the lock back.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/lock.hpp"
#include "base/settings.hpp"

namespace quorvel::lock {
namespace {

constexpr int kAccess = 0666;
constexpr int kLock = 0;
constexpr int kTextPhaseMark = 1;
constexpr int kSemaphores = 2;

// A wait that fails for another reason than a signal (the set was removed,
// say) opens or creates the set again; after this many such failures in a
// row the lock gives up and its caller goes on unlocked.
constexpr int kWaitFailuresBeforeGivingUp = 3;

// The identifier of the set, cached per process; -1 until a lock has created
// or opened it.
std::atomic<int> g_sem_id{-1};

int creation_failed(const char *call) {
  std::printf("quorvel Semaphore %s() failed !! [%s]\n", call, std::strerror(errno));
  std::puts("quorvel_sem_create fail");
  return -1;
}

// Creates the set with the value 1, or opens the one another process created.
int create_or_open() {
  const key_t key = ftok(settings::lock_path(), settings::lock_project());
  if (key == -1) return creation_failed("ftok");

  int id = semget(key, kSemaphores, IPC_CREAT | IPC_EXCL | kAccess);
  if (id >= 0) {
    if (semctl(id, kLock, SETVAL, 1) == -1) {
      // Left at 0, the set would make every later lock on the host wait for
      // ever. Remove it again, so that the next lock creates it afresh.
      const int error = errno;
      semctl(id, 0, IPC_RMID);
      errno = error;
      return creation_failed("semctl");
    }
  } else if (errno == EEXIST) {
    id = semget(key, 0, kAccess);  // however many semaphores it holds
    if (id < 0) return creation_failed("semget");
  } else {
    return creation_failed("semget");
  }
  g_sem_id.store(id);
  return id;
}

}  // namespace

void forget_semaphore() {
  g_sem_id.store(-1);
}

bool text_phase_marked() {
  const int id = g_sem_id.load();
  return id != -1 && semctl(id, kTextPhaseMark, GETVAL) > 0;
}

void mark_text_phase(bool open) {
  const int id = g_sem_id.load();
  if (id != -1) semctl(id, kTextPhaseMark, SETVAL, open ? 1 : 0);
}

}  // namespace quorvel::lock

using quorvel::lock::g_sem_id;

extern "C" QUORVEL_API int quorvel_sem_lock(void) {
  int failures = 0;
  for (;;) {
    int id = g_sem_id.load();
    if (id == -1 && (id = quorvel::lock::create_or_open()) == -1) return -1;

    sembuf take{0, -1, SEM_UNDO};
    if (semop(id, &take, 1) == 0) return 0;

    const int error = errno;
    std::printf("QUORVEL Semaphore Lock semop() failed !! [%s](err %d)\n", std::strerror(error),
                error);
    if (error == EINTR) continue;
    std::printf("quorvel Semaphore Lock semop() failed !! [%s]\n", std::strerror(error));

    // Open or create the set again; when that keeps failing, give up with the
    // identifier dropped, so that the caller's release cannot raise a set it
    // never lowered.
    g_sem_id.compare_exchange_strong(id, -1);
    if (++failures == quorvel::lock::kWaitFailuresBeforeGivingUp) {
      quorvel::lock::forget_semaphore();
      return -1;
    }
  }
}

extern "C" QUORVEL_API int quorvel_sem_unlock(void) {
  sembuf give{0, +1, SEM_UNDO};
  if (semop(g_sem_id.load(), &give, 1) == 0) return 0;
  std::printf("quorvel Semaphore Unlock semop() failed !! [%s]\n", std::strerror(errno));
  return -1;
}
