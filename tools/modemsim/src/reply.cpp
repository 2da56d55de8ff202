// Builders for scripted answers. Each builder appends one step; a pause()
// before it becomes that step's delay.
#include "modemsim/modemsim.hpp"

#include <string>
#include <utility>

namespace modemsim {
namespace {

Reply::Step step(Reply::Kind kind, std::string bytes) {
  Reply::Step s{};
  s.kind = kind;
  s.bytes = std::move(bytes);
  return s;
}

std::string framed(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 4);
  bytes += "\r\n";
  bytes += text;
  bytes += "\r\n";
  return bytes;
}

}  // namespace

Reply Reply::silence() {
  Reply reply;
  reply.echo_ = false;
  return reply;
}

Reply &Reply::no_echo() {
  echo_ = false;
  return *this;
}

// The step builders all end here, so a pause is used up by exactly one step; a pause with no step
// after it delays nothing.
Reply &Reply::append(Step s) {
  s.delay += pending_delay_;
  pending_delay_ = milliseconds{0};
  if (s.kind == Kind::prompt) text_phase_ = true;
  steps_.push_back(std::move(s));
  return *this;
}

Reply &Reply::raw(std::string bytes) {
  return append(step(Kind::raw, std::move(bytes)));
}

// Keeps the text unframed as well, because render() needs it for ATV0 and for cutting fields.
Reply &Reply::line(std::string_view text) {
  Step s = step(Kind::information, framed(text));
  s.text = text;
  return append(std::move(s));
}

Reply &Reply::ok() {
  return append(step(Kind::ok, "\r\nOK\r\n"));
}

Reply &Reply::error() {
  return append(step(Kind::error, "\r\nERROR\r\n"));
}

// final_bytes() formats from `code`, not from these bytes, so both must be set.
Reply &Reply::cme_error(int code) {
  Step s = step(Kind::cme_error, framed("+CME ERROR: " + std::to_string(code)));
  s.code = code;
  return append(std::move(s));
}

Reply &Reply::cms_error(int code) {
  Step s = step(Kind::cms_error, framed("+CMS ERROR: " + std::to_string(code)));
  s.code = code;
  return append(std::move(s));
}

Reply &Reply::prompt() {
  return append(step(Kind::prompt, "\r\n> "));
}

// An empty raw step carries the hang-up, so pause(500).hang_up() closes 500 ms after the previous
// step.
Reply &Reply::hang_up() {
  Step s = step(Kind::raw, {});
  s.hang_up = true;
  return append(std::move(s));
}

// Differs from hang_up() only in `back_after`, the time until the module returns.
Reply &Reply::reboot(milliseconds back_after) {
  Step s = step(Kind::raw, {});
  s.hang_up = true;
  s.back_after = back_after;
  return append(std::move(s));
}

// Adds no step, so a pending pause stays for the next one; a second call replaces the first.
Reply &Reply::receive(std::size_t bytes, DataHandler then) {
  data_bytes_ = bytes;
  data_handler_ = std::move(then);
  return *this;
}

// Pauses add up: 100 and then 200 delay the next step by 300.
Reply &Reply::pause(milliseconds gap) {
  pending_delay_ += gap;
  return *this;
}

}  // namespace modemsim
