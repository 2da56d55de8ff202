// Rows of the liveness probe, the passthrough, identity and the network.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// The passthrough stores its reply only in a regular file: one of the
// row's own, removed at the end, in memory where the system has it (a file
// system on a disk may write a file emptied and filled again to the disk
// when it is closed, which would time the disk).
class ReplyFile {
 public:
  ReplyFile() {
    int fd = mkstemp(path_);
    if (fd == -1) {
      std::snprintf(path_, sizeof path_, "/tmp/quorvel-bench-reply-XXXXXX");
      fd = mkstemp(path_);
    }
    if (fd == -1) std::abort();
    close(fd);
  }
  ~ReplyFile() { std::remove(path_); }
  const char *path() const { return path_; }

 private:
  char path_[40] = "/dev/shm/quorvel-bench-reply-XXXXXX";
};

const char *reply_file() {
  static const ReplyFile file;
  return file.path();
}

// Adapts an export that fills a text buffer to a row's call. N is given by hand because the export
// never receives the buffer's length: it must be the QUORVEL_*_SIZE that belongs to that export.
template <int N, typename Query>
std::function<bool()> text_query(Query query) {
  // The export is captured by value, since the row keeps this function and runs it long after
  // text_query has returned.
  return [query] {
    char text[N];
    return query(text, 0) == 0;
  };
}

const Registrar kRows({
    {"getStatusAT",
     {},
     {{"AT"}},
     0,
     [] {
       int status = 0;
       return quorvel_getStatusAT_wRetry(&status, 0) == 0;
     },
     true},
    {"sendCommand",
     {},
     {{.write = "ATI", .bytes = Bytes::as_they_come, .store_reply_in = reply_file()}},
     0,
     [] { return quorvel_sendCommand_wRetry("ATI", reply_file(), 512, 0) == 0; },
     true},
    {"getIMEI", {}, {{"AT+GSN"}}, 0, text_query<QUORVEL_IMEI_SIZE>(quorvel_getIMEI_wRetry)},
    {"getSerialNumber",
     {},
     {{"AT+EGMR=0,5"}},
     0,
     text_query<QUORVEL_SERIAL_NUMBER_SIZE>(quorvel_getSerialNumber_wRetry),
     true},
    {"getICCID",
     {},
     {{"AT+QCCID"}},
     0,
     text_query<QUORVEL_ICCID_SIZE>(quorvel_getICCID_wRetry),
     true},
    {"getVersionModule",
     {},
     {{"ATI"}},
     0,
     text_query<QUORVEL_VERSION_SIZE>(quorvel_getVersionModule_wRetry),
     true},
    {"getSimNumber",
     {},
     {{"AT+CNUM"}},
     0,
     text_query<QUORVEL_SIM_NUMBER_SIZE>(quorvel_getSimNumber_wRetry),
     true},
    {"getCIMI_IMSI",
     {},
     {{"AT+CIMI"}},
     0,
     [] {
       int mnc = 0, mcc = 0;
       return quorvel_getCIMI_IMSI_wRetry(&mnc, &mcc, 0) == 0;
     }},
    {"getOperator",
     {},
     {{"AT+COPS?"}},
     0,
     text_query<QUORVEL_OPERATOR_SIZE>(quorvel_getOperator_wRetry)},
    {"getMNC_MCC",
     {},
     {{"AT+QENG=\"servingcell\""}},
     0,
     [] {
       int mnc = 0, mcc = 0;
       return quorvel_getMNC_MCC_wRetry(&mnc, &mcc, 0) == 0;
     }},
});

}  // namespace
}  // namespace quorvel::bench
