// The semaphore set holds the lock (1 free, 0 held), the text-phase mark,
// the exchange mark (see lock.hpp) and a flag that the set has been
// initialised. The first process that locks creates the set (mode 0666);
// whoever gets to it first initialises it, in one semop that raises the
// lock and the flag together and only when the flag is still down, so a
// set whose creator died (or was stopped) between creating and
// initialising it is initialised by the next process, and a creator that
// comes back late finds it done. Sets made by earlier releases hold the
// lock alone, or the lock and the text-phase mark; they work the same,
// without the marks they lack. The library never removes a set it
// initialised. Every take and release of the lock uses SEM_UNDO, so when a
// process dies while holding it the system gives the lock back; the marks
// are changed without undo.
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
constexpr unsigned short kLock = 0;
constexpr unsigned short kTextPhaseMark = 1;
constexpr unsigned short kExchangeMark = 2;
constexpr unsigned short kInitialised = 3;
constexpr int kSemaphores = 4;

// A wait that fails for another reason than a signal (the set was removed,
// say) opens or creates the set again; after this many such failures in a
// row the lock gives up and its caller goes on unlocked.
constexpr int kWaitFailuresBeforeGivingUp = 3;

// The identifier of the set and how many semaphores it holds, cached per
// process; -1 until a lock has created or opened it.
std::atomic<int> g_sem_id{-1};
std::atomic<int> g_semaphores{0};

union SemArgument {
  int value;
  semid_ds *status;
  unsigned short *values;
};

int creation_failed(const char *call) {
  std::printf("quorvel Semaphore %s() failed !! [%s]\n", call, std::strerror(errno));
  std::puts("quorvel_sem_create fail");
  return -1;
}

// Raises the lock to 1 and the flag with it, unless the flag is up already.
bool initialise(int id) {
  sembuf once[] = {{kInitialised, 0, IPC_NOWAIT}, {kInitialised, 1, 0}, {kLock, 1, 0}};
  return semop(id, once, 3) == 0 || errno == EAGAIN;
}

// Creates the set, or opens the one another process created, and makes
// sure it is initialised.
int create_or_open() {
  const key_t key = ftok(settings::lock_path(), settings::lock_project());
  if (key == -1) return creation_failed("ftok");

  int semaphores = kSemaphores;
  int id = semget(key, kSemaphores, IPC_CREAT | IPC_EXCL | kAccess);
  if (id >= 0) {
    if (!initialise(id)) {
      // Left at 0, the set would make every later lock on the host wait
      // for ever. Remove it again, so that the next lock creates it afresh.
      const int error = errno;
      semctl(id, 0, IPC_RMID);
      errno = error;
      return creation_failed("semop");
    }
  } else if (errno == EEXIST) {
    id = semget(key, 0, kAccess);  // however many semaphores it holds
    if (id < 0) return creation_failed("semget");
    semid_ds status{};
    SemArgument argument{};
    argument.status = &status;
    if (semctl(id, 0, IPC_STAT, argument) == -1) return creation_failed("semctl");
    semaphores = static_cast<int>(status.sem_nsems);
    if (semaphores >= kSemaphores && !initialise(id)) return creation_failed("semop");
  } else {
    return creation_failed("semget");
  }
  g_semaphores.store(semaphores, std::memory_order_relaxed);
  g_sem_id.store(id, std::memory_order_release);
  return id;
}

// What a lock found in the marks.
struct Marks {
  bool exchange = false;
  bool text_phase = false;
};

int value_of(int id, unsigned short semaphore) {
  return semctl(id, semaphore, GETVAL);
}

// Takes the lock. With `marks`, the same semop checks that both marks are
// clear and sets the exchange mark; when one is set the lock is taken on
// its own and the marks read once it is held, the exchange mark set.
int take(Marks *marks) {
  int failures = 0;
  for (;;) {
    int id = g_sem_id.load(std::memory_order_acquire);
    if (id == -1 && (id = create_or_open()) == -1) return -1;
    const int semaphores = g_semaphores.load(std::memory_order_relaxed);

    if (marks != nullptr && semaphores > kTextPhaseMark) {
      sembuf checked[] = {{kLock, -1, SEM_UNDO},
                          {kTextPhaseMark, 0, IPC_NOWAIT},
                          {kExchangeMark, 0, IPC_NOWAIT},
                          {kExchangeMark, 1, 0}};
      const std::size_t count = semaphores > kExchangeMark ? 4 : 2;
      if (semop(id, checked, count) == 0) return 0;
    }
    if (marks == nullptr || semaphores <= kTextPhaseMark || errno == EAGAIN) {
      sembuf plain{kLock, -1, SEM_UNDO};
      if (semop(id, &plain, 1) == 0) {
        if (marks != nullptr && semaphores > kTextPhaseMark) {
          marks->text_phase = value_of(id, kTextPhaseMark) > 0;
          if (semaphores > kExchangeMark) {
            marks->exchange = value_of(id, kExchangeMark) > 0;
            if (!marks->exchange) semctl(id, kExchangeMark, SETVAL, 1);
          }
        }
        return 0;
      }
    }

    const int error = errno;
    std::printf("QUORVEL Semaphore Lock semop() failed !! [%s](err %d)\n", std::strerror(error),
                error);
    if (error == EINTR) continue;
    std::printf("quorvel Semaphore Lock semop() failed !! [%s]\n", std::strerror(error));

    // Open or create the set again; when that keeps failing, give up with the
    // identifier dropped, so that the caller's release cannot raise a set it
    // never lowered.
    g_sem_id.compare_exchange_strong(id, -1);
    if (++failures == kWaitFailuresBeforeGivingUp) {
      forget_semaphore();
      return -1;
    }
  }
}

// Releases the lock; when `clear_exchange`, the same semop clears the
// exchange mark (and when the mark is not set, the lock is released alone).
int release(bool clear_exchange) {
  const int id = g_sem_id.load(std::memory_order_acquire);
  if (clear_exchange && g_semaphores.load(std::memory_order_relaxed) > kExchangeMark) {
    sembuf both[] = {{kLock, 1, SEM_UNDO}, {kExchangeMark, -1, IPC_NOWAIT}};
    if (semop(id, both, 2) == 0) return 0;
  }
  sembuf give{kLock, 1, SEM_UNDO};
  if (semop(id, &give, 1) == 0) return 0;
  std::printf("quorvel Semaphore Unlock semop() failed !! [%s]\n", std::strerror(errno));
  return -1;
}

}  // namespace

void forget_semaphore() {
  g_sem_id.store(-1, std::memory_order_release);
}

}  // namespace quorvel::lock

namespace quorvel {

ModemLock::ModemLock() {
  lock::Marks marks;
  held_ = lock::take(&marks) == 0;
  exchange_open_ = marks.exchange;
  text_phase_left_open_ = marks.text_phase;
}

ModemLock::~ModemLock() {
  if (held_) lock::release(!exchange_open_);
}

void ModemLock::mark_text_phase(bool open) {
  const int id = lock::g_sem_id.load(std::memory_order_acquire);
  if (held_ && id != -1 &&
      lock::g_semaphores.load(std::memory_order_relaxed) > lock::kTextPhaseMark)
    semctl(id, lock::kTextPhaseMark, SETVAL, open ? 1 : 0);
}

}  // namespace quorvel

extern "C" QUORVEL_API int quorvel_sem_lock(void) {
  return quorvel::lock::take(nullptr);
}

extern "C" QUORVEL_API int quorvel_sem_unlock(void) {
  return quorvel::lock::release(false);
}
