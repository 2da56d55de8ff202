// The module's packet data counter: its two totals, their reset, and the
// module's automatic saving of them.
//
// The outcome of each is decided on the reply's text alone: a reply that
// carries the totals counts even when the module did not end it in time.
#include "ops/data_counter.hpp"

#include <cstdio>
#include <cstring>

#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {

int parse_data_count(const char *reply, std::uint64_t *first, std::uint64_t *second) {
  const char *line = find_line(reply, "+QGDCNT:");
  if (line == nullptr) return -1;
  // Each total is stored as soon as it was read: a line that ends early
  // ("+QGDCNT: 12") still gives its first.
  Fields fields = Fields::after(line, "+QGDCNT:");
  if (!fields.number(*first) || !fields.number(*second)) return -1;
  return fields.at_end() ? 0 : -1;
}

int getDataConsumption(uint64_t *second_total, uint64_t *first_total) {
  if (second_total == nullptr || first_total == nullptr) {
    return refuse("Erro: parametro invalido: ponteiro NULL");
  }
  const auto reply = transact<100>("AT+QGDCNT?", read_reply());
  return parse_data_count(reply.text, first_total, second_total);
}

int resetDataCount() {
  // The echo of the command carries "QGDCNT"; with the echo off, the
  // module's "OK" alone does not show that this command was answered.
  const auto reply = transact<100>("AT+QGDCNT=0", read_reply());
  return reply.is_ok() && reply.contains("QGDCNT") ? 0 : -1;
}

int setAutoSaveDataCount(int auto_save) {
  char command[32] = {};
  std::snprintf(command, sizeof command, "AT+QAUGDCNT=%d", auto_save);
  return transact<100>(command, read_reply()).is_ok() ? 0 : -1;
}

}  // namespace quorvel::ops
