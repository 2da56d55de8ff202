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

// The text-phase mark, kept in the lock's set and used only by the lock's
// holder: set before a command that opens the module's text phase (the SMS
// prompt) and cleared once the module has ended it. It is set without undo,
// so a holder that dies with the text phase open (at the prompt, in the
// text) leaves it set for the next holder, who leaves the text phase before
// its first command. Without a set (the lock could not be created) nothing
// is marked.
bool text_phase_marked();
void mark_text_phase(bool open);
}  // namespace lock

}  // namespace quorvel
