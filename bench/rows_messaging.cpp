// Rows of SMS and USSD. The network answers at once, so that the one wait
// of a USSD session is the half second of silence that ends the network's
// answer, which its floor waits out too.
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// The read that waits out the port's half second of silence after the
// network's answer. The terminal's timer rounds the 0.5 s up to its own
// ticks, so the read lasts 505 to 520 ms.
constexpr double kSilenceReadMs = 520;

constexpr char kUrcToUsb[] = "AT+QURCCFG=\"urcport\",\"usbat\"";
constexpr char kUrcToUart[] = "AT+QURCCFG=\"urcport\",\"uart1\"";

void prompt_network(modemsim::Simulator &sim) {
  sim.model([](modemsim::Model &m) {
    m.ussd_answer_delay_ms = 0;
    m.sms_answer_delay_ms = 0;
    m.sent.clear();
  });
}

const Registrar kRows({
    {"setSMSMode", {}, {{"AT+CMGF=1"}}, 0, [] { return quorvel_setSMSMode_wRetry(0) == 0; }},
    {"setCharCode",
     {},
     {{"AT+CSCS=\"IRA\""}},
     0,
     [] { return quorvel_setCharCode_wRetry(0) == 0; }},
    {"changeToUrcPort",
     {},
     {{kUrcToUsb}},
     0,
     [] { return quorvel_changeToUrcPort_wRetry(2, 0) == 0; }},
    {"sendSMS",
     prompt_network,
     {{.write = "AT+CMGS=\"+5511987654321\"", .until = Until::prompt, .bytes = Bytes::as_they_come},
      {.write = "Oi, tudo bem?\x1a", .line_end = false, .bytes = Bytes::as_they_come}},
     0,
     [] {
       int result = 0;
       return quorvel_sendSMS_wRetry("+5511987654321", "Oi, tudo bem?", &result, 0) == 0;
     }},
    // The count, the listing, and "AT", whose answer shows that the listing
    // has ended.
    {"getSMS",
     {},
     {{"AT+CPMS?"}, {.write = "AT+CMGL=\"ALL\"", .bytes = Bytes::as_they_come}, {"AT"}},
     0,
     [] {
       char listing[4 * QUORVEL_SMS_BLOCK_SIZE];
       return quorvel_getSMS_wRetry(listing, 4, 0) == 0;
     }},
    {"getNumSMS",
     {},
     {{"AT+CPMS?"}},
     0,
     [] {
       int used = 0;
       return quorvel_getNumSMS_wRetry(&used, 0) >= 0;
     }},
    {"delSMS",
     {},
     {{"AT+CMGD=1,4"}},
     0,
     [] {
       int deleted = 0;
       return quorvel_delSMS_wRetry("ALL", &deleted, 0) == 0;
     }},
    {"USSDHandler",
     prompt_network,
     {{kUrcToUsb},
      {.write = "AT+CMGF=1", .bytes = Bytes::as_they_come, .reopen_before = true},
      {.write = "AT+CUSD=1,\"*222#\"",
       .until = Until::ussd_answer,
       .bytes = Bytes::as_they_come,
       .silence_ms = kSilenceReadMs},
      {.write = kUrcToUart, .reopen_before = true}},
     kSilenceReadMs,
     [] {
       char result[QUORVEL_USSD_RESULT_SIZE];
       return quorvel_USSDHandler_wRetry(result, 0, "*222#", 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
