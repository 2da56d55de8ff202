// The simulator's port side: a pseudo-terminal whose master end plays the
// module, served by one background thread. The host's bytes go through the
// line editor to the interpreter; what the module sends is scheduled in time
// and written as it falls due. A module that reboots closes its port,
// withdraws the link and publishes a new port at the same link later.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "interpreter.hpp"
#include "model/support.hpp"
#include "render.hpp"
#include "simulator_impl.hpp"

namespace modemsim {
namespace {

constexpr milliseconds kPollInterval{5};
constexpr milliseconds kRetryPort{100};  // a port that could not be made again
// A module that leaves the bus lets the host read what it sent last: it
// waits kSettle (the pty hands written bytes on to the reading side a
// moment later), then until nothing is left unread, but kLastWords more at
// most (a host that has closed the port reads nothing).
constexpr milliseconds kSettle{50};
constexpr milliseconds kLastWords{450};

// The watched lock is a System V semaphore set whose first semaphore is 0
// while some process holds the modem.
bool lock_taken(key_t key) {
  const int id = ::semget(key, 1, 0);
  if (id < 0) return false;
  return ::semctl(id, 0, GETVAL) == 0;
}

// When the last of a rendered reply's steps is due, after its start.
milliseconds last_step(const std::vector<detail::Timed> &output) {
  milliseconds last{0};
  for (const detail::Timed &t : output)
    last = std::max(last, t.at);
  return last;
}

// When a reply has answered its command, after its start: at its final
// result code or prompt (a USSD answer that follows the OK comes when the
// module is free again), or at its last step. A reply cut into pieces comes
// later than its steps say: then at its last step.
milliseconds answered_at(const Reply &reply, milliseconds delay,
                         const std::vector<detail::Timed> &output, const Quirks &q) {
  using Kind = Reply::Kind;
  if (!q.split_after.empty() || q.split_every > 0) return last_step(output);
  milliseconds at = delay;
  for (const Reply::Step &step : reply.steps()) {
    at += step.delay;
    if (step.kind != Kind::raw && step.kind != Kind::information) return at;
  }
  return last_step(output);
}

}  // namespace

Simulator::Impl::Impl(std::string link_path) : claim(std::move(link_path)) {
  pty.emplace();
  claim.publish(pty->slave());
  thread = std::thread([this] { run(); });
}

Simulator::Impl::~Impl() {
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = true;
  }
  wake();
  if (thread.joinable()) thread.join();
}

void Simulator::Impl::wake() const {
  wake_pipe.wake();
}

void Simulator::Impl::run() {
  for (;;) {
    int timeout_ms = static_cast<int>(kPollInterval.count());
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      const Clock::time_point now = Clock::now();
      if (back_at && now >= *back_at) come_back(now);
      run_due(now);
      take_held();
      take_due(now);
      if (const std::optional<Clock::time_point> due = next_due()) {
        const auto until = std::chrono::ceil<milliseconds>(*due - now);
        timeout_ms = static_cast<int>(std::clamp<long long>(until.count(), 0, timeout_ms));
      }
    }
    if (!outgoing.empty()) timeout_ms = std::min(timeout_ms, 1);

    // A negative descriptor is skipped by poll: while the module is away
    // only the wake-up pipe is watched.
    pollfd fds[2] = {{pty ? pty->master() : -1, static_cast<short>(POLLIN | POLLPRI), 0},
                     {wake_pipe.fd(), POLLIN, 0}};
    if (!outgoing.empty()) fds[0].events |= POLLOUT;
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      wake_pipe.drain();
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) != 0) {
      read_master();
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      take_due(Clock::now());
    }
    write_outgoing();
  }
}

void Simulator::Impl::read_master() {
  char buf[4096];
  const ssize_t n = ::read(pty->master(), buf, sizeof buf);
  if (n < 0) {
    // EAGAIN/EINTR: nothing after all. EIO: no slave is open; should not
    // happen while our own slave is open, but do not spin on it.
    if (errno == EIO) std::this_thread::sleep_for(kPollInterval);
    return;
  }
  if (n == 0) {
    std::this_thread::sleep_for(kPollInterval);
    return;
  }
  std::lock_guard<std::mutex> lock(mu);
  if (buf[0] != TIOCPKT_DATA) {
    if ((buf[0] & TIOCPKT_FLUSHREAD) != 0) ++openings;
    return;
  }
  feed(buf + 1, static_cast<std::size_t>(n - 1));
}

