// The modem lock: one System V semaphore that every process of the host
// using the library shares, so that one transaction at a time uses the port.
//
// Beside the lock the set holds two marks that only the lock's holder
// changes, both without undo, so that a holder that dies leaves them as
// they were for the next one:
//   - the exchange mark, set whenever the lock is taken and cleared when
//     it is released after every command written had its final result
//     code. Found set, it says that an earlier holder gave up on a command
//     (it timed out, was cut off or was killed): the module may still be
//     answering it.
//   - the text-phase mark, set before a command that opens the module's
//     text phase (the SMS prompt) and cleared once the module has ended
//     it. Found set, it says that the module may take the next command for
//     message text.
// Both are read in the same semop that takes the lock, so they cost no
// system call while they are clear.
#pragma once

#include "quorvel.h"

namespace quorvel {

// Holds the modem lock for its lifetime. When the lock cannot be taken (the
// semaphore cannot be created, as the lock's own message reports) the
// operation goes on unlocked, and nothing is released at the end.
class ModemLock {
 public:
  ModemLock();
  ~ModemLock();
  ModemLock(const ModemLock &) = delete;
  ModemLock &operator=(const ModemLock &) = delete;

  // Whether a command written to the module has not had its final result
  // code: as an earlier holder left it when the lock was taken (false
  // without a set that holds the mark, such as one made by an earlier
  // release), then as this holder says. The exchange mark is left so when
  // the lock is released.
  bool exchange_open() const { return exchange_open_; }
  void set_exchange_open(bool open) { exchange_open_ = open; }

  // Whether an earlier holder left the module's text phase open.
  bool text_phase_left_open() const { return text_phase_left_open_; }

  // Sets or clears the text-phase mark.
  void mark_text_phase(bool open);

 private:
  bool held_ = false;
  bool exchange_open_ = false;
  bool text_phase_left_open_ = false;
};

namespace lock {
// Drops the cached semaphore identifier: the next lock creates or opens the
// set again (used when the lock's key changes).
void forget_semaphore();
}  // namespace lock

}  // namespace quorvel
