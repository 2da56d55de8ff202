// The public header agrees with the list of operations, member by member:
// every table member sits in its listed slot with its listed parameter
// types, the list holds every member in slot order, and every export has
// the listed parameters followed by `count`. Built with the tests, and
// compiled again against altered copies of the header, which it must refuse
// (check_list_agreement.cmake).
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "quorvel.h"

namespace {

constexpr std::size_t kSlotSize = sizeof(int (*)(void));

// "(slot) * kSlotSize" is a product, which the formatter takes for a cast.
// clang-format off
#define QUORVEL_MEMBER_AGREES(slot, member, params)                                         \
  static_assert(offsetof(ModemOps, member) == (slot) * kSlotSize,                           \
                "ModemOps." #member " is not in slot " #slot);                              \
  static_assert(std::is_same_v<decltype(ModemOps::member), int(*) params>,                  \
                "ModemOps." #member " does not take the listed parameters");
#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params, \
                          samples)                                                           \
  QUORVEL_MEMBER_AGREES(slot, member, params)                                                \
  static_assert(std::is_same_v<decltype(&quorvel_##member##_wRetry), int(*) export_params>,  \
                "quorvel_" #member "_wRetry does not take the listed parameters and count");
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
#define QUORVEL_RESERVED_SLOT(slot, member) QUORVEL_MEMBER_AGREES(slot, member, (void))
// clang-format on
#include "ops/operations.def"

// The slots in list order.
#define QUORVEL_OPERATION(slot, ...) slot,
#define QUORVEL_EMPTY_SLOT QUORVEL_OPERATION
#define QUORVEL_RESERVED_SLOT(slot, member) slot,
constexpr std::size_t kListed[] = {
#include "ops/operations.def"
};

constexpr bool in_slot_order() {
  for (std::size_t i = 0; i < std::size(kListed); ++i) {
    if (kListed[i] != i) return false;
  }
  return true;
}
static_assert(in_slot_order(), "the list is not in slot order, or skips a slot");
static_assert(sizeof(ModemOps) == std::size(kListed) * kSlotSize,
              "ModemOps has members that the list does not hold");

}  // namespace
