#include "line_editor.hpp"

#include <utility>

namespace modemsim::detail {
namespace {

bool is_a(char c) {
  return c == 'A' || c == 'a';
}

}  // namespace

void LineEditor::start_text() {
  text_ = true;
  buffer_.clear();
  overflow_ = false;
}

void LineEditor::start_data(std::size_t bytes) {
  data_left_ = bytes;
  text_ = false;
  buffer_.clear();
  overflow_ = false;
}

void LineEditor::reset() {
  buffer_.clear();
  text_ = false;
  data_left_ = 0;
  after_cr_ = false;
  overflow_ = false;
}

void LineEditor::feed(std::string_view bytes, char end_of_line, char backspace, const Sink &sink) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // The host ends a command with CR LF; the LF belongs to no command, nor
    // to the text that follows an AT+CMGS line. One that arrives on its own
    // later is dropped too.
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = false;

    if (data_left_ > 0) {
      buffer_ += c;
      if (--data_left_ == 0) {
        Input input;
        input.kind = Input::Kind::data;
        input.text = std::exchange(buffer_, {});
        sink.done(std::move(input));
      }
      continue;
    }

    if (text_) {
      if (c == kCtrlZ || c == kEscape) {
        Input input;
        input.kind = c == kCtrlZ ? Input::Kind::text : Input::Kind::abandoned;
        input.text = std::exchange(buffer_, {}) + c;
        input.overflow = std::exchange(overflow_, false);
        text_ = false;
        sink.done(std::move(input));
      } else if (buffer_.size() < kTextLimit) {
        buffer_ += c;
        sink.echo(std::string_view(&c, 1));
      } else {
        overflow_ = true;
      }
      continue;
    }

    if (c == end_of_line) {
      Input input;
      input.text = std::exchange(buffer_, {});
      input.overflow = std::exchange(overflow_, false);
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        input.line_feed = true;
        ++i;
      } else {
        after_cr_ = true;
      }
      // A CR on its own (an empty line) is no command.
      if (!input.text.empty() || input.overflow) sink.done(std::move(input));
    } else if (c == backspace || c == kDelete) {
      if (!buffer_.empty() && !overflow_) {
        buffer_.pop_back();
        sink.echo("\b \b");
      }
    } else if (c == '/' && buffer_.size() == 1 && is_a(buffer_[0]) && !overflow_) {
      sink.echo("/");
      Input input;
      input.kind = Input::Kind::repeat;
      input.text = std::exchange(buffer_, {}) + '/';
      sink.done(std::move(input));
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Other control characters are no part of a command line.
    } else if (buffer_.size() < kLineLimit) {
      buffer_ += c;
      sink.echo(std::string_view(&c, 1));
    } else {
      overflow_ = true;
    }
  }
}

}  // namespace modemsim::detail
