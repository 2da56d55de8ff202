// watch and metrics: the module's state in rounds for a terminal or a log,
// and once in the Prometheus text exposition format for node_exporter's
// textfile collector.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.hpp"
#include "quorvel.h"
#include "watch.hpp"

namespace quorvel::cli {
namespace {

// ----------------------------------------------------------------- watch --

struct Watched {
  const char *word;
  void (*query)(Tool &);
};

constexpr Watched kWatched[] = {
    {"signal", query_signal},
    {"cell", query_cell},
    {"status", query_status},
    {"data", query_data_usage},
};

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
  std::string line = time;
  const std::string lines = key_lines(document);
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    const std::string entry = lines.substr(at, end - at);
    const std::size_t colon = entry.find(": ");
    line += "  " + entry.substr(0, colon) + "=" + entry.substr(colon + 2);
    at = end + 1;
  }
  return line + "\n";
}

struct WatchOptions {
  double interval = 5;
  std::string what = "signal";
};

void watch(Tool &tool, const WatchOptions &options) {
  void (*query)(Tool &) = nullptr;
  for (const Watched &watched : kWatched) {
    if (options.what == watched.word) query = watched.query;
  }
  tool.defer_signals("the module is as the last query left it (watch changes nothing)");
  const Format format = tool.settings().format;
  try {
    for (;;) {
      const std::string time = utc_now();
      try {
        query(tool);
      } catch (const Stop &) {
        // the failures are shown with the round
      }
      Json document = tool.take_report().json();
      const std::vector<Failure> failures = tool.take_failures();
      Json errors = Json::array();
      for (const Failure &failure : failures) {
        errors.push_back({{"export", failure.operation},
                          {"result", failure.result},
                          {"message", failure.message}});
      }
      if (!failures.empty()) document["errors"] = errors;
      if (format == Format::json) {
        Json line = {{"time", time}};
        line.update(document);
        write_all(tool.out_fd(), line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
      } else if (format == Format::keys) {
        write_all(tool.out_fd(), "time: " + time + "\n" + key_lines(document) + "\n");
      } else {
        write_all(tool.out_fd(), round_line(time, document));
      }
      // The lock is free between rounds; a signal ends the wait at once.
      const long slices = std::lround(options.interval * 10);
      for (long i = 0; i < slices; ++i) {
        if (tool.watch()->signal() != 0) throw Interrupted{tool.watch()->signal()};
        ::usleep(100'000);
      }
    }
  } catch (const Interrupted &) {
    // Interrupting is how a watch ends; its rounds are its output.
    tool.accept_interruption();
  }
  tool.output_written();
}

// --------------------------------------------------------------- metrics --

// One metric family and its samples, in the text exposition format.
class Exposition {
 public:
  void family(const char *name, const char *type, const char *help) {
    text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    name_ = name;
  }
  // A sample of the last family; labels as name="value" pairs.
  void sample(const std::vector<std::pair<std::string, std::string>> &labels, double value) {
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
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
      std::snprintf(number, sizeof number, "%.0f", value);
    } else {
      std::snprintf(number, sizeof number, "%.6g", value);
    }
    text_ += std::string(" ") + number + "\n";
  }
  const std::string &text() const { return text_; }

 private:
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
  std::string name_;
};

using Labels = std::vector<std::pair<std::string, std::string>>;

// What a query reported, and whether it succeeded.
struct Round {
  Json document = Json::object();
  bool ok = false;
};

Round run_query(Tool &tool, void (*query)(Tool &)) {
  const std::size_t before = tool.failure_count();
  try {
    query(tool);
  } catch (const Stop &) {
  }
  const bool ok = tool.failure_count() == before;
  // Failures stay recorded for the exit status; the report is per query.
  return {tool.take_report().json(), ok};
}

void metrics(Tool &tool) {
  char imei[QUORVEL_IMEI_SIZE] = "";
  const Result identity = QUORVEL_CALL(tool, quorvel_getIMEI_wRetry, imei, tool.count());
  const bool up = identity.ok();
  Labels module = {{"imei", up ? std::string(imei) : std::string()}};
  Exposition out;
  out.family("quorvel_up", "gauge", "Whether the module answered (1) or not (0).");
  out.sample(module, up ? 1 : 0);

  // Further queries only when the module answers: each would wait out its
  // limit in turn.
  Round signal{}, status{}, band{}, health{}, data{};
  if (up) {
    signal = run_query(tool, query_signal);
    status = run_query(tool, query_status);
    band = run_query(tool, query_band);
    health = run_query(tool, query_health);
    data = run_query(tool, query_data_usage);
  } else {
    tool.fail(identity, "no IMEI: the module does not answer");
  }
  const Json &technology =
      signal.document.contains("technology") ? signal.document["technology"] : Json(nullptr);
  Labels cell = module;
  cell.emplace_back("technology", technology.is_string() ? technology.get<std::string>() : "");

  auto gauge = [&](const char *name, const char *help, const Labels &labels, const Json &value) {
    if (!value.is_number()) return;
    out.family(name, "gauge", help);
    out.sample(labels, value.get<double>());
  };
  gauge("quorvel_signal_level_dbm",
        "Signal level of the serving cell in dBm (RSRP for LTE, RSCP for WCDMA, RxLev for GSM).",
        cell, signal.document.value("level_dbm", Json(nullptr)));
  gauge("quorvel_signal_quality_db", "Quality of the serving cell in dB (RSRQ or Ec/Io).", cell,
        signal.document.value("quality_db", Json(nullptr)));
  const Json csq = signal.document.value("csq", Json::object());
  gauge("quorvel_csq_rssi_dbm", "Received signal strength of +CSQ in dBm.", cell,
        csq.is_object() ? csq.value("rssi_dbm", Json(nullptr)) : Json(nullptr));

  const Json registration = status.document.value("registration", Json(nullptr));
  const Json data_registration = status.document.value("data_registration", Json(nullptr));
  if (registration.is_object() || data_registration.is_object()) {
    out.family("quorvel_registration_state", "gauge",
               "Registration state (3GPP +CREG/+CGREG: 0 not registered, 1 home, 2 searching, "
               "3 denied, 4 unknown, 5 roaming).");
    for (const auto &[domain, value] :
         {std::pair{"cs", registration}, std::pair{"ps", data_registration}}) {
      if (!value.is_object()) continue;
      Labels labels = module;
      labels.emplace_back("domain", domain);
      out.sample(labels, value["state"].get<double>());
    }
  }
  if (technology.is_string()) {
    out.family("quorvel_technology_info", "gauge",
               "The serving cell's technology and access technology, as labels.");
    Labels labels = cell;
    const Json access = status.document.value("access_technology", Json(nullptr));
    labels.emplace_back("access_technology", access.is_string() ? access.get<std::string>() : "");
    out.sample(labels, 1);
  }
  gauge("quorvel_band_frequency_mhz", "Downlink carrier frequency of the serving cell in MHz.",
        cell, band.document.value("frequency_mhz", Json(nullptr)));
  gauge("quorvel_band_label", "Band label of the serving cell (MHz band; 3838, 4141 TDD 38, 41).",
        cell, band.document.value("band_label", Json(nullptr)));

  const Json temperatures = health.document.value("temperatures_celsius", Json(nullptr));
  if (temperatures.is_array()) {
    out.family("quorvel_temperature_celsius", "gauge", "The module's temperatures in °C.");
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
      Labels labels = module;
      labels.emplace_back("sensor", std::to_string(i + 1));
      out.sample(labels, temperatures[i].get<double>());
    }
  }
  gauge("quorvel_supply_voltage_volts", "The module's supply voltage in volts.", module,
        health.document.value("voltage_v", Json(nullptr)));

  for (const auto &[name, key, help] :
       {std::tuple{"quorvel_data_sent_bytes_total", "sent_bytes",
                   "Bytes of packet data sent, as the module counts them."},
        std::tuple{"quorvel_data_received_bytes_total", "received_bytes",
                   "Bytes of packet data received, as the module counts them."}}) {
    const Json value = data.document.value(key, Json(nullptr));
    if (!value.is_number()) continue;
    out.family(name, "counter", help);
    out.sample(module, value.get<double>());
  }

  // The time of each query that succeeded in this run: with the file
  // rewritten every run, a query that failed has no sample, and
  // quorvel_query_success says which.
  const double now = static_cast<double>(time_usec() / 1000000);
  const std::pair<const char *, bool> queries[] = {
      {"identity", up},  {"signal", signal.ok}, {"status", status.ok},
      {"band", band.ok}, {"health", health.ok}, {"data", data.ok},
  };
  out.family("quorvel_query_success", "gauge", "Whether the query succeeded in this run.");
  for (const auto &[query, ok] : queries) {
    Labels labels = module;
    labels.emplace_back("query", query);
    out.sample(labels, ok ? 1 : 0);
  }
  out.family("quorvel_last_success_timestamp_seconds", "gauge",
             "When the query last succeeded, in seconds since the epoch.");
  for (const auto &[query, ok] : queries) {
    if (!ok) continue;
    Labels labels = module;
    labels.emplace_back("query", query);
    out.sample(labels, now);
  }

  tool.report().set("/exposition", out.text());
  tool.report().block(out.text());
}

}  // namespace

void add_monitoring(Commands &commands, CLI::App &app) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App *watching = commands.command(
      app, "watch",
      "Print the signal, the cell, the status or the data counter every interval until "
      "interrupted (one line, or one JSON document per line)",
      [options](Tool &tool) { watch(tool, *options); });
  watching->add_option("--interval", options->interval, "Seconds between rounds (default 5)")
      ->check(CLI::Range(0.1, 86400.0));
  watching->add_option("what", options->what, "signal (default), cell, status or data")
      ->check(CLI::IsMember({"signal", "cell", "status", "data"}));
  commands.command(app, "metrics",
                   "The module's state in the Prometheus text format (for node_exporter's "
                   "textfile collector)",
                   metrics);
}

}  // namespace quorvel::cli
