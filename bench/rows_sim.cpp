// Rows of the SIM card's operations. The code commands are answered with
// OK whatever the card's state, so that each can be repeated.
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// Replies are matched by prefix, so one entry covers any code: "AT+CPIN=" takes both the PIN of
// setPIN and the PUK and PIN pair of setPUK.
void accept_codes(modemsim::Simulator &sim) {
  // The prefixes stop short of the queries. "AT+CPIN=" does not match "AT+CPIN?", and the AT+CLCK
  // entries end in mode 0 or 1, so the mode 2 query of getSIMlockstatus is not caught.
  for (const char *command : {"AT+CPIN=", "AT+CPWD=", "AT+CLCK=\"SC\",0", "AT+CLCK=\"SC\",1"})
    sim.on_prefix(command, modemsim::Reply().ok());
}

const Registrar kRows({
    {"getPINStatus",
     {},
     {{"AT+CPIN?"}},
     0,
     [] {
       char code[QUORVEL_PIN_STATUS_SIZE];
       return quorvel_getPINStatus_wRetry(code, 0) == 0;
     }},
    {"getSIMlockstatus",
     {},
     {{"AT+CLCK=\"SC\",2"}},
     0,
     [] {
       char status[QUORVEL_SIM_LOCK_STATUS_SIZE];
       return quorvel_getSIMlockstatus_wRetry(status, 0) == 0;
     }},
    {"getSimcardStatus",
     {},
     {{"AT+QSIMSTAT?"}},
     0,
     [] {
       int state = 0;
       return quorvel_getSimcardStatus_wRetry(&state, 0) == 0;
     }},
    {"setPIN",
     accept_codes,
     {{"AT+CPIN=1234"}},
     0,
     [] { return quorvel_setPIN_wRetry("1234", 0) == 0; }},
    {"setPUK",
     accept_codes,
     {{"AT+CPIN=\"12345678\",\"1234\""}},
     0,
     [] { return quorvel_setPUK_wRetry("12345678", "1234", 0) == 0; }},
    {"changePIN",
     accept_codes,
     {{"AT+CPWD=\"SC\",\"1234\",\"1234\""}},
     0,
     [] { return quorvel_changePIN_wRetry("1234", "1234", 0) == 0; }},
    {"setPINDisable",
     accept_codes,
     {{"AT+CLCK=\"SC\",0,\"1234\""}},
     0,
     [] { return quorvel_setPINDisable_wRetry("1234", 0) == 0; }},
    {"setPINEnable",
     accept_codes,
     {{"AT+CLCK=\"SC\",1,\"1234\""}},
     0,
     [] { return quorvel_setPINEnable_wRetry("1234", 0) == 0; }},
    {"setLevelSimCard",
     {},
     {{"AT+QSIMDET=1,1"}, {.write = "AT&W", .reopen_before = true, .lock_kept = true}},
     0,
     [] { return quorvel_setLevelSimCard_wRetry(1, 1, 0) == 0; }},
});

}  // namespace
}  // namespace quorvel::bench
