// The SIM card's access codes and the module's SIM detection.
//
// PINs and PUKs are caller data placed in commands. They are accepted only
// in their 3GPP form, a PIN of 4 to 8 decimal digits and a PUK of 8, so a
// code can never end the command or start another, nor reach the module
// empty. The module checks them against the SIM,
// whose attempt counter a wrong code uses up: once the module has refused a
// code, the operation reports QUORVEL_CODE_REFUSED and its export does not
// send the code again.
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

// A PIN is 4 to 8 decimal digits, a PUK 8. Anything else (empty, a
// letter, a blank, one digit too many) is refused before the lock: the
// module would take it as a wrong code, and an empty one as "AT+CPIN=".
bool is_code(const char *code, std::size_t shortest, std::size_t longest) {
  const std::size_t length = strnlen(code, longest + 1);
  return length >= shortest && length <= longest && all_digits({code, length});
}

bool is_pin(const char *code) {
  return is_code(code, QUORVEL_PIN_MIN, QUORVEL_PIN_MAX);
}

bool is_puk(const char *code) {
  return is_code(code, QUORVEL_PUK_LENGTH, QUORVEL_PUK_LENGTH);
}

// Sends a command that carries access codes and tells how the module took
// them: 0 accepted, QUORVEL_CODE_REFUSED refused, -1 no complete answer.
// The codes passed their checks; the command field of `Field` bytes takes
// the longest of them.
template <std::size_t Field>
int send_codes(const char *format, const char *code, const char *other = "") {
  char command[Field] = {};
  std::snprintf(command, sizeof command, format, code, other);

  const auto reply = transact<100>(command, read_reply());
  if (reply.is_ok()) return 0;
  return reply.completed() && reply.is_error() ? QUORVEL_CODE_REFUSED : -1;
}

constexpr char kPinFormat[] = "AT+CPIN=%s";
constexpr char kPukFormat[] = "AT+CPIN=\"%s\",\"%s\"";
constexpr char kChangeFormat[] = "AT+CPWD=\"SC\",\"%s\",\"%s\"";
constexpr char kLockOffFormat[] = "AT+CLCK=\"SC\",0,\"%s\"";
constexpr char kLockOnFormat[] = "AT+CLCK=\"SC\",1,\"%s\"";

// The size of a format's longest command with its terminator: each "%s"
// holds a code of at most QUORVEL_PIN_MAX digits (a PUK is as long).
template <std::size_t N>
constexpr std::size_t longest_command(const char (&)[N], std::size_t codes) {
  return N - 2 * codes + QUORVEL_PIN_MAX * codes;
}
static_assert(QUORVEL_PUK_LENGTH <= QUORVEL_PIN_MAX);
static_assert(longest_command(kPinFormat, 1) <= 20 && longest_command(kPukFormat, 2) <= 30);
static_assert(longest_command(kChangeFormat, 2) <= 40);
static_assert(longest_command(kLockOffFormat, 1) <= 30 && longest_command(kLockOnFormat, 1) <= 30);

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
  if (!is_pin(PIN)) return refuse();
  return send_codes<20>(kPinFormat, PIN);
}

int setPUK(const char *PUK, const char *PIN) {
  if (PUK == nullptr || PIN == nullptr) {
    return refuse("Erro: parametros PUK ou PIN invalidos: ponteiro NULL");
  }
  if (!is_puk(PUK) || !is_pin(PIN)) return refuse();
  return send_codes<30>(kPukFormat, PUK, PIN);
}

int changePIN(const char *PIN, const char *NEW_PIN) {
  if (PIN == nullptr || NEW_PIN == nullptr) {
    return refuse("Erro: parametros NEW_PIN ou PIN invalidos: ponteiro NULL");
  }
  if (!is_pin(PIN) || !is_pin(NEW_PIN)) return refuse();
  return send_codes<40>(kChangeFormat, PIN, NEW_PIN);
}

int setPINDisable(const char *PIN) {
  if (PIN == nullptr) return refuse(kNullPin);
  if (!is_pin(PIN)) return refuse();
  return send_codes<30>(kLockOffFormat, PIN);
}

int setPINEnable(const char *PIN) {
  if (PIN == nullptr) return refuse(kNullPin);
  if (!is_pin(PIN)) return refuse();
  return send_codes<30>(kLockOnFormat, PIN);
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