void Simulator::Impl::take_due(Clock::time_point now) {
  while (!hang_up_due && !schedule.empty() && schedule.begin()->first <= now) {
    Output &due = schedule.begin()->second;
    // A module that is away sends nothing, and cannot leave again.
    if (pty) {
      outgoing += due.bytes;
      if (due.hang_up) {
        hang_up_due = std::move(due);
        hang_up_from = now + kSettle;
      }
    }
    schedule.erase(schedule.begin());
  }
}

void Simulator::Impl::run_due(Clock::time_point now) {
  if (escape_at && now >= *escape_at) {
    // The escape: the call stays up, the port takes commands again.
    escape_at.reset();
    held_escape.clear();
    interp.online = false;
    queue_rendered(now, detail::render(Reply().ok(), {}, milliseconds{0}, interp, quirks));
  }
  if (next_ring && now >= *next_ring) {
    if (detail::ringing(model)) {
      queue_unsolicited(now, detail::ring(model));
      next_ring = now + milliseconds(std::max(model.ring_interval_ms, 100));
    } else {
      next_ring.reset();
    }
  }
  if (const Reply said = detail::due(model, interp, now); !said.steps().empty()) {
    queue_unsolicited(now, said);
  }
  while (!timed_controls.empty() && timed_controls.begin()->first <= now) {
    const std::string line = std::move(timed_controls.begin()->second);
    timed_controls.erase(timed_controls.begin());
    const std::string response = control_line(line, now);
    if (response.starts_with("error") || response.find("\nerror") != std::string::npos) {
      std::fprintf(stderr, "modemsim: scenario control '%s': %s", line.c_str(), response.c_str());
    }
  }
}

std::optional<Clock::time_point> Simulator::Impl::next_due() const {
  std::optional<Clock::time_point> due;
  auto consider = [&due](Clock::time_point at) {
    if (!due || at < *due) due = at;
  };
  if (!schedule.empty()) consider(schedule.begin()->first);
  if (next_ring) consider(*next_ring);
  if (!timed_controls.empty()) consider(timed_controls.begin()->first);
  if (escape_at) consider(*escape_at);
  if (!held.empty()) consider(busy_until);
  return due;
}

void Simulator::Impl::after_change(const detail::Observed &before, Clock::time_point at) {
  const Reply notices = detail::changes(before, model);
  if (!notices.steps().empty()) queue_unsolicited(at, notices);
  if (!next_ring && detail::ringing(model)) next_ring = at;
}

void Simulator::Impl::write_outgoing() {
  while (!outgoing.empty() && pty) {
    const ssize_t n = ::write(pty->master(), outgoing.data(), outgoing.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;  // the host's input queue is full; retry later
      outgoing.clear();             // the port is gone
      break;
    }
    outgoing.erase(0, static_cast<std::size_t>(n));
  }
  std::lock_guard<std::mutex> lock(mu);
  const Clock::time_point now = Clock::now();
  if (hang_up_due && outgoing.empty() && now >= hang_up_from &&
      (pty->unread() == 0 || now >= hang_up_from + kLastWords)) {
    go_away(*std::exchange(hang_up_due, std::nullopt));
  }
}

// Both ends of our own go: the host's descriptor is hung up. What the module
// had still to say, and a half-typed line, go with it; only the later steps
// of the reply that rebooted it stay, for the new port.
// Where the link of a module that left the bus points: nothing.
constexpr const char *kGoneDevice = "/dev/modemsim-left-the-bus";

void Simulator::Impl::go_away(const Output &hang_up) {
  if (hang_up.back_after) claim.withdraw();  // gone before the host sees the hang-up
  pty.reset();
  outgoing.clear();
  editor.reset();
  held.clear();
  busy_until = {};
  if (hang_up.back_after) {
    back_at = Clock::now() + *hang_up.back_after;
    std::erase_if(schedule, [&](const auto &due) { return due.second.batch != hang_up.batch; });
  } else {
    // The link points at a device that no longer exists. Not at the old
    // pseudo-terminal's name: the system gives that name to the next one
    // opened, perhaps another simulator's, and a host that opens the link
    // again would talk to that one.
    try {
      claim.publish(kGoneDevice);
    } catch (const std::exception &) {
      // A link that cannot be replaced keeps its old target.
    }
    back_at.reset();
    schedule.clear();
  }
}

