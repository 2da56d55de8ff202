#include "recorder.hpp"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "text.hpp"

namespace modemsim::detail {
namespace {

constexpr std::string_view kPrompt = "\r\n> ";

// The lines that end an answer (V.250 and TS 27.007): after one of them
// the exchange is complete.
bool is_final(std::string_view line) {
  for (const std::string_view code : {"OK", "ERROR", "NO CARRIER", "NO DIALTONE", "BUSY",
                                      "NO ANSWER", "CONNECT", "0", "3", "4", "6", "7", "1"}) {
    if (line == code) return true;
  }
  return line.starts_with("+CME ERROR:") || line.starts_with("+CMS ERROR:") ||
         line.starts_with("CONNECT ");
}

// A command as the left side of a reply line: as it is when a scenario
// reads it back so, else quoted.
std::string command_text(const std::string &command) {
  bool plain = !command.empty() && command == trim_blanks(command) && command.back() != '*' &&
               command.front() != '#' && command.front() != '[' && command.front() != '"' &&
               !command.starts_with("version");
  for (std::size_t i = 0; i < command.size() && plain; ++i) {
    const auto byte = static_cast<unsigned char>(command[i]);
    if (byte < 0x20 || byte >= 0x7f) plain = false;
    if (command[i] == '=' && i > 0 && (command[i - 1] == ' ' || command[i - 1] == '\t')) {
      plain = false;
    }
  }
  return plain ? command : quote(command);
}

long long ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

}  // namespace

Recorder::Recorder(std::FILE *out, std::string_view source, Clock::time_point start)
    : out_(out), start_(start) {
  char when[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  }
  std::fprintf(out_,
               "version 2\n"
               "# Recorded by modemsim --tee from %s, %s.\n"
               "# Replay it with: modemsim --link PATH --scenario THIS-FILE\n",
               std::string(source).c_str(), when);
  std::fflush(out_);
}

double Recorder::seconds(Clock::time_point at) const {
  return std::chrono::duration<double>(at - start_).count();
}

void Recorder::opening() {
  ++opening_;
}

void Recorder::from_host(std::string_view bytes, Clock::time_point at) {
  const LineEditor::Sink sink{
      [](std::string_view) {},
      [&](Input input) {
        // An abandoned text gets no answer; what follows belongs to the
        // command before it.
        if (input.kind == Input::Kind::abandoned) return;
        if (current_ && !current_->complete) write_exchange(*current_);
        current_ = Exchange{std::move(input.text), at, opening_, {}, {}, {}, false, std::nullopt};
        ++commands_;
      },
  };
  editor_.feed(bytes, '\r', '\b', sink);
}

void Recorder::from_module(std::string_view bytes, Clock::time_point at) {
  add(Event{Event::Kind::bytes, at, std::string(bytes)});
  if (!current_) return;
  // After the text prompt the host's bytes are the text of a message.
  current_->tail += bytes;
  if (current_->tail.size() > kPrompt.size()) {
    current_->tail.erase(0, current_->tail.size() - kPrompt.size());
  }
  const bool prompt = current_->tail == kPrompt;
  if (!editor_.in_text() && prompt) editor_.start_text();
  note_line(bytes);
  if (prompt) current_->complete = true;
  if (current_->complete) write_exchange(*current_);
}

// Follows the module's lines since the command; one that is a final result
// code completes the exchange.
void Recorder::note_line(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (is_final(current_->last_line)) current_->complete = true;
      current_->last_line.clear();
    } else if (current_->last_line.size() < 64) {
      current_->last_line += c;
    }
  }
}

void Recorder::module_gone(Clock::time_point at) {
  gone_at_ = at;
  editor_.reset();
}

void Recorder::module_back(Clock::time_point at) {
  if (!gone_at_) return;
  add(Event{Event::Kind::reboot,
            *gone_at_,
            {},
            std::chrono::duration_cast<milliseconds>(at - *gone_at_)});
  gone_at_.reset();
}

void Recorder::finish() {
  if (gone_at_) add(Event{Event::Kind::hang_up, *std::exchange(gone_at_, std::nullopt), {}});
  if (current_) write_exchange(*current_);
  current_.reset();
  write_preamble();
  std::fflush(out_);
}

void Recorder::add(Event event) {
  const bool bytes = event.kind == Event::Kind::bytes;
  (current_ ? current_->events : preamble_).push_back(std::move(event));
  // A reboot or hang-up after a complete answer belongs to it too.
  if (current_ && current_->complete && !bytes) {
    write_exchange(*current_);
  }
}

// The steps that send `events` again, timed from `from`: bytes that came
// close together are one raw step, a wait comes before each step that came
// later than kRecordedGap after the one before it, and a reply that ends in
// the text prompt ends with a prompt step (which opens the text phase).
std::string Recorder::steps(const std::vector<Event> &events, Clock::time_point from) const {
  std::vector<std::string> out;
  Clock::time_point sent = from;  // when the replay sends the step written last
  auto at = [&](Clock::time_point when) {
    const long long wait = ms_between(sent, when);
    if (wait >= kRecordedGap.count()) {
      out.push_back("wait " + std::to_string(wait));
      sent += milliseconds{wait};
    }
  };
  auto raw = [&](std::string bytes, Clock::time_point when, bool last) {
    at(when);
    const bool prompt = last && bytes.ends_with(kPrompt);
    if (prompt) bytes.resize(bytes.size() - kPrompt.size());
    if (!bytes.empty()) out.push_back("raw " + quote(bytes));
    if (prompt) out.emplace_back("prompt");
  };

  std::string pending;
  Clock::time_point pending_at{};
  Clock::time_point last_read{};
  for (const Event &event : events) {
    if (event.kind == Event::Kind::bytes) {
      if (!pending.empty() && event.at - last_read < kRecordedGap) {
        pending += event.bytes;
      } else {
        if (!pending.empty()) raw(std::move(pending), pending_at, false);
        pending = event.bytes;
        pending_at = event.at;
      }
      last_read = event.at;
      continue;
    }
    if (!pending.empty()) raw(std::exchange(pending, {}), pending_at, false);
    at(event.at);
    out.push_back(event.kind == Event::Kind::reboot ? "reboot " + std::to_string(event.away.count())
                                                    : std::string("hangup"));
  }
  if (!pending.empty()) raw(std::move(pending), pending_at, true);

  std::string text;
  for (const std::string &step : out)
    text += (text.empty() ? "" : " | ") + step;
  return text;
}

void Recorder::write_preamble() {
  if (preamble_.empty()) return;
  std::fprintf(out_, "[timeline]\n%s\n", ("0 = " + steps(preamble_, start_)).c_str());
  preamble_.clear();
}

void Recorder::write_exchange(Exchange &exchange) {
  if (exchange.at_file) {
    std::fseek(out_, *exchange.at_file, SEEK_SET);
  } else {
    if (!replay_started_) {
      write_preamble();
      std::fputs("[replay]\n", out_);
      replay_started_ = true;
    }
    exchange.at_file = std::ftell(out_);
  }
  const std::string answer = steps(exchange.events, exchange.at);
  std::fprintf(out_, "# +%.3f s, opening %d\n%s = %s\n", seconds(exchange.at), exchange.opening,
               command_text(exchange.command).c_str(), answer.empty() ? "silent" : answer.c_str());
  std::fflush(out_);
  // Written over a shorter form of itself: nothing of that may remain.
  if (const int fd = ::fileno(out_); fd >= 0 && ::ftruncate(fd, std::ftell(out_)) != 0) {
    std::perror("modemsim: recording");
  }
}

}  // namespace modemsim::detail
