#include "base/refusal.hpp"

namespace quorvel::refusal {
namespace {
thread_local bool t_refused = false;
}  // namespace

void note() {
  t_refused = true;
}

bool take() {
  const bool refused = t_refused;
  t_refused = false;
  return refused;
}

}  // namespace quorvel::refusal
