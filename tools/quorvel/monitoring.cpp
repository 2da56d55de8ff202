// watch and metrics: the module's state in rounds for a terminal or a log,
// and once in the Prometheus text exposition format for node_exporter's
// textfile collector.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands.hpp"
#include "names.hpp"
#include "quorvel.h"
#include "watch.hpp"

namespace quorvel::cli {
namespace {

// ----------------------------------------------------------------- watch --

struct Watched {
  // Matched against WatchOptions::what, so it is the word typed on the command line.
  const char *word;
  void (*query)(Tool &);
};

// The words have to stay in step with the IsMember check in add_monitoring: watch() calls the
// pointer it finds here without testing it, so a word accepted there needs a row here.
constexpr Watched kWatched[] = {
    {"signal", query_signal},
    {"cell", query_cell},
    {"status", query_status},
    {"data", query_data_usage},
};

// The result is 20 characters long, which fits the buffer with its terminator. The Z is literal
// text and is true because the parts come from gmtime_r, not from local time.
std::string utc_now() {
  const time_t now = ::time(nullptr);
  tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// One round as one line: the time, then each value as key=value.
std::string round_line(const std::string &time, const Json &document) {
  // Nothing is put between the time and the pairs here, so a separator has to come from
  // dotted_line.
  return time + dotted_line(document) + "\n";
}

struct WatchOptions {
  // In seconds; the option's range check keeps it between 0.1 and 86400.
  double interval = 5;
  std::string what = "signal";
};

// Runs rounds until an exception leaves the loop. A Stop from the query ends just that query and
// the round is still printed; Interrupted is caught outside the loop and counts as a normal end.
void watch(Tool &tool, const WatchOptions &options) {
  void (*query)(Tool &) = nullptr;
  for (const Watched &watched : kWatched) {
    if (options.what == watched.word) query = watched.query;
  }
  tool.defer_signals("the module is as the last query left it (watch changes nothing)");
  const Format format = tool.settings().format;
  try {
    for (;;) {
      // Taken before the query, so a round is stamped with its start even when retries make the
      // query slow.
      const std::string time = utc_now();
      try {
        query(tool);
      } catch (const Stop &) {
        // the failures are shown with the round
      }
      // Taken after a Stop as well, so values the query had reported before it stopped are printed
      // together with the errors.
      Json document = tool.take_report().json();
      const std::vector<Failure> failures = tool.take_failures();
      Json errors = Json::array();
      for (const Failure &failure : failures) {
        errors.push_back({{"export", failure.operation},
                          {"result", failure.result},
                          {"message", failure.message}});
      }
      // The key is absent in a round without failures, so a reader can test for its presence.
      if (!failures.empty()) document["errors"] = errors;
      if (format == Format::json) {
        // update() overwrites equal keys, so a "time" at the top level of the document would
        // replace the round's own.
        Json line = {{"time", time}};
        line.update(document);
        // An indent of -1 keeps the document on one line, as a log of one document per line needs.
        // The replace handler turns invalid UTF-8 into a replacement character; the default
        // handler would throw and end the watch.
        write_all(tool.out_fd(), line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
      } else if (format == Format::keys) {
        write_all(tool.out_fd(), "time: " + time + "\n" + key_lines(document) + "\n");
      } else {
        write_all(tool.out_fd(), round_line(time, document));
      }
      // The lock is free between rounds; a signal ends the wait at once.
      const long slices = std::lround(options.interval * 10);
      // Sleeping in tenths of a second bounds how long a signal can go unnoticed: 5 seconds become
      // 50 slices, 0.1 becomes one. The query's own time is not subtracted, so rounds start
      // further apart than the interval.
      for (long i = 0; i < slices; ++i) {
        if (tool.watch()->signal() != 0) throw Interrupted{tool.watch()->signal()};
        ::usleep(100'000);
      }
    }
  } catch (const Interrupted &) {
    // Interrupting is how a watch ends; its rounds are its output.
    tool.accept_interruption();
  }
  // Reached only through the catch above, since the loop has no normal exit; another exception
  // skips it.
  tool.output_written();
}

// --------------------------------------------------------------- metrics --

// One metric family and its samples, in the text exposition format.
class Exposition {
 public:
  // Has to come before the family's samples, which take their name from it. The help text is
  // written unescaped, so it must hold no line break or backslash.
  void family(const char *name, const char *type, const char *help) {
    text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    name_ = name;
  }
  // A sample of the last family; labels as name="value" pairs.
  void sample(const std::vector<std::pair<std::string, std::string>> &labels, double value) {
    // With the labels {{"domain", "cs"}} and the value 1 under quorvel_registered, this appends:
    // quorvel_registered{domain="cs"} 1. Without labels the braces are left out.
    text_ += name_;
    if (!labels.empty()) {
      text_ += "{";
      for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text_ += ",";
        text_ += labels[i].first + "=\"" + escaped(labels[i].second) + "\"";
      }
      text_ += "}";
    }
    char number[64];
    // Whole numbers are printed in full, because six significant digits would spoil counters and
    // time stamps: 1234567 would become 1.23457e+06. Fractions such as 3.67 take the short form.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
      std::snprintf(number, sizeof number, "%.0f", value);
    } else {
      std::snprintf(number, sizeof number, "%.6g", value);
    }
    text_ += std::string(" ") + number + "\n";
  }
  const std::string &text() const { return text_; }

 private:
  // Label values stand in double quotes on one line, so a quote, a backslash or a line break has
  // to be escaped: a"b becomes a\"b.
  static std::string escaped(const std::string &value) {
    std::string out;
    for (const char c : value) {
      if (c == '\\' || c == '"') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string text_;
  // The name given to the last family() call, repeated at the start of its samples.
  std::string name_;
};

using Labels = std::vector<std::pair<std::string, std::string>>;

struct MetricsOptions {
  std::string textfile;  // the collector's directory, or empty
};

// `text` as DIR/quorvel.prom, whole or not at all: written to a temporary
// file of the same directory (a name the collector does not read, not
// ending in .prom) and renamed over the old one.
void write_textfile(Tool &tool, const std::string &directory, const std::string &text) {
  const std::string target = directory + "/quorvel.prom";
  // Not const, because mkstemp writes the name it chose over the X's. Sharing the target's
  // directory keeps both on one file system, which rename needs to replace the old file in one
  // step.
  std::string temporary = directory + "/.quorvel.prom.XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  // mkstemp creates the file for its owner alone; 0644 lets a collector that runs as another user
  // read it.
  bool written = fd >= 0 && ::fchmod(fd, 0644) == 0;
  // write may take just part of the text, so the rest is offered again. An interrupted call is
  // repeated, and a return of 0 counts as a failure, which keeps the loop from spinning.
  for (std::string_view rest = text; written && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Flushed before the rename, so that a crash cannot leave the final name on a file whose
  // contents had not reached the disk.
  written = written && ::fsync(fd) == 0;
  // Closed on the failure path too. An error here also prevents the rename, since close can report
  // a write that failed late.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    tool.report().set("/textfile", target);
    return;
  }
  // Saved first, because unlink may change errno before the exception is built.
  const int error = errno;
  if (fd >= 0) ::unlink(temporary.c_str());
  throw std::system_error(error, std::generic_category(), "cannot write " + target);
}

// The registration states that are registered: home and roaming.
bool is_registered(int state) {
  return state == 1 || state == 5;
}

// Each fact once per run: ten exchanges with the module at most (one for
// the IMEI, two registrations, the serving cell (and its technology
// query while it names none), +CSQ, the access technology, the band while
// in service, the temperatures, the supply and the data counter).
void metrics(Tool &tool, const MetricsOptions &options) {
  Exposition out;
  // Name and success of each query that was tried, in the order they are printed at the end. A
  // query that was skipped has no entry, which differs from one that failed.
  std::vector<std::pair<const char *, bool>> queries;
  // Read once before the first query, so the queries that succeed in this run share one time
  // stamp.
  const std::int64_t now = time_usec() / 1000000;

  char imei[QUORVEL_IMEI_SIZE] = "";
  const Result identity = QUORVEL_CALL(tool, quorvel_getIMEI_wRetry, imei, tool.count());
  queries.emplace_back("identity", identity.ok());
  Cause down = Cause::module;
  bool up = identity.ok();
  if (!up) {
    // Recorded before failure_cause() is asked, as the cause decides below whether the module
    // counts as up.
    tool.fail(identity, "no IMEI in the module's answer");
    down = tool.failure_cause();
    // A module that answers, with an error for the IMEI, is up.
    up = down == Cause::module || down == Cause::network;
  }
  out.family("quorvel_up", "gauge",
             "Whether the module answered (1) or not (0, with the cause: no_port, no_answer).");
  out.sample(up ? Labels{} : Labels{{"cause", cause_name(down)}}, up ? 1 : 0);
  if (identity.ok()) {
    // The value is a constant 1; the information is in the label, which queries can join to the
    // other series.
    out.family("quorvel_info", "gauge", "The module's identity, as labels.");
    out.sample({{"imei", imei}}, 1);
  }

  // For families with a single sample. A second call with the same name would repeat the HELP and
  // TYPE lines, so families with several samples call out.family() once and then out.sample().
  auto gauge = [&](const char *name, const char *help, const Labels &labels, double value) {
    out.family(name, "gauge", help);
    out.sample(labels, value);
  };

  // When the module is down, the queries below are not tried, so the output holds quorvel_up 0 and
  // a failed "identity" instead of a row of further failures.
  if (up) {
    // Registration.
    int states[2] = {-1, -1};
    const Result cs =
        QUORVEL_CALL(tool, quorvel_getStatusRegister_wRetry, &states[0], tool.count());
    const Result ps =
        QUORVEL_CALL(tool, quorvel_getStatusDataRegister_wRetry, &states[1], tool.count());
    tool.expect(cs, "no registration state (+CREG) in the module's answer");
    tool.expect(ps, "no registration state (+CGREG) in the module's answer");
    // One entry covers both domains and needs both to succeed, but a domain that answered alone
    // still gets its samples below.
    queries.emplace_back("registration", cs.ok() && ps.ok());
    const std::pair<const char *, bool> domains[] = {{"cs", cs.ok()}, {"ps", ps.ok()}};
    if (cs.ok() || ps.ok()) {
      out.family("quorvel_registered", "gauge",
                 "Whether the module is registered (home or roaming), per domain.");
      // The two families are filled in separate loops because the samples of a family have to
      // stand together under its header.
      for (int i = 0; i < 2; ++i) {
        if (domains[i].second) out.sample({{"domain", domains[i].first}}, is_registered(states[i]));
      }
      out.family("quorvel_registration_state", "gauge",
                 "Registration state (3GPP +CREG/+CGREG: 0 not registered, 1 home, 2 searching, "
                 "3 denied, 4 unknown, 5 roaming).");
      for (int i = 0; i < 2; ++i) {
        if (domains[i].second) out.sample({{"domain", domains[i].first}}, states[i]);
      }
    }

    // The serving cell, once: its report, or while it names no cell, the
    // technology query that tells a search from a failure.
    ServingCellInfo info{};
    // One attempt: a report that names no cell is no failure, and the
    // technology query after it (with the retries) tells which it is.
    const Result cell = QUORVEL_CALL(tool, quorvel_getInfoTdd_wRetry, &info, 0);
    bool searching = false, cell_known = cell.ok();
    if (!cell.ok()) {
      char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
      const Result technology = QUORVEL_CALL(tool, quorvel_getTechnology_wRetry, rat, tool.count());
      // Compared as a std::string, since == between a char array and a literal would compare
      // addresses. A match makes the missing cell an expected state: no failure is recorded,
      // "cell" counts as succeeded and quorvel_in_service is 0.
      searching = technology.ok() && rat == std::string("buSc");
      // The failure reported is that of the serving-cell call, even when the technology query
      // failed too.
      if (!searching) tool.fail(cell, "no serving-cell report in the module's answer");
    }
    queries.emplace_back("cell", cell.ok() || searching);
    // States 2 (NOCONN) and 3 (CONNECT) count as service, 0 and 1 do not. This also decides
    // whether the signal level is printed and whether the band is asked for.
    const bool in_service = cell_known && info.state > 1;
    // When the cell is unknown and no search was confirmed, the gauge is left out, because a 0
    // would claim a state that was not read.
    if (cell_known || searching) {
      gauge("quorvel_in_service",
            "Whether the module is camped on a cell with service (0 while it searches or has "
            "limited service).",
            {}, in_service ? 1 : 0);
    }
    // Shared by the cell, signal and band gauges. It stays empty for a technology outside 1 to 3,
    // and the band gauges then carry no label.
    Labels technology;
    if (cell_known && info.technology >= 1 && info.technology <= 3) {
      technology = {{"technology", cell_technology_name(info.technology)}};
      gauge("quorvel_cell_state",
            "The serving cell's state (0 SEARCH, 1 LIMSRV, 2 NOCONN, 3 CONNECT).", technology,
            info.state);
      int level = NO_SERVICE_MARK;
      // Stays empty for GSM, for which no quality is read, so that gauge is omitted.
      std::optional<int> quality;
      // Only the member of info that belongs to the reported technology is read.
      if (info.technology == 3) {
        level = info.lte.rsrp;
        quality = info.lte.rsrq;
      } else if (info.technology == 2) {
        level = info.wcdma.rscp;
        quality = info.wcdma.ecio;
      } else {
        level = info.gsm.rxlev;
      }
      if (in_service && level != NO_SERVICE_MARK) {
        gauge("quorvel_signal_level_dbm",
              "Signal level of the serving cell in dBm (RSRP for LTE, RSCP for WCDMA, RxLev for "
              "GSM).",
              technology, level);
        if (quality) {
          gauge("quorvel_signal_quality_db", "Quality of the serving cell in dB (RSRQ or Ec/Io).",
                technology, *quality);
        }
      }
    }

    // ber is there because the call fills it; no sample is made of it. An rssi still at the mark
    // after a good answer gives no sample, though "csq" counts as succeeded.
    int rssi = NO_SERVICE_MARK, ber = 99;
    const Result csq =
        QUORVEL_CALL(tool, quorvel_getSignalLevel2G_wRetry, &rssi, &ber, tool.count());
    queries.emplace_back("csq",
                         tool.expect(csq, "no signal quality line (+CSQ) in the module's answer"));
    if (csq.ok() && rssi != NO_SERVICE_MARK) {
      gauge("quorvel_csq_rssi_dbm", "Received signal strength of +CSQ in dBm.", {}, rssi);
    }

    char access[QUORVEL_ACCESS_TECHNOLOGY_SIZE] = "";
    const Result network =
        QUORVEL_CALL(tool, quorvel_getAccessTecnology_wRetry, access, tool.count());
    queries.emplace_back("access_technology",
                         tool.expect(network, "no network information (+QNWINFO) in the answer"));
    // An answer of dashes is a successful query without a sample, so the dashes do not become a
    // label value.
    if (network.ok() && access != std::string("------")) {
      gauge("quorvel_access_technology_info", "The access technology, as a label.",
            {{"access_technology", access}}, 1);
    }

    // Out of service the query is skipped and "band" has no entry, so a module that is searching
    // does not show a failed query.
    if (in_service) {
      float frequency = 0;
      int label = 0, ul = 0, dl = 0;
      // One more than the run's count, held at 127, the largest value a signed char takes: 3 gives
      // 4, while 127 stays 127.
      const signed char attempts =
          static_cast<signed char>(tool.count() < 127 ? tool.count() + 1 : 127);
      const Result band = QUORVEL_CALL(tool, quorvel_getFrequencyBand_wRetry, &frequency, &label,
                                       &ul, &dl, attempts);
      queries.emplace_back("band", tool.expect(band, "no band for the serving cell's channel"));
      // A label of 0 or the mark names no band, so neither band gauge is printed, although the
      // query itself succeeded.
      if (band.ok() && label != 0 && label != NO_SERVICE_MARK) {
        gauge("quorvel_band_frequency_mhz",
              "Downlink carrier frequency of the serving cell in MHz.", technology,
              rounded(frequency, 1));
        gauge("quorvel_band_label",
              "Band label of the serving cell (MHz band; 3838, 4141 TDD 38, 41).", technology,
              label);
      }
    }

    int t[3] = {0, 0, 0};
    const Result temperatures =
        QUORVEL_CALL(tool, quorvel_getTemperature_wRetry, &t[0], &t[1], &t[2], tool.count());
    queries.emplace_back("temperature",
                         tool.expect(temperatures, "no temperatures in the module's answer"));
    if (temperatures.ok()) {
      out.family("quorvel_temperature_celsius", "gauge", "The module's temperatures in °C.");
      for (int i = 0; i < 3; ++i)
        out.sample({{"sensor", std::to_string(i + 1)}}, t[i]);
    }
    float voltage = 0;
    const Result supply =
        QUORVEL_CALL(tool, quorvel_getVoltageModule_wRetry, &voltage, tool.count());
    queries.emplace_back("supply", tool.expect(supply, "no supply reading in the module's answer"));
    if (supply.ok()) {
      gauge("quorvel_supply_voltage_volts", "The module's supply voltage in volts.", {},
            rounded(voltage, 2));
    }

    // Received comes first in the call but sent is printed first. Samples are doubles, which hold
    // whole byte counts exactly up to 2^53, and sample() prints them in full below 1e15.
    std::uint64_t received = 0, sent = 0;
    const Result data =
        QUORVEL_CALL(tool, quorvel_getDataConsumption_wRetry, &received, &sent, tool.count());
    queries.emplace_back("data", tool.expect(data, "no data counter in the module's answer"));
    if (data.ok()) {
      out.family("quorvel_data_sent_bytes_total", "counter",
                 "Bytes of packet data sent, as the module counts them.");
      out.sample({}, static_cast<double>(sent));
      out.family("quorvel_data_received_bytes_total", "counter",
                 "Bytes of packet data received, as the module counts them.");
      out.sample({}, static_cast<double>(received));
    }
  }

  // With the file rewritten every run, a query that failed has no time
  // stamp in it, and quorvel_query_success says which.
  out.family("quorvel_query_success", "gauge", "Whether the query succeeded in this run.");
  for (const auto &[query, ok] : queries)
    out.sample({{"query", query}}, ok ? 1 : 0);
  out.family("quorvel_last_success_timestamp_seconds", "gauge",
             "When the query last succeeded, in seconds since the epoch.");
  // A failed query gets no line here. If none succeeded, the family's header stands without
  // samples.
  for (const auto &[query, ok] : queries) {
    if (ok) out.sample({{"query", query}}, static_cast<double>(now));
  }

  // Set before the file is written, so the report holds the text even when write_textfile throws.
  tool.report().set("/exposition", out.text());
  if (!options.textfile.empty()) {
    write_textfile(tool, options.textfile, out.text());
  } else {
    tool.report().block(out.text());
  }
}

}  // namespace

// The options are held by shared pointers because the parser fills them, and the commands read
// them, after this function has returned; the lambdas' copies keep them alive.
void add_monitoring(Commands &commands, CLI::App &app) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App *watching = commands.command(
      app, "watch",
      "Print the signal, the cell, the status or the data counter every interval until "
      "interrupted (one line, or one JSON document per line)",
      [options](Tool &tool) { watch(tool, *options); });
  // The lower limit is one slice of the wait in watch(); a much smaller interval would round to no
  // wait at all.
  watching->add_option("--interval", options->interval, "Seconds between rounds (default 5)")
      ->check(CLI::Range(0.1, 86400.0));
  watching->add_option("what", options->what, "signal (default), cell, status or data")
      ->check(CLI::IsMember({"signal", "cell", "status", "data"}));
  auto metrics_options = std::make_shared<MetricsOptions>();
  CLI::App *exposition = commands.command(
      app, "metrics",
      "The module's state in the Prometheus text format (for node_exporter's textfile collector)",
      [metrics_options](Tool &tool) { metrics(tool, *metrics_options); },
      [metrics_options] {
        struct stat directory;
        const std::string &path = metrics_options->textfile;
        // The type is looked at only once stat has succeeded and filled the structure. stat
        // follows links, so a link to a directory is accepted; an empty path passes as if the
        // option were not given.
        if (!path.empty() &&
            (::stat(path.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode))) {
          throw UsageError("not a directory: " + path, "--textfile");
        }
      });
  exposition->add_option("--textfile", metrics_options->textfile,
                         "Write DIR/quorvel.prom, whole (a temporary file renamed), instead of "
                         "printing it");
}

}  // namespace quorvel::cli