// The module is back after its reboot, with the settings it stored and
// what else a restart leaves it.
void Simulator::Impl::come_back(Clock::time_point now) {
  try {
    pty.emplace();
    claim.publish(pty->slave());
    back_at.reset();
    static_cast<detail::Settings &>(interp) = interp.stored;
    detail::restart(model, interp);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s (trying again)\n", e.what());
    pty.reset();
    back_at = now + kRetryPort;
  }
}

void Simulator::Impl::feed(const char *data, std::size_t size) {
  raw_input.append(data, size);
  held.append(data, size);
  take_held();
}

// A command line (with the LF after its CR), a message text up to its
// Ctrl-Z or Esc, or what there is of either: after each the module may be
// busy again, and the rest waits. Online, what is held is all data.
void Simulator::Impl::take_held() {
  const char end_bytes[] = {interp.end_of_line(), detail::kCtrlZ, detail::kEscape};
  const std::string_view ends(end_bytes, sizeof end_bytes);
  while (!held.empty() && pty && Clock::now() >= busy_until) {
    if (interp.online) {
      feed_online(std::exchange(held, {}), Clock::now());
      return;
    }
    std::size_t end = held.find_first_of(ends);
    end = end == std::string::npos ? held.size() : end + 1;
    if (end < held.size() && held[end - 1] == interp.end_of_line() && held[end] == '\n') ++end;
    const std::string bytes = held.substr(0, end);
    held.erase(0, end);
    edit(bytes);
  }
}

void Simulator::Impl::edit(std::string_view bytes) {
  last_input = Clock::now();
  const detail::LineEditor::Sink sink{
      [this](std::string_view bytes) {
        if (interp.echo_per_character && interp.echo) queue(Clock::now(), std::string(bytes));
      },
      [this](detail::Input input) { handle(std::move(input)); },
  };
  editor.feed(bytes, interp.end_of_line(), interp.backspace(), sink);
}

// Online, every byte is data: nothing is echoed or taken as a command, and
// the data go back to the host while the call is a loopback. Three S2
// characters after a guard time of silence, followed by another, are the
// escape to command mode (run_due); anything that follows them sooner
// makes them data.
void Simulator::Impl::feed_online(std::string_view bytes, Clock::time_point now) {
  const milliseconds guard{interp.s[12] * 20};
  const char escape = static_cast<char>(interp.s[2]);
  std::string data;
  for (const char c : bytes) {
    const bool quiet_before = now - last_input >= guard;
    last_input = now;
    if (c == escape && held_escape.size() < 3 && (!held_escape.empty() || quiet_before)) {
      held_escape += c;
      if (held_escape.size() == 3) escape_at = now + guard;
      continue;
    }
    data += std::exchange(held_escape, {});
    data += c;
    escape_at.reset();
  }
  if (!data.empty() && model.data_loopback) queue(now, std::move(data));
}

