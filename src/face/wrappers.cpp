// The exported wrappers, one per line of the list of operations.
//
// A wrapper returns -1 at once when a required pointer is null or the table
// is not installed; otherwise it calls the slot, read afresh from the
// installed table for every attempt, and repeats it in its retry form with
// 100 ms pauses. Wrappers take no lock, open nothing and print nothing.
//
// Each export is a thunk: it packs its arguments and hands them, with a
// constant description of itself (its slot, retry form and required
// pointers), to the one engine below. What depends on the parameter types,
// calling the slot and finding null pointers, is made once per parameter
// list, not once per export.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "base/refusal.hpp"
#include "face/lifecycle.hpp"
#include "face/retry.hpp"
#include "quorvel.h"

namespace quorvel {
namespace {

// The parameters a wrapper refuses when null, as a bit mask of positions.
constexpr unsigned none = 0;
template <typename... Position>
constexpr unsigned need(Position... positions) {
  return (0u | ... | (1u << (positions - 1)));
}

// What the engine needs of one parameter list: a way to call a slot that
// takes it, and which of the arguments are null pointers.
struct Signature {
  // Calls the operation at byte `offset` of `table` and sets `result`; false
  // when the slot is empty.
  bool (*call)(const ModemOps &table, std::size_t offset, const void *arguments, int &result);
  unsigned (*nulls)(const void *arguments);
};

template <typename T>
constexpr bool is_null(const T &value) {
  if constexpr (std::is_pointer_v<T>) {
    return value == nullptr;
  } else {
    return false;
  }
}

template <typename Function>
struct Parameters;

template <typename... A>
struct Parameters<int(A...)> {
  using Arguments = std::tuple<A...>;
  using Slot = int (*)(A...);

  // The positions that hold pointers, as a bit mask.
  static constexpr unsigned pointers = [] {
    unsigned mask = 0;
    unsigned bit = 1;
    ((mask |= std::is_pointer_v<A> ? bit : 0u, bit <<= 1), ...);
    return mask;
  }();

  static bool call(const ModemOps &table, std::size_t offset, const void *arguments, int &result) {
    Slot operation;
    std::memcpy(&operation, reinterpret_cast<const unsigned char *>(&table) + offset,
                sizeof operation);
    if (operation == nullptr) return false;
    result = std::apply(operation, *static_cast<const Arguments *>(arguments));
    return true;
  }

  static unsigned nulls(const void *arguments) {
    const auto mask = [](const A &...values) {
      unsigned found = 0;
      unsigned bit = 1;
      ((found |= is_null(values) ? bit : 0u, bit <<= 1), ...);
      return found;
    };
    return std::apply(mask, *static_cast<const Arguments *>(arguments));
  }

  static constexpr Signature signature{&call, &nulls};
};

// One export, as the list describes it.
struct Export {
  const Signature *signature;
  std::uint16_t offset;  // of the operation's member in ModemOps, in bytes
  retry::Form form;
  std::uint8_t required;
};

// Every pause the wrappers have made in this process (the tests count them).
std::atomic<unsigned> g_pauses{0};

int run(const Export &wrapper, signed char count, const void *arguments) {
  if ((wrapper.signature->nulls(arguments) & wrapper.required) != 0) return -1;
  if (installed_table() == nullptr) return -1;
  auto attempt = [&](int current) {
    const ModemOps *table = installed_table();
    if (table == nullptr) return current;
    refusal::take();
    int result = current;
    if (!wrapper.signature->call(*table, wrapper.offset, arguments, result)) return current;
    return refusal::take() ? retry::kRefused : result;
  };
  auto pause = [] {
    g_pauses.fetch_add(1, std::memory_order_relaxed);
    usleep(100000);
  };
  return retry::run(wrapper.form, count, attempt, pause);
}

}  // namespace

unsigned retry_pauses() {
  return g_pauses.load(std::memory_order_relaxed);
}

}  // namespace quorvel

using quorvel::need;
using quorvel::none;

#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params,     \
                          samples)                                                               \
  QUORVEL_API int quorvel_##member##_wRetry export_params {                                      \
    using Parameters = quorvel::Parameters<int params>;                                          \
    static_assert(((required) & ~Parameters::pointers) == 0,                                     \
                  "only pointer parameters can be required");                                    \
    static constexpr quorvel::Export kExport{&Parameters::signature, offsetof(ModemOps, member), \
                                             quorvel::retry::Form::form, (required)};            \
    const auto arguments = Parameters::Arguments args;                                           \
    return quorvel::run(kExport, count, &arguments);                                             \
  }
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
extern "C" {
#include "ops/operations.def"
}
