// Rows of the data counter.
#include <cstdint>

#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// A value given to an export must match the one in its floor's command: the 60 passed to
// setAutoSaveDataCount is the 60 of AT+QAUGDCNT=60, and --check-floors counts the row as differing
// otherwise.
const Registrar kRows({
    {"getDataConsumption",
     {},
     {{"AT+QGDCNT?"}},
     0,
     [] {
       std::uint64_t second = 0, first = 0;
       return quorvel_getDataConsumption_wRetry(&second, &first, 0) == 0;
     }},
    {"resetDataCount",
     {},
     {{"AT+QGDCNT=0"}},
     0,
     [] { return quorvel_resetDataCount_wRetry(0) == 0; }},
    {"setAutoSaveDataCount",
     {},
     {{"AT+QAUGDCNT=60"}},
     0,
     [] { return quorvel_setAutoSaveDataCount_wRetry(60, 0) == 0; }},
});

}  // namespace
}  // namespace quorvel::bench