void Simulator::Impl::handle(detail::Input input) {
  using Kind = detail::Input::Kind;
  const Clock::time_point now = Clock::now();
  const detail::Observed before = detail::observe(model);
  records.push_back(Record{input.text, openings, lock_key && lock_taken(*lock_key), now});
  recorded.notify_all();
  // An abandoned text is dropped without an answer; the record still shows it.
  if (input.kind == Kind::abandoned) return;

  if (input.kind == Kind::data) {
    const Reply reply = answer_data(input.text);
    const std::vector<detail::Timed> output = detail::render(reply, {}, latency, interp, quirks);
    busy_until = now + answered_at(reply, latency, output, quirks);
    queue_rendered(now, output);
    after_change(before, now + last_step(output));
    if (reply.opens_data_phase()) start_data(reply, now + last_step(output));
    return;
  }

  const bool text = input.kind == Kind::text;
  const bool echo_was_on = interp.echo;  // ATE0 is still echoed, ATE1 is not
  std::string command = input.text;
  Reply reply;
  const std::string &line = input.kind == Kind::repeat ? interp.last_line : input.text;
  if (input.overflow) {
    reply = Reply().error();
  } else if (strict && !covered(line)) {
    // Not in the recording: the model does not make up an answer.
    unrecorded.push_back(line);
    reply = Reply().error();
    if (input.kind == Kind::line) interp.last_line = command;
  } else if (text) {
    std::optional<Reply> scripted = override_for(input.text);
    reply = scripted ? std::move(*scripted) : detail::text_answer(input.text, model, interp);
  } else {
    if (input.kind == Kind::repeat) {
      command = interp.last_line;
    } else {
      interp.last_line = command;
    }
    const detail::Overrides overrides = [this](const std::string &c) { return override_for(c); };
    detail::Context context{model, interp, overrides};
    reply = detail::answer_line(command, context);
  }

  // Bytes echoed as they came leave only the line's end to echo.
  std::string echo;
  if (reply.echo() && echo_was_on) {
    const bool whole = !interp.echo_per_character;
    if (text) {
      if (whole) echo = input.text.substr(0, input.text.size() - 1);
    } else if (input.kind == Kind::repeat) {
      if (whole) echo = input.text;
    } else {
      if (whole) echo = input.text;
      echo += '\r';
      if (input.line_feed && interp.echo_line_feed) echo += '\n';
    }
  }

  if (const auto back_after = detail::reboot_after(quirks, command)) reply.reboot(*back_after);
  const milliseconds delay = latency + detail::slow_delay(quirks, command);
  for (const Reply::Step &step : reply.steps()) {
    if (step.kind == Reply::Kind::information &&
        detail::cut_after_field(step.text, quirks.fields_cut))
      ++lines_cut;
  }
  std::vector<detail::Timed> output = detail::render(reply, echo, delay, interp, quirks);
  const milliseconds last = last_step(output);
  busy_until = now + answered_at(reply, delay, output, quirks);
  queue_rendered(now, std::move(output));
  after_change(before, now + last);
  if (reply.opens_text_phase()) editor.start_text();
  if (reply.opens_data_phase()) start_data(reply, now + last);
}

void Simulator::Impl::start_data(const Reply &reply, Clock::time_point after) {
  if (reply.data_bytes() > 0) {
    data_handler = reply.data_handler();
    editor.start_data(reply.data_bytes());
    return;
  }
  // No data: the answer follows the reply's own steps at once.
  data_handler = reply.data_handler();
  const Reply answer = answer_data({});
  queue_rendered(after, detail::render(answer, {}, milliseconds{0}, interp, quirks));
}

Reply Simulator::Impl::answer_data(const std::string &data) {
  const Reply::DataHandler handler = std::exchange(data_handler, {});
  if (!handler) return Reply().error();
  try {
    return handler(data, model);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "modemsim: handler for the data failed: %s\n", e.what());
    return Reply().error();
  }
}

bool Simulator::Impl::covered(const std::string &command) const {
  return std::any_of(overrides.begin(), overrides.end(), [&](const Override &o) {
    return o.prefix ? std::string_view(command).starts_with(o.text) : command == o.text;
  });
}

std::optional<Reply> Simulator::Impl::override_for(const std::string &command) {
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
    const bool match =
        it->prefix ? std::string_view(command).starts_with(it->text) : command == it->text;
    if (!match) continue;
    Handler handler = it->handler;
    if (it->once) overrides.erase(std::next(it).base());
    try {
      return handler(command, model);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "modemsim: handler for %s failed: %s\n", command.c_str(), e.what());
      return Reply().error();
    }
  }
  return std::nullopt;
}

void Simulator::Impl::queue_rendered(Clock::time_point now, std::vector<detail::Timed> output) {
  const std::uint64_t batch = ++batches;
  for (detail::Timed &t : output) {
    schedule.emplace(now + t.at, Output{std::move(t.bytes), t.hang_up, t.back_after, batch});
  }
}

void Simulator::Impl::queue_unsolicited(Clock::time_point now, const Reply &reply) {
  queue_rendered(now, detail::render(reply, {}, milliseconds{0}, interp, Quirks{}));
}

