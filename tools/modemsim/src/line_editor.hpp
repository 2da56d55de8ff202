// The module's input side: bytes from the host become command lines (ended
// by CR, edited with backspace, bounded) and, after the "> " prompt, the text
// of a message up to Ctrl-Z. The simulator and the tee's recorder both read
// the host's bytes with it, so that a recording keys its answers on the
// commands the simulator will see when it replays them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace modemsim::detail {

inline constexpr char kCtrlZ = 26;    // ends the text of a message
inline constexpr char kEscape = 27;   // abandons the text of a message
inline constexpr char kDelete = 127;  // edits like backspace

// The longest command line and message text the module keeps; what comes
// beyond is dropped, and the line is answered with ERROR.
inline constexpr std::size_t kLineLimit = 1024;
inline constexpr std::size_t kTextLimit = 4096;

struct Input {
  enum class Kind {
    line,       // a command line, without its CR
    repeat,     // "A/": the previous command line again
    text,       // the text of a message, with its Ctrl-Z
    abandoned,  // the text of a message, with the Esc that dropped it
    data,       // the bytes of a data phase, exactly as they came
  };
  Kind kind = Kind::line;
  std::string text;
  bool line_feed = false;  // the host's LF came right after the CR
  bool overflow = false;   // longer than the limit: the rest was dropped
};

class LineEditor {
 public:
  // What the editor tells about each byte: `echo` gets what a module that
  // echoes byte by byte sends back for it (the byte, or "\b \b" for a
  // backspace that deleted one), `done` each completed input.
  struct Sink {
    std::function<void(std::string_view)> echo;
    std::function<void(Input)> done;
  };

  // `end_of_line` and `backspace` are the module's S3 and S5.
  void feed(std::string_view bytes, char end_of_line, char backspace, const Sink &sink);

  // The module has shown the "> " prompt: what follows is message text.
  void start_text();
  bool in_text() const { return text_; }
  // The module takes the next `bytes` bytes as data (a file after
  // "CONNECT"), whatever they are; `bytes` is more than 0.
  void start_data(std::size_t bytes);
  // Forgets a half-typed line (the port went away).
  void reset();

 private:
  std::string buffer_;
  bool text_ = false;
  std::size_t data_left_ = 0;
  bool after_cr_ = false;
  bool overflow_ = false;
};

}  // namespace modemsim::detail
