// IMS, VoLTE and the module's configuration: carrier profiles (listed,
// selected, added from the module's RAM file area and uploaded into it from
// a host file), the IMS setting, the two packet data contexts and the IMS
// address, NV items and the service domain.
//
// Caller text placed in a command (a profile file name, an APN, a size) is
// checked before the lock: it must fit its field and hold nothing that could
// close the field's quotes or end the command.
#include "ops/ims.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/settings.hpp"
#include "ops/common.hpp"
#include "ops/fields.hpp"
#include "ops/ops.hpp"
#include "quorvel.h"
#include "transport/session.hpp"

namespace quorvel::ops {
namespace {

static_assert(QUORVEL_IMS_ADDRESS_SIZE == kImsAddressLongest + 1);

// The length of a command format without its conversions ("%s", "%d").
template <std::size_t N>
constexpr std::size_t fixed_length(const char (&)[N], int conversions) {
  return N - 1 - 2 * conversions;
}

constexpr char kAddFormat[] = "AT+QMBNCFG=\"Add\",\"RAM:%s\"";
constexpr char kUploadFormat[] = "AT+QFUPL=\"RAM:%s\",%s";
constexpr char kVolteFormat[] =
    "AT+CGDCONT=2,\"IPV4V6\",\"%s\",\"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0\",0,0,0,0";
constexpr char kRegisterFormat[] = "AT+CGDCONT=1,\"IPV4V6\",\"%s\",\"0.0.0.0\",0,0,0,0";

// The longest texts fill each command to what the writer takes (253
// characters before CR LF) or to its 100-byte buffer.
static_assert(fixed_length(kAddFormat, 1) + QUORVEL_MBN_NAME_MAX == kCommandBufferSize - 3);
static_assert(fixed_length(kUploadFormat, 2) + QUORVEL_MBN_UPLOAD_MAX == 99);
static_assert(fixed_length(kVolteFormat, 1) + QUORVEL_VOLTE_APN_MAX == 99);
static_assert(fixed_length(kRegisterFormat, 1) + QUORVEL_REGISTER_APN_MAX == 99);

// The module's reply to a context definition starts with the echo of the
// command, up to 99 characters: the buffer holds it and the answer.
constexpr int kContextReply = 500;

constexpr char kNullValue[] = "Error: Invalid status pointer (NULL)";

// Settings: one command each.
// clang-format off
constexpr Setting kImsOn          {"AT+QCFG=\"ims\", 1", 500, Success::ok};
constexpr Setting kImsOff         {"AT+QCFG=\"ims\",2",  500, Success::ok};
constexpr Setting kSelectCarrier  {"AT+QMBNCFG=\"select\",\"ZAV_Brasil_VoLTE\"", 500, Success::ok};
constexpr Setting kSelectGeneric  {"AT+QMBNCFG=\"select\",\"ROW_Generic_3GPP\"", 500, Success::ok};
constexpr Setting kUeUsage[]     {{"AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",1", 500, Success::ok},
                                  {"AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",2", 500, Success::ok}};
constexpr Setting kUeDataCentric  {"AT+QNVFW=\"/nv/item_files/modem/mmode/ue_usage_setting\",01", 500, Success::ok};
constexpr Setting kNvImsOff       {"AT+QNVFW=\"/nv/item_files/ims/IMS_enable\",00",         500, Success::ok};
constexpr Setting kSmsOff         {"AT+QNVFW=\"/nv/item_files/modem/mmode/sms_only\",00",   500, Success::ok};
constexpr Setting kDataOnly       {"AT+QCFG=\"servicedomain\",2,1", 100, Success::completed};
// clang-format on

// A number read from a setting or an NV item.
struct ValueRead {
  const char *command;
  int reply_size;
  NumberField field;
  PortNotice notice;
};
// clang-format off
constexpr ValueRead kNvIms        {"AT+QNVFR=\"/nv/item_files/ims/IMS_enable\"",               255, {"+QNVFR:"}, PortNotice::english};
constexpr ValueRead kNvSmsOnly    {"AT+QNVFR=\"/nv/item_files/modem/mmode/sms_only\"",         255, {"+QNVFR:"}, PortNotice::english};
constexpr ValueRead kNvUeUsage    {"AT+QNVFR=\"/nv/item_files/modem/mmode/ue_usage_setting\"", 255, {"+QNVFR:"}, PortNotice::english};
constexpr ValueRead kServiceDomain{"AT+QCFG=\"servicedomain\"", 500, {"+QCFG:", 1, true}, PortNotice::standard};
// clang-format on

int read_value(const ValueRead &row, int *value) {
  if (value == nullptr) return refuse(kNullValue);
  char reply[kRowReplyMax];
  const Exchange exchange = transact(row.command, read_reply(), row.notice, reply, row.reply_size);
  if (!exchange.completed()) return -1;
  return parse_setting_value(reply, row.field, value);
}

// Defines a context from a command format with one quoted APN field.
template <std::size_t N>
int define_context(const char (&format)[N], const char *apn, std::size_t longest, bool trace) {
  if (apn == nullptr || !fits_quotes(apn, longest)) return refuse();
  char command[100] = {};
  std::snprintf(command, sizeof command, format, apn);
  if (trace) std::printf("*************CMD: %s\n", command);
  const auto reply = transact<kContextReply>(command, read_reply());
  if (trace && reply.written()) std::printf("lBuffer: %s\n", reply.text);
  return reply.completed() ? 0 : -1;
}

// The bytes of a host file to upload, read whole before the module is told
// their number: the module then gets exactly what was announced, whatever
// the file does meanwhile (shrinks, grows, is rewritten). Freed on every
// path.
class FileContents {
 public:
  FileContents() = default;
  ~FileContents() { std::free(bytes_); }
  FileContents(const FileContents &) = delete;
  FileContents &operator=(const FileContents &) = delete;

  // Reads the regular file `path`, which must hold exactly `size` bytes
  // (at most QUORVEL_MBN_FILE_MAX). The file is opened without following
  // a symlink, without waiting (a FIFO would wait for a writer) and never
  // as the caller's terminal. False for anything else.
  bool read(const char *path, std::uint64_t size) {
    if (size > QUORVEL_MBN_FILE_MAX) return false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) return false;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // One byte more than announced, to find a file that has grown.
    bytes_ =
        regular ? static_cast<char *>(std::malloc(static_cast<std::size_t>(size) + 1)) : nullptr;
    size_ = bytes_ == nullptr ? 0 : read_all(fd, static_cast<std::size_t>(size) + 1);
    close(fd);
    return bytes_ != nullptr && size_ == size;
  }

  const char *bytes() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  // Reads up to `most` bytes into bytes_; how many there were.
  std::size_t read_all(int fd, std::size_t most) {
    std::size_t done = 0;
    while (done < most) {
      const ssize_t got = ::read(fd, bytes_ + done, most - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return most;  // unreadable: never the announced size
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  char *bytes_ = nullptr;
  std::size_t size_ = 0;
};

// Whether the module has switched to taking data: a "CONNECT" line.
bool module_takes_data(const char *reply) {
  for (const char *at = std::strstr(reply, "CONNECT"); at != nullptr;
       at = std::strstr(at + 1, "CONNECT")) {
    const bool line_start = at == reply || at[-1] == '\n';
    const char after = at[std::strlen("CONNECT")];
    if (line_start && (after == '\n' || after == '\0')) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ pure parts --

bool is_upload_name(const char *name, std::size_t longest) {
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && fits_quotes(name, longest);
}

bool contains_ignoring_case(const char *text, const char *part) {
  const std::size_t length = std::strlen(part);
  for (; *text != '\0'; ++text) {
    std::size_t i = 0;
    while (i < length && text[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(text[i])) ==
               std::tolower(static_cast<unsigned char>(part[i]))) {
      ++i;
    }
    if (i == length) return true;
  }
  return length == 0;
}

const char *profile_for(const char *carrier) {
  return contains_ignoring_case(carrier, "ZAV") ? "\"ZAV_Brasil_VoLTE\"" : "\"ROW_Generic_3GPP\"";
}

void parse_profile_list(const char *reply, const char *quoted_profile, int *selected,
                        int *present) {
  if (contains_ignoring_case(reply, quoted_profile)) *present = 1;
  char entry[64] = {};
  const int written = std::snprintf(entry, sizeof entry, "1,1,%s", quoted_profile);
  if (written > 0 && written < static_cast<int>(sizeof entry) &&
      contains_ignoring_case(reply, entry)) {
    *selected = 1;
  }
}

int parse_ims_setting(const char *reply, int *config, int *state) {
  const char *line = find_line(reply, "+QCFG:");
  if (line == nullptr) return -1;
  // +QCFG: "ims",<config>[,<state>]
  Fields fields = Fields::after(line, "+QCFG:");
  if (!fields.skip() || !fields.number(*config)) return -1;
  fields.number(*state);
  return 0;
}

int parse_ims_address(const char *reply, char *address) {
  const char *line = find_line(reply, "+CGPADDR: 2");
  if (line == nullptr) return -1;
  constexpr char kOpening[] = "+CGPADDR: 2,\"";
  if (std::strncmp(line, kOpening, sizeof kOpening - 1) != 0) return -1;
  const char *value = line + sizeof kOpening - 1;
  std::size_t length = 0;
  while (length <= kImsAddressLongest && value[length] != '\0' && value[length] != '"' &&
         value[length] != '\'' && value[length] != '\n') {
    ++length;
  }
  if (length == 0 || length > kImsAddressLongest || value[length] != '"') return -1;
  std::memcpy(address, value, length);
  address[length] = '\0';
  return 0;
}

// --------------------------------------------------------------- profiles --

// A module lists a dozen profiles or more, a line of some seventy bytes
// each.
constexpr int kProfileListSize = 2000;

int listMbn(const char *carrier, int *selected, int *present) {
  if (carrier == nullptr || selected == nullptr || present == nullptr) return refuse();
  const auto reply = transact<kProfileListSize>("AT+QMBNCFG=\"list\"", read_reply());
  if (!reply.is_ok()) return -1;
  parse_profile_list(reply.text, profile_for(carrier), selected, present);
  return 0;
}

int selectMbn(const char *carrier) {
  if (carrier == nullptr) return refuse();
  return apply(contains_ignoring_case(carrier, "ZAV") ? kSelectCarrier : kSelectGeneric);
}

int addMbn(const char *name) {
  if (name == nullptr || !fits_quotes(name, QUORVEL_MBN_NAME_MAX)) return refuse();
  char command[kCommandBufferSize] = {};
  std::snprintf(command, sizeof command, kAddFormat, name);
  return transact<500>(command, read_reply()).is_ok() ? 0 : -1;
}

int uploadMbn(const char *name, const char *size) {
  if (name == nullptr || size == nullptr) return refuse();
  std::uint64_t announced = 0;
  if (!is_upload_name(name, QUORVEL_MBN_UPLOAD_MAX) || !decimal_value(size, &announced) ||
      std::strlen(name) + std::strlen(size) > QUORVEL_MBN_UPLOAD_MAX) {
    return refuse();
  }

  // The file is read, and its length compared with the size the module is
  // told, before anything is sent: the module takes exactly the announced
  // number of bytes as the file, and would take bytes beyond them, or the
  // next commands in place of missing ones, as something else.
  char path[4096] = {};
  const int path_length =
      std::snprintf(path, sizeof path, "%s%s", settings::upload_directory(), name);
  if (path_length < 0 || path_length >= static_cast<int>(sizeof path)) return refuse();
  FileContents file;
  if (!file.read(path, announced)) return refuse();

  char command[100] = {};
  std::snprintf(command, sizeof command, kUploadFormat, name, size);
  Session session;
  if (!session.is_open()) return -1;
  const auto answer = session.exchange<500>(command, read_reply().until_connect());
  if (!answer.written()) {
    std::printf("lRes 1 = -1\n");
    return -1;
  }
  // The module says "CONNECT" and then waits for the bytes.
  if (!answer.completed()) {
    std::printf("lRes = -1\n");
  } else {
    std::printf("lBuffer: %s\n", answer.text);
  }
  // Without "CONNECT" the module is not taking data and would read the
  // file's bytes as commands; an empty file it may confirm at once.
  if (!module_takes_data(answer.text)) return file.size() == 0 && answer.is_ok() ? 0 : -1;

  const bool sent = send_in_pieces(
      file.bytes(), file.size(),
      [&](const char *piece, std::size_t bytes) { return session.write_bytes(piece, bytes); });
  if (!sent) return -1;
  // The module confirms the file once it has all of it ("+QFUPL: <size>,
  // <checksum>" and OK); read here, so that no later command takes the
  // confirmation for its own answer.
  if (answer.completed() && !answer.ended_in(Outcome::connect)) return answer.is_ok() ? 0 : -1;
  Reply<500> confirmation;
  session.read_on(confirmation, read_reply());
  return confirmation.is_ok() ? 0 : -1;
}

// --------------------------------------------------------- IMS and PDP --

int setImsConfig() {
  return apply(kImsOn);
}

int getIms(int *ims_config, int *ims_state) {
  if (ims_config == nullptr || ims_state == nullptr) return refuse();
  const auto reply = transact<500>("AT+QCFG=\"ims\"", read_reply());
  if (!reply.completed()) return -1;
  return parse_ims_setting(reply.text, ims_config, ims_state);
}

int getIPIms(char *address) {
  if (address == nullptr) return refuse();
  // The reply is judged by its text alone: the reader's result does not
  // matter.
  const auto reply = transact<1000>("AT+CGPADDR=2", read_response(3));
  if (parse_ims_address(reply.text, address) == 0) return 0;
  put_text(address, "0.0.0.0");
  return -1;
}

int setAPNtoVolte(const char *apn) {
  return define_context(kVolteFormat, apn, QUORVEL_VOLTE_APN_MAX, false);
}

int setAPNtoRegister(const char *apn) {
  std::printf("set_APNtoRegister\n");
  return define_context(kRegisterFormat, apn, QUORVEL_REGISTER_APN_MAX, true);
}

int clearPdpContent(int cid) {
  if (cid < 1 || cid > 16) return refuse();
  char command[32] = {};
  std::snprintf(command, sizeof command, "AT+CGDCONT=%d", cid);
  return transact<500>(command, read_reply()).is_ok() ? 0 : -1;
}

// ------------------------------------------------- NV items and settings --

int getUeUsage(int *value) {
  return read_value(kNvUeUsage, value);
}

int getQNVFRIMS(int *value) {
  return read_value(kNvIms, value);
}

int getQNVFRSMS(int *value) {
  return read_value(kNvSmsOnly, value);
}

int getservicedomain(int *value) {
  return read_value(kServiceDomain, value);
}

int setUeUsage(unsigned int mode) {
  if (mode != 1 && mode != 2) return refuse();
  return apply(kUeUsage[mode - 1]);
}

int setUeDataCentric() {
  return apply(kUeDataCentric);
}

int setQNVFWIMSoff() {
  return apply(kNvImsOff);
}

int setQCFGIMSoff() {
  return apply(kImsOff);
}

int setSMSDisable() {
  return apply(kSmsOff);
}

int setDATA_ONLY() {
  return apply(kDataOnly);
}

}  // namespace quorvel::ops
