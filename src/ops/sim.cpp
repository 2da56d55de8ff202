// The SIM card's access codes and the module's SIM detection.
//
// PINs and PUKs are caller data placed in commands. They are accepted only
// as decimal digits that fit their command field, so a code can never end
// the command or start another. The module checks them against the SIM,
// whose attempt counter a wrong code uses up: once the module has refused a
// code, the operation reports QUORVEL_CODE_REFUSED and its export does not
// send the code again.
#include <cctype>
#include <cstdio>

#include "ops/common.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_PIN_STATUS_SIZE == 100 && QUORVEL_SIM_LOCK_STATUS_SIZE == 100);

constexpr char kNoInformation[] = "Sem informação";
constexpr char kNullPin[] = "Erro: parametro PIN invalido: ponteiro NULL";

bool is_digits(const char *code) {
  for (; *code != '\0'; ++code) {
    if (!std::isdigit(static_cast<unsigned char>(*code))) return false;
  }
  return true;
}

// Digits only, and `longest` characters at most in all.
bool codes_fit(std::size_t longest, const char *code, const char *other = "") {
  return is_digits(code) && is_digits(other) &&
         strnlen(code, longest + 1) + strnlen(other, longest + 1) <= longest;
}

// Sends a command that carries access codes and tells how the module took
// them: 0 accepted, QUORVEL_CODE_REFUSED refused, -1 no complete answer. The
// command is built in a field of `Field` bytes, which the codes always fit
// once they passed the check.
template <std::size_t Field>
int send_codes(const char *format, std::size_t longest, const char *code, const char *other = "") {
  if (!codes_fit(longest, code, other)) return refuse();
  char command[Field] = {};
  std::snprintf(command, sizeof command, format, code, other);

  const auto reply = transact<100>(command, read_reply());
  if (reply.is_ok()) return 0;
  return reply.completed() && reply.is_error() ? QUORVEL_CODE_REFUSED : -1;
}

}  // namespace

int getPINStatus(char *code) {
  if (code == nullptr) return refuse("Erro: parametro code invalido: ponteiro NULL");
  const auto reply = transact<100>("AT+CPIN?", read_lines(5000));
  // Without a SIM the module answers "+CME ERROR: 10" and there is no state.
  return scan_text(reply, reply.text, "+CPIN:", {TextField::Kind::rest, 99}, code, kNoInformation,
                   Fallback::on_any_failure);
}

int getSIMlockstatus(char *status) {
  if (status == nullptr) return refuse("Erro: parametro status invalido: ponteiro NULL");
  const auto reply = transact<100>("AT+CLCK=\"SC\",2", read_lines(5000));
  return scan_text(reply, reply.text, "+CLCK:", {TextField::Kind::rest, 99}, status, kNoInformation,
                   Fallback::on_any_failure);
}

int setPIN(const char *PIN) {
  if (PIN == nullptr) return refuse(kNullPin);
  return send_codes<20>("AT+CPIN=%s", QUORVEL_PIN_MAX, PIN);
}

int setPUK(const char *PUK, const char *PIN) {
  if (PUK == nullptr || PIN == nullptr) {
    return refuse("Erro: parametros PUK ou PIN invalidos: ponteiro NULL");
  }
  return send_codes<30>("AT+CPIN=\"%s\",\"%s\"", QUORVEL_PUK_AND_PIN_MAX, PUK, PIN);
}

int changePIN(const char *PIN, const char *NEW_PIN) {
  if (PIN == nullptr || NEW_PIN == nullptr) {
    return refuse("Erro: parametros NEW_PIN ou PIN invalidos: ponteiro NULL");
  }
  return send_codes<30>("AT+CPWD=\"SC\",\"%s\",\"%s\"", QUORVEL_OLD_AND_NEW_PIN_MAX, PIN, NEW_PIN);
}

int setPINDisable(const char *PIN) {
  if (PIN == nullptr) return refuse(kNullPin);
  return send_codes<30>("AT+CLCK=\"SC\",0,\"%s\"", QUORVEL_PIN_LOCK_CODE_MAX, PIN);
}

int setPINEnable(const char *PIN) {
  if (PIN == nullptr) return refuse(kNullPin);
  return send_codes<30>("AT+CLCK=\"SC\",1,\"%s\"", QUORVEL_PIN_LOCK_CODE_MAX, PIN);
}

int getSimcardStatus(int *simState) {
  if (simState == nullptr) return refuse();
  *simState = -1;
  const auto reply = transact<255>("AT+QSIMSTAT?", read_reply(), PortNotice::none);

  // +QSIMSTAT: <enable>,<inserted status>
  int inserted = -1;
  if (!reply.completed() || !read_number(reply.text, {"+QSIMSTAT:", 1}, &inserted)) {
    return -1;
  }
  if (inserted < 0 || inserted > 2) return -1;
  *simState = inserted;
  return 0;
}

int setLevelSimCard(int level, int enable) {
  // Both commands under one hold of the lock, so that nothing falls between
  // the detection setting and "AT&W", which stores it across restarts.
  Session session;
  char command[32] = {};
  std::snprintf(command, sizeof command, "AT+QSIMDET=%d,%d", enable != 0, level != 0);
  if (!session.exchange<100>(command, read_reply()).completed()) return -1;
  if (!session.reopen()) return -1;
  return session.exchange<100>("AT&W", read_reply()).completed() ? 0 : -1;
}

}  // namespace quorvel::ops
