// Rows of SMS and USSD. The network answers at once, so that the one wait
// of a USSD session is the half second of silence that ends the network's
// answer, which its floor waits out too.
#include <string>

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

// A store of `count` messages of some forty characters each.
std::function<void(modemsim::Simulator &)> stored(int count) {
  return [count](modemsim::Simulator &sim) {
    sim.model([count](modemsim::Model &m) {
      m.messages.clear();
      for (int index = 1; index <= count; ++index)
        m.messages.push_back({index, "REC READ", "+5521912345678", "24/01/05,10:00:00-12",
                              "Chego as 10, a reuniao e na sala " + std::to_string(index)});
    });
  };
}

// Room for a listing of fifty such messages.
constexpr int kListingBlocks = 24;

Row listing_row(std::string name, std::function<void(modemsim::Simulator &)> setup) {
  return {std::move(name),
          std::move(setup),
          {{"AT+CPMS?"}, {.write = "AT+CMGL=\"ALL\"", .bytes = Bytes::as_they_come}, {"AT"}},
          0,
          [] {
            static char listing[kListingBlocks * QUORVEL_SMS_BLOCK_SIZE];
            return quorvel_getSMS_wRetry(listing, kListingBlocks, 0) == 0;
          },
          true};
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
     },
     true},
    // The count, the listing, and "AT", whose answer shows that the listing
    // has ended: with the store of the simulator (two messages), one, ten
    // and fifty.
    listing_row("getSMS", nullptr),
    listing_row("getSMS/1", stored(1)),
    listing_row("getSMS/10", stored(10)),
    listing_row("getSMS/50", stored(50)),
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
