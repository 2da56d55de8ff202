// The modem lock: one System V semaphore that every process of the host
// using the library shares, so that one transaction at a time uses the port.
#pragma once

#include "quorvel.h"

namespace quorvel {

// Holds the modem lock for its lifetime. The lock is taken even when the
// semaphore cannot be created (the operation then goes on unlocked, as the
// lock's own message reports) and released exactly once.
class ModemLock {
 public:
  ModemLock() { quorvel_sem_lock(); }
  ~ModemLock() { quorvel_sem_unlock(); }
  ModemLock(const ModemLock &) = delete;
  ModemLock &operator=(const ModemLock &) = delete;
};

namespace lock {
// Drops the cached semaphore identifier: the next lock creates or opens the
// set again (used when the lock's key changes).
void forget_semaphore();
}  // namespace lock

}  // namespace quorvel
