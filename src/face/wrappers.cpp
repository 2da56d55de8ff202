// The exported wrappers, one per line of the list of operations.
//
// A wrapper returns -1 at once when a required pointer is null or the table
// is not installed; otherwise it calls the slot, read afresh from the
// installed table for every attempt, and repeats it in its retry form with
// 100 ms pauses. Wrappers take no lock, open nothing and print nothing.
//
// Each export is a thunk: it refuses its null required pointers, packs its
// arguments and hands them, with its slot and retry form, to the one engine
// below. Calling a slot, the one step that depends on the parameter types,
// is made once per parameter list, not once per export.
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

template <typename T>
constexpr bool is_null(const T &value) {
  if constexpr (std::is_pointer_v<T>) {
    return value == nullptr;
  } else {
    return false;
  }
}

// Calls the operation at byte `offset` of `table` with the packed arguments
// and sets `result`; false when the slot is empty.
using Call = bool (*)(const ModemOps &table, std::size_t offset, const void *arguments,
                      int &result);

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

  // Whether a parameter of the mask `required` is a null pointer.
  template <unsigned required>
  static bool lacks(const Arguments &arguments) {
    static_assert((required & ~pointers) == 0, "only pointer parameters can be required");
    return std::apply(
        [](const A &...values) {
          unsigned bit = 1;
          bool lacking = false;
          ((lacking |= (required & bit) != 0 && is_null(values), bit <<= 1), ...);
          return lacking;
        },
        arguments);
  }

  static bool call(const ModemOps &table, std::size_t offset, const void *arguments, int &result) {
    Slot operation;
    std::memcpy(&operation, reinterpret_cast<const unsigned char *>(&table) + offset,
                sizeof operation);
    if (operation == nullptr) return false;
    result = std::apply(operation, *static_cast<const Arguments *>(arguments));
    return true;
  }
};

// Where an export's operation is and how it is retried. Handed over by
// value, in a register, like the call: a thunk keeps no data of its own
// that the loader would have to relocate.
struct Export {
  std::uint16_t offset;  // of the operation's member in ModemOps, in bytes
  retry::Form form;
};

// Every pause the wrappers have made in this process (the tests count them).
std::atomic<unsigned> g_pauses{0};

// Kept out of line: inlined, it would be copied into every thunk.
[[gnu::noinline]] int run(Export wrapper, Call call, signed char count, const void *arguments) {
  if (installed_table() == nullptr) return -1;
  auto attempt = [&](int current) {
    const ModemOps *table = installed_table();
    if (table == nullptr) return current;
    refusal::take();
    int result = current;
    if (!call(*table, wrapper.offset, arguments, result)) return current;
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

#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params,   \
                          samples)                                                             \
  QUORVEL_API int quorvel_##member##_wRetry export_params {                                    \
    using Parameters = quorvel::Parameters<int params>;                                        \
    const auto arguments = Parameters::Arguments args;                                         \
    if (Parameters::lacks<(required)>(arguments)) return -1;                                   \
    constexpr quorvel::Export wrapper{offsetof(ModemOps, member), quorvel::retry::Form::form}; \
    return quorvel::run(wrapper, &Parameters::call, count, &arguments);                        \
  }
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
extern "C" {
#include "ops/operations.def"
}
