// The network the module uses now: the operator's name from "+COPS?" and the
// serving cell's country and network codes from the serving-cell report.
#include <cstddef>
#include <cstring>

#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_OPERATOR_SIZE == 256);

// The serving-cell report begins with quoted text fields (the servingcell
// word, the cell state, the technology and, for LTE, the duplex mode),
// followed by the country and network codes. Only the state and the codes
// are used, so the reading stops after the network code.
struct CodesLayout {
  const char *technology;  // the quoted name searched for in the report
  int text_fields;         // before the codes
};
constexpr CodesLayout kLayouts[] = {
    {"\"WCDMA\"", 3},
    {"\"GSM\"", 3},
    {"\"LTE\"", 4},
};

// The text fields of a report keep at most these many bytes.
constexpr std::size_t kWordSize = 20, kStateSize = 16, kTechnologySize = 8, kDuplexSize = 20;

}  // namespace

int getOperator(char *operator_) {
  if (operator_ == nullptr) return refuse("Erro: parametro operator_ invalido: ponteiro NULL");
  const auto reply = transact<255>("AT+COPS?", read_reply());
  if (!reply.completed()) return -1;
  const char *line = find_line(reply.text, "+COPS:");
  if (line == nullptr) return -1;

  // +COPS: <mode>,<format>,<oper>,<AcT>; an unregistered module gives only
  // the mode. The name is written as soon as its field is read.
  Fields fields = Fields::after(line, "+COPS:");
  int mode = 0, format = 0, technology = 0;
  if (fields.number(mode) && fields.number(format) &&
      fields.token(operator_, QUORVEL_OPERATOR_SIZE) && fields.number(technology)) {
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

  // Only the report's own line is read: an unsolicited line that names a
  // technology (+QIND: "act","LTE") is no part of it.
  const char *report = find_line(reply.text, "+QENG:");
  const CodesLayout *layout = nullptr;
  for (const CodesLayout &candidate : kLayouts) {
    if (report != nullptr && line_contains(report, candidate.technology)) {
      layout = &candidate;
      break;
    }
  }
  if (layout == nullptr) {
    *mnc = *mcc = -1;
    return -1;
  }

  // While searching, or with limited service, the codes are not the
  // network's; a report that ends before its network code has none.
  Fields fields = Fields::after(report, "+QENG:");
  char word[kWordSize] = {}, state[kStateSize] = {}, technology[kTechnologySize] = {},
       duplex[kDuplexSize] = {};
  int country = -1, network = -1;
  const bool read = fields.token(word, sizeof word) && fields.token(state, sizeof state) &&
                    fields.token(technology, sizeof technology) &&
                    (layout->text_fields == 3 || fields.token(duplex, sizeof duplex)) &&
                    fields.number(country) && fields.number(network);
  if (std::strcmp(state, "\"SEARCH\"") == 0 || std::strcmp(state, "\"LIMSRV\"") == 0) {
    *mnc = *mcc = -1;
    return 0;
  }
  if (!read) {
    *mnc = *mcc = -1;
    return -1;
  }
  *mcc = country;
  *mnc = network;
  return 0;
}

}  // namespace quorvel::ops
