// The network the module uses now: the operator's name from "+COPS?" and the
// serving cell's country and network codes from the serving-cell report.
#include <cstdio>

#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_OPERATOR_SIZE == 256);

// The serving-cell report begins with quoted text fields (the servingcell
// word, the cell state, the technology and, for LTE, the duplex mode),
// followed by the country and network codes. Only the state and the codes
// are used, so the patterns stop after the network code.
struct CodesLayout {
  const char *technology;  // the quoted name searched for in the reply
  const char *pattern;
  bool clears_codes_without_report;  // no "+QENG:": both codes become -1
};
constexpr CodesLayout kLayouts[] = {
    {"\"WCDMA\"", "+QENG: %19[^','],%15[^','],%7[^','],%d,%d", true},
    {"\"GSM\"", "+QENG: %19[^','],%15[^','],%7[^','],%d,%d", false},
    {"\"LTE\"", "+QENG: %19[^','],%15[^','],%7[^','],%*19[^','],%d,%d", true},
};

}  // namespace

int getOperator(char *operator_) {
  if (operator_ == nullptr) return refuse("Erro: parametro operator_ invalido: ponteiro NULL");
  const auto reply = transact<255>("AT+COPS?", read_reply());
  if (!reply.completed()) return -1;
  const char *line = reply.find("+COPS:");
  if (line == nullptr) return -1;

  // +COPS: <mode>,<format>,<oper>,<AcT>; an unregistered module gives only
  // the mode. The name is written as soon as its field is read.
  int mode = 0, format = 0, technology = 0;
  if (std::sscanf(line, "+COPS: %d,%d,%255[^','],%d", &mode, &format, operator_, &technology) ==
      4) {
    return 0;
  }
  put_text(operator_, "-----");
  return -1;
}

int getMNC_MCC(int *mnc, int *mcc) {
  if (mnc == nullptr || mcc == nullptr) {
    return refuse("Erro: parametro mnc ou mcc invalido: ponteiro NULL");
  }
  const auto reply = transact<255>("AT+QENG=\"servingcell\"", read_reply());
  if (!reply.completed()) return -1;

  const CodesLayout *layout = nullptr;
  for (const CodesLayout &candidate : kLayouts) {
    if (reply.contains(candidate.technology)) {
      layout = &candidate;
      break;
    }
  }
  if (layout == nullptr) {
    *mnc = *mcc = -1;
    return -1;
  }
  const char *report = reply.find("+QENG:");
  if (report == nullptr) {
    if (layout->clears_codes_without_report) *mnc = *mcc = -1;
    return -1;
  }

  // While searching, or with limited service, the codes are not the
  // network's; a report that ends before its network code has none.
  char word[20] = {}, state[16] = {}, technology[8] = {};
  int country = -1, network = -1;
  const int filled =
      std::sscanf(report, layout->pattern, word, state, technology, &country, &network);
  if (std::strcmp(state, "\"SEARCH\"") == 0 || std::strcmp(state, "\"LIMSRV\"") == 0) {
    *mnc = *mcc = -1;
    return 0;
  }
  if (filled != 5) {
    *mnc = *mcc = -1;
    return -1;
  }
  *mcc = country;
  *mnc = network;
  return 0;
}

}  // namespace quorvel::ops
