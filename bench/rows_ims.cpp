// Rows of the profiles, IMS, packet data contexts, NV items and the service
// domain.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/test_seam.h"
#include "quorvel.h"
#include "rows.hpp"

namespace quorvel::bench {
namespace {

// The file that the upload row sends, in a directory of its own.
const std::string kUploadData("MBN\0\x01\x02\r\nAT+X\x1a", 14);

// Owns the directory and the one file in it for as long as the object lives. The path is set once,
// in the constructor, so the pointer from path() stays good until destruction.
class UploadDirectory {
 public:
  UploadDirectory() {
    char pattern[] = "/tmp/quorvel-bench-upload-XXXXXX";
    // mkdtemp writes the final name into pattern, which must therefore be a writable array. A
    // row's setup returns nothing, so a failure here ends the process.
    if (mkdtemp(pattern) == nullptr) std::abort();
    // The slash lets a file name be appended directly.
    path_ = std::string(pattern) + "/";
    // The data holds zero bytes; a std::string is written by its size, so all 14 reach the file.
    // The temporary stream closes at the end of the statement, before anything can read the file.
    std::ofstream(path_ + "zav.mbn", std::ios::binary) << kUploadData;
  }
  ~UploadDirectory() {
    // The file goes first, because rmdir removes only an empty directory.
    std::remove((path_ + "zav.mbn").c_str());
    rmdir(path_.c_str());
  }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The module takes every upload, so that the row can be repeated.
void take_uploads(modemsim::Simulator &sim) {
  // Setup runs again at each preparation of the row; being static, the directory is made on the
  // first and kept until the process exits.
  static const UploadDirectory directory;
  quorvel_test_set_upload_directory(directory.path());
  // CONNECT is sent first, then exactly kUploadData.size() bytes are taken as data, so the line
  // feed and the AT inside them are not read as a command.
  sim.on_prefix("AT+QFUPL=", modemsim::Reply().line("CONNECT").receive(
                                 kUploadData.size(), [](const std::string &, modemsim::Model &) {
                                   // This line is fixed text, not worked out from the bytes
                                   // received. Its 14, the 14 in the row's floor and the "14"
                                   // passed to the export must all change with the size of
                                   // kUploadData.
                                   return modemsim::Reply().line("+QFUPL: 14,3a4f").ok();
                                 }));
}

void accept_adds(modemsim::Simulator &sim) {
  sim.on_prefix("AT+QMBNCFG=\"Add\"", modemsim::Reply().ok());
}

// Wraps an export that fills one int. The value is discarded and only a return of 0 counts as
// success. The function is captured by copy, since the row calls it long after this returns.
template <typename Read>
std::function<bool()> value_read(Read read) {
  return [read] {
    int value = 0;
    return read(&value, 0) == 0;
  };
}

// Built before main and after kUploadData, which stands earlier in this file and is copied into a
// floor step. Each floor holds the exact text the export must send, which can differ from its
// argument: selectMbn is given "Outra" and its floor selects ROW_Generic_3GPP. Every row here has
// 0 ms of waits, so main times each for a minimum time instead of a fixed number of runs.
const Registrar kRows({
    {"listMbn",
     {},
     {{"AT+QMBNCFG=\"list\""}},
     0,
     [] {
       int selected = 0, present = 0;
       return quorvel_listMbn_wRetry("ZAV", &selected, &present, 0) == 0;
     }},
    {"selectMbn",
     {},
     {{"AT+QMBNCFG=\"select\",\"ROW_Generic_3GPP\""}},
     0,
     [] { return quorvel_selectMbn_wRetry("Outra", 0) == 0; }},
    {"addMbn",
     accept_adds,
     {{"AT+QMBNCFG=\"Add\",\"RAM:zav.mbn\""}},
     0,
     [] { return quorvel_addMbn_wRetry("zav.mbn", 0) == 0; }},
    {"uploadMbn",
     take_uploads,
     {{.write = "AT+QFUPL=\"RAM:zav.mbn\",14", .until = Until::connect},
      {.write = kUploadData, .line_end = false}},
     0,
     [] { return quorvel_uploadMbn_wRetry("zav.mbn", "14", 0) == 0; }},
    {"setImsConfig",
     {},
     {{"AT+QCFG=\"ims\", 1"}},
     0,
     [] { return quorvel_setImsConfig_wRetry(0) == 0; }},
    {"getIms",
     {},
     {{"AT+QCFG=\"ims\""}},
     0,
     [] {
       int config = 0, state = 0;
       return quorvel_getIms_wRetry(&config, &state, 0) == 0;
     }},
    {"getIPIms",
     {},
     {{.write = "AT+CGPADDR=2", .bytes = Bytes::as_they_come}},
     0,
     [] {
       // The export is given no length, so the buffer takes its size from the library's constant.
       char address[QUORVEL_IMS_ADDRESS_SIZE];
       return quorvel_getIPIms_wRetry(address, 0) == 0;
     }},
    {"setAPNtoVolte",
     {},
     {{"AT+CGDCONT=2,\"IPV4V6\",\"ims\",\"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0\",0,0,0,0"}},
     0,
     [] { return quorvel_setAPNtoVolte_wRetry("ims", 0) == 0; }},
    {"setAPNtoRegister",
     {},
     {{"AT+CGDCONT=1,\"IPV4V6\",\"zav.br\",\"0.0.0.0\",0,0,0,0"}},
     0,
     [] { return quorvel_setAPNtoRegister_wRetry("zav.br", 0) == 0; }},
    {"clearPdpContent",
     {},
     {{"AT+CGDCONT=16"}},
     0,
     [] { return quorvel_clearPdpContent_wRetry(16, 0) == 0; }},
    {"setUeUsage",
     {},
     {{"AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",2"}},
     0,
     [] { return quorvel_setUeUsage_wRetry(2, 0) == 0; }},
    {"setUeDataCentric",
     {},
     {{"AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",01"}},
     0,
     [] { return quorvel_setUeDataCentric_wRetry(0) == 0; }},
    {"setQNVFWIMSoff",
     {},
     {{"AT+QNVFW=\"/nv/item_files/ims/IMS_enable\",00"}},
     0,
     [] { return quorvel_setQNVFWIMSoff_wRetry(0) == 0; }},
    {"setQCFGIMSoff",
     {},
     {{"AT+QCFG=\"ims\",2"}},
     0,
     [] { return quorvel_setQCFGIMSoff_wRetry(0) == 0; }},
    {"setSMSDisable",
     {},
     {{"AT+QNVFW=\"/nv/item_files/modem/mmode/sms_only\",00"}},
     0,
     [] { return quorvel_setSMSDisable_wRetry(0) == 0; }},
    {"setDATA_ONLY",
     {},
     {{"AT+QCFG=\"servicedomain\",2,1"}},
     0,
     [] { return quorvel_setDATA_ONLY_wRetry(0) == 0; }},
    {"getUeUsage",
     {},
     {{"AT+QNVFR=\"/nv/item_files/modem/mmode/ue_usage_setting\""}},
     0,
     value_read(quorvel_getUeUsage_wRetry)},
    {"getQNVFRIMS",
     {},
     {{"AT+QNVFR=\"/nv/item_files/ims/IMS_enable\""}},
     0,
     value_read(quorvel_getQNVFRIMS_wRetry)},
    {"getQNVFRSMS",
     {},
     {{"AT+QNVFR=\"/nv/item_files/modem/mmode/sms_only\""}},
     0,
     value_read(quorvel_getQNVFRSMS_wRetry)},
    {"getservicedomain",
     {},
     {{"AT+QCFG=\"servicedomain\""}},
     0,
     value_read(quorvel_getservicedomain_wRetry)},
});

}  // namespace
}  // namespace quorvel::bench
