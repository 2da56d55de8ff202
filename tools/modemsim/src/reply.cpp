// Builders for scripted answers. Each builder appends one step; a pause()
// before it becomes that step's delay.
#include "modemsim/modemsim.hpp"

#include <string>
#include <utility>

namespace modemsim {

Reply Reply::silence() {
  Reply reply;
  reply.echo_ = false;
  return reply;
}

Reply &Reply::no_echo() {
  echo_ = false;
  return *this;
}

Reply &Reply::raw(std::string bytes) {
  steps_.push_back(Step{pending_delay_, std::move(bytes)});
  pending_delay_ = milliseconds{0};
  return *this;
}

Reply &Reply::line(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 4);
  bytes += "\r\n";
  bytes += text;
  bytes += "\r\n";
  return raw(std::move(bytes));
}

Reply &Reply::ok() {
  return raw("\r\nOK\r\n");
}

Reply &Reply::error() {
  return raw("\r\nERROR\r\n");
}

Reply &Reply::cme_error(int code) {
  return line("+CME ERROR: " + std::to_string(code));
}

Reply &Reply::cms_error(int code) {
  return line("+CMS ERROR: " + std::to_string(code));
}

Reply &Reply::prompt() {
  text_phase_ = true;
  return raw("\r\n> ");
}

Reply &Reply::hang_up() {
  steps_.push_back(Step{pending_delay_, {}, true});
  pending_delay_ = milliseconds{0};
  return *this;
}

Reply &Reply::receive(std::size_t bytes, DataHandler then) {
  data_bytes_ = bytes;
  data_handler_ = std::move(then);
  return *this;
}

Reply &Reply::pause(milliseconds gap) {
  pending_delay_ += gap;
  return *this;
}

}  // namespace modemsim
