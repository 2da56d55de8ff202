// The operation table and its installation.
//
// Every AT service of the library sits in one slot of one static, read-only
// table. quorVel_init installs it in the library's handle, through which the
// exported wrappers reach it; nothing ever uninstalls it.
#include "face/lifecycle.hpp"

#include <atomic>
#include <cstdio>

#include "base/lock.hpp"
#include "ops/ops.hpp"

namespace quorvel {
namespace {

// One slot per AT service, in slot order. An empty slot holds null: its
// export never reaches an operation and fails with -1.
constinit const ModemOps kModemOps = {
#define QUORVEL_OPERATION(slot, member, ...) .member = ops::member,
#define QUORVEL_EMPTY_SLOT(slot, member, ...) .member = nullptr,
#define QUORVEL_RESERVED_SLOT(slot, member) .member = nullptr,
#include "ops/operations.def"
};

// The library's handle: null until quorVel_init, then the table for good.
std::atomic<ModemOps *> modemOps{nullptr};

// The caller's pointer is to a read-only table; writing through it faults.
ModemOps *table_address() {
  return const_cast<ModemOps *>(&kModemOps);
}

}  // namespace

const ModemOps *installed_table() {
  return modemOps.load(std::memory_order_acquire);
}

}  // namespace quorvel

extern "C" QUORVEL_API int quorvel_install(ModemOps **slot) {
  if (slot == nullptr) return -1;
  quorvel::ModemLock lock;
  *slot = quorvel::table_address();
  return 0;
}

extern "C" QUORVEL_API int quorvel_uninstall(ModemOps **slot) {
  // The table is static and the slot is the caller's: there is nothing to
  // free, and the slot keeps pointing at the table.
  return quorvel_install(slot);
}

extern "C" QUORVEL_API int quorVel_init(void) {
  ModemOps *table = nullptr;
  quorvel_install(&table);
  quorvel::modemOps.store(table, std::memory_order_release);
  std::puts("\nInicializando a quorvel");
  return 0;
}

extern "C" QUORVEL_API int quorVel_end(void) {
  ModemOps *table = nullptr;
  const int result = quorvel_uninstall(&table);
  quorvel::modemOps.store(table, std::memory_order_release);
  return result;
}
