// Writes the seed corpora of the fuzz targets: the simulator's replies to
// the commands each family sends, read through a port set up as the
// library sets up the module's (every CR arrives as a line feed), plus
// caller texts that no reply holds. Run it from the source tree's root:
//   build/fuzz/fuzz/fuzz_capture_seeds fuzz/corpus
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modemsim/modemsim.hpp"

namespace {

// One corpus entry, either captured from the simulator by sending `command` or given literally in
// `bytes`.
struct Seed {
  std::string target;
  // Seeds with a command are also written to result_codes and readers under this name alone, so
  // their names must differ across all targets, not just within one.
  std::string name;
  std::string command;  // empty: `bytes` are the seed as they are
  // Adjusts a freshly reset model before the command is sent; null leaves the defaults.
  std::function<void(modemsim::Model &)> state = nullptr;
  std::string bytes = {};
};

// Collects bytes until the port is silent for 400 ms, so it needs no knowledge of how a reply
// ends. Each capture therefore takes at least that long.
std::string read_reply(int fd) {
  std::string reply;
  for (;;) {
    pollfd port{fd, POLLIN, 0};
    if (poll(&port, 1, 400) != 1) return reply;  // the reply is over
    char bytes[512];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    // End of file or an error also ends the reply, and what has come so far is kept.
    if (got <= 0) return reply;
    reply.append(bytes, static_cast<std::size_t>(got));
  }
}

// Returns an empty string when the port does not open, the command is not written whole or nothing
// comes back; main stops on any of these.
std::string exchange(const std::string &port_path, const std::string &command) {
  const int fd = open(port_path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return {};
  // Zeroed settings mean no echo, no line editing and no output translation. VMIN and VTIME are 0
  // too, so read would not wait for data; the poll in read_reply does the waiting.
  termios settings{};
  cfsetispeed(&settings, B115200);
  cfsetospeed(&settings, B115200);
  settings.c_cflag = CS8 | CREAD | CLOCAL;
  // Turns each CR into a line feed: "\r\nOK\r\n" arrives as "\n\nOK\n\n", the form the literal
  // seeds below are written in.
  settings.c_iflag = ICRNL;
  tcsetattr(fd, TCSANOW, &settings);
  // Drops input left from before, so that it cannot end up at the head of this reply.
  tcflush(fd, TCIFLUSH);
  const std::string line = command + "\r\n";
  std::string reply;
  if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
    reply = read_reply(fd);
  close(fd);
  return reply;
}

void cell(modemsim::Model &m, modemsim::Technology t, const char *state) {
  m.technology = t;
  m.cell_state = state;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  // The process id keeps two runs at the same time from sharing a link.
  const std::string link = "/tmp/quorvel-seeds-" + std::to_string(getpid());
  modemsim::Simulator sim(link);
  using modemsim::Technology;

  // Entries with an empty command carry their text in the last field and pass nullptr for the
  // state.
  const std::vector<Seed> seeds = {
      {"identity", "imsi", "AT+CIMI"},
      {"identity", "imsi_three_digit_mnc", "AT+CIMI", [](auto &m) { m.imsi = "310260123456789"; }},
      {"radio", "lte", "AT+QENG=\"servingcell\""},
      {"radio", "lte_search", "AT+QENG=\"servingcell\"",
       [](auto &m) { cell(m, Technology::lte, "SEARCH"); }},
      {"radio", "wcdma", "AT+QENG=\"servingcell\"",
       [](auto &m) { cell(m, Technology::wcdma, "NOCONN"); }},
      {"radio", "gsm", "AT+QENG=\"servingcell\"",
       [](auto &m) { cell(m, Technology::gsm, "CONNECT"); }},
      {"radio", "csq", "AT+CSQ"},
      {"radio", "cgact", "AT+CGACT?"},
      {"radio", "qnwinfo", "AT+QNWINFO"},
      {"radio", "qtemp", "AT+QTEMP"},
      {"radio", "qadc", "AT+QADC=1"},
      {"radio", "creg", "AT+CREG?"},
      {"gps", "fix", "AT+QGPSLOC?", [](auto &m) { m.gnss_on = true; }},
      {"gps", "north_east", "AT+QGPSLOC?",
       [](auto &m) {
         // Values near the upper ends of their fields: longitude 179 degrees 59.9999 minutes, a
         // millisecond before midnight, the last day of a year.
         m.gnss_on = true;
         m.fix.latitude = "0130.5000N";
         m.fix.longitude = "17959.9999E";
         m.fix.utc = "235959.999";
         m.fix.date = "311299";
       }},
      {"gps", "no_fix", "AT+QGPSLOC?",
       [](auto &m) {
         m.gnss_on = true;
         m.gnss_fixed = false;
       }},
      {"ims", "profiles", "AT+QMBNCFG=\"list\""},
      {"ims", "setting", "AT+QCFG=\"ims\""},
      {"ims", "address", "AT+CGPADDR=2"},
      {"voice", "calls", "AT+CLCC",
       [](auto &m) {
         // Three calls that differ in direction, state and number, among them one with symbols and
         // one with an empty number.
         m.calls = {{1, 1, 0, 1, false, "*99#", 129},
                    {2, 0, 3, 0, false, "+5511987654321", 145},
                    {3, 1, 4, 0, false, "", 129}};
       }},
      {"radio_control", "cfun", "AT+CFUN?"},
      {"radio_control", "roaming", "AT+QCFG=\"roamservice\""},
      {"data_counter", "totals", "AT+QGDCNT?"},
      {"common", "nv_item", "AT+QNVFR=\"/nv/item_files/ims/IMS_enable\""},
      {"common", "service_domain", "AT+QCFG=\"servicedomain\""},
      {"blind_search", "scan", "AT+QCOPS=7,0", [](auto &m) { m.scan_silence_ms = 0; }},
      {"tool_parse", "listing", "AT+CMGL=\"ALL\""},
      {"tool_parse", "listing_ok_text", "AT+CMGL=\"ALL\"",
       [](auto &m) {
         // The message's own text has a line "OK", which looks just like the end of the listing.
         m.messages.push_back({3, "REC READ", "+5511", "24/01/05,10:09:00+08", "a\r\nOK"});
       }},
      {"messaging", "delete_all", "", nullptr, "ALL"},
      {"messaging", "delete_list", "", nullptr, "1,4"},
      {"messaging", "text_accents", "", nullptr, "Até amanhã, às 10h\nºª"},
      {"messaging", "ussd", "", nullptr, "\n\n+CUSD: 0,\"Saldo: R$ 10,00\",15\n\n"},
      {"messaging", "ussd_unknown", "", nullptr, "\n\n+CUSD: 2,\"UNKNOWN APPLICATION\",15\n\n"},
      {"connection_mode", "quoted", "", nullptr, "SYSTEM_CTRL=\"2\"\n"},
      {"connection_mode", "plain", "", nullptr, "SYSTEM_CTRL=258\n"},
      {"tool_parse", "ussd", "", nullptr, "\n\n+CUSD: 1,\"1 Recarga\n2 Pacotes\",15\n\n"},
      {"tool_parse", "timestamp", "", nullptr, "24/01/05,10:00:00-12"},
  };

  for (const Seed &seed : seeds) {
    std::string bytes = seed.bytes;
    if (!seed.command.empty()) {
      sim.model([&](modemsim::Model &m) {
        // Starts each capture from the defaults, so no seed inherits the state set for an earlier
        // one and their order does not matter.
        m = modemsim::Model{};
        if (seed.state) seed.state(m);
      });
      bytes = exchange(link, seed.command);
      // An empty reply stops the run with status 1, so that no empty file is stored as a captured
      // seed.
      if (bytes.empty()) {
        std::fprintf(stderr, "no reply to %s\n", seed.command.c_str());
        return 1;
      }
      // Every reply also seeds the result codes and both readers (the
      // readers' first two bytes choose the reader and the buffer).
      std::ofstream(corpus / "result_codes" / seed.name, std::ios::binary) << bytes;
      // The length 2 is given so that exactly the two leading bytes go in front of the reply.
      std::ofstream(corpus / "readers" / (seed.name + "_lines"), std::ios::binary)
          << std::string("\x60\xfa", 2) << bytes;
      std::ofstream(corpus / "readers" / (seed.name + "_response"), std::ios::binary)
          << std::string("\x31\xfa", 2) << bytes;
    }
    // The seed's own target gets the bytes without a prefix. The directories must exist
    // beforehand, as a stream creates only the file.
    std::ofstream(corpus / seed.target / seed.name, std::ios::binary) << bytes;
  }
  return 0;
}