void Simulator::Impl::apply_quirks(Quirks q) {
  if (q.no_echo) {
    interp.echo = false;
    interp.stored.echo = false;
  }
  quirks = std::move(q);
}

void Simulator::Impl::add_override(std::string text, bool prefix, bool once, Handler handler) {
  std::lock_guard<std::mutex> lock(mu);
  overrides.push_back(Override{std::move(text), prefix, once, std::move(handler)});
}

// ------------------------------------------------------------ Simulator --

Simulator::Simulator(std::string link_path) : impl_(std::make_unique<Impl>(std::move(link_path))) {}

Simulator::~Simulator() = default;

const std::string &Simulator::link() const {
  return impl_->claim.link();
}

void Simulator::on(std::string command, Reply reply) {
  impl_->add_override(std::move(command), false, false, detail::fixed(std::move(reply)));
}

void Simulator::on(std::string command, Handler handler) {
  impl_->add_override(std::move(command), false, false, std::move(handler));
}

void Simulator::on_prefix(std::string prefix, Reply reply) {
  impl_->add_override(std::move(prefix), true, false, detail::fixed(std::move(reply)));
}

void Simulator::on_prefix(std::string prefix, Handler handler) {
  impl_->add_override(std::move(prefix), true, false, std::move(handler));
}

void Simulator::once(std::string command, Reply reply) {
  impl_->add_override(std::move(command), false, true, detail::fixed(std::move(reply)));
}

void Simulator::set_strict(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->strict = on;
}

std::vector<std::string> Simulator::unrecorded() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->unrecorded;
}

void Simulator::clear_overrides() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->overrides.clear();
}

void Simulator::model(const std::function<void(Model &)> &change) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    const detail::Observed before = detail::observe(impl_->model);
    change(impl_->model);
    impl_->after_change(before, Clock::now());
  }
  impl_->wake();
}

Model Simulator::model_snapshot() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->model;
}

void Simulator::set_echo(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->interp.echo = on;
}

void Simulator::set_echo_line_feed(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->interp.echo_line_feed = on;
}

void Simulator::set_echo_per_character(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->interp.echo_per_character = on;
}

void Simulator::set_latency(milliseconds before_each_reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->latency = before_each_reply;
}

void Simulator::watch_lock(key_t key) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->lock_key = key;
}

void Simulator::set_quirks(Quirks quirks) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->apply_quirks(std::move(quirks));
}

Quirks Simulator::quirks() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->quirks;
}

bool Simulator::set_state(std::string_view key, std::string_view value, std::string &error) {
  const detail::StateKey *entry = detail::find_state_key(key);
  if (entry == nullptr) {
    error = "unknown state key '" + std::string(key) + "'";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    const detail::Observed before = detail::observe(impl_->model);
    if (std::string why = entry->set(impl_->model, impl_->interp, value); !why.empty()) {
      error = std::string(key) + ": " + why;
      return false;
    }
    impl_->after_change(before, Clock::now());
  }
  impl_->wake();
  return true;
}

void Simulator::send(std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->queue(Clock::now(), std::move(bytes));
  }
  impl_->wake();
}

void Simulator::send(const Reply &unsolicited) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->queue_unsolicited(Clock::now(), unsolicited);
  }
  impl_->wake();
}

void Simulator::reboot(milliseconds back_after) {
  send(Reply().reboot(back_after));
}

std::vector<Record> Simulator::records() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->records;
}

std::vector<std::string> Simulator::commands() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  out.reserve(impl_->records.size());
  for (const Record &r : impl_->records)
    out.push_back(r.command);
  return out;
}

std::string Simulator::raw_input() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->raw_input;
}

int Simulator::count(std::string_view command) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(std::count_if(impl_->records.begin(), impl_->records.end(),
                                        [&](const Record &r) { return r.command == command; }));
}

int Simulator::openings() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->openings;
}

int Simulator::lines_cut() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->lines_cut;
}

void Simulator::clear_records() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->records.clear();
  impl_->raw_input.clear();
  impl_->lines_cut = 0;
}

bool Simulator::wait_for_commands(std::size_t n, milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->records.size() >= n; });
}

}  // namespace modemsim
