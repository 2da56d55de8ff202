// The AT liveness probe: "AT" answered with any final result code.
#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "transport/session.hpp"

namespace quorvel::ops {

int getStatusAT(int *status) {
  if (status == nullptr) return refuse("Erro: parametro status invalido: ponteiro NULL");
  *status = -1;
  const auto reply = transact<50>("AT", read_reply());
  if (!reply.completed()) return -1;
  *status = 1;  // "ERROR" counts too: the module is there and answering
  return 0;
}

}  // namespace quorvel::ops
