// The line reader and the prompt-aware reader.
//
// The line reader reads in chunks: a chunk ends after its second line feed,
// after half a second of silence, or when the buffer is full. Each chunk is
// looked at by itself; the first that holds a final result code on a line
// of its own ends the reply. Bytes are read one at a time so that a chunk
// ends exactly at its second line feed; each read waits up to the port's
// half second for its byte. Only silence uses up the reader's limit: the
// reads that brought nothing. A reply of many lines, sent at once, is read
// to its end; a module that keeps sending without a final result code is
// cut off one second after the limit.
//
// The prompt-aware reader waits once for the first byte, then reads
// whatever the port delivers and looks at the whole text gathered so far
// after every read, until the reply ends (OK, a USSD answer, the SMS
// prompt), an error result code arrives, or the module has been silent for
// the caller's number of idle ticks. A tick is one read that brings nothing
// (0.5 s) padded to 100 ms after its start when that read returned early,
// so the idle callback's own run time counts towards the tick.
#include "transport/readers.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/clock.hpp"
#include "quorvel.h"
#include "transport/port.hpp"
#include "transport/text.hpp"

// Set by the blind search while it reads the scan reply.
QUORVEL_API int32_t isBlindSearch = 0;

// Cleared only by a USSD session, under the modem lock, while it waits for
// the network's answer.
QUORVEL_API int16_t notUssd = 1;

namespace quorvel {
namespace {

// The exported flags, read as the atomic stores of the session's windows
// wrote them.
bool in_blind_search() {
  return std::atomic_ref<int32_t>(isBlindSearch).load(std::memory_order_relaxed) != 0;
}
bool ok_ends_reply() {
  return std::atomic_ref<int16_t>(notUssd).load(std::memory_order_relaxed) != 0;
}

// Whether `reply` has ended as the line reader sees it: a final result
// code on a line that begins at or after `from` (the start of the latest
// chunk) and is closed by a line feed. `echo` is what was written: its
// echo at the start of the reply is never a result code.
std::optional<Exchange> line_reply_end(std::string_view reply, std::size_t from,
                                       std::string_view echo, const Read &how) {
  if (const auto final = result_codes::find_final(reply, from, 1, echo, how.finals))
    return Exchange{final->outcome, final->code};
  return std::nullopt;
}

// What the prompt-aware reader makes of everything gathered so far:
//   ended     an error result code; OK (outside a USSD request); the SMS
//             prompt, when `how` awaits it; a reply's own rule; or a whole
//             USSD answer followed by `quiet` (a read that brought nothing);
//   restart   OK during a USSD request: the command's own answer, to be
//             thrown away with everything before it;
//   open      none of these yet.
struct Verdict {
  enum class Kind : unsigned char { open, ended, restart };
  Kind kind = Kind::open;
  Exchange end{};
  bool ussd_answered = false;  // a whole "+CUSD: " answer is there
};
Verdict response_verdict(std::string_view reply, std::string_view echo, const Read &how,
                         bool quiet) {
  Verdict verdict;
  if (how.end_rule != nullptr) {
    if (const auto end = how.end_rule(reply, how.end_parameter)) {
      verdict.kind = Verdict::Kind::ended;
      verdict.end = *end;
    }
    return verdict;
  }
  const result_codes::Survey survey = result_codes::survey(reply, echo, how.finals);
  if (survey.error) {
    verdict.kind = Verdict::Kind::ended;
    verdict.end = {survey.error->outcome, survey.error->code};
  } else if (survey.ussd) {
    verdict.ussd_answered = survey.ussd_complete;
    if (quiet && survey.ussd_complete) {
      verdict.kind = Verdict::Kind::ended;
      verdict.end = {Outcome::ussd};
    }
  } else if (survey.ok) {
    if (ok_ends_reply()) {
      verdict.kind = Verdict::Kind::ended;
      verdict.end = {Outcome::ok};
    } else {
      verdict.kind = Verdict::Kind::restart;
    }
  } else if (how.prompt && result_codes::has_sms_prompt(reply)) {
    verdict.kind = Verdict::Kind::ended;
    verdict.end = {Outcome::prompt};
  }
  return verdict;
}

// ------------------------------------------------------------ line reader --

enum class Chunk : unsigned char { data, nothing, failure };

// A read that failed ends the reply, except for a signal taken during a
// blind search, which counts as silence.
Chunk read_failed(int error) {
  std::printf("Error Code: %s, PID=%d\n\n", std::strerror(error), getpid());
  if (error == EINTR && in_blind_search()) {
    std::printf("Is Blind Search\n");
    return Chunk::nothing;
  }
  return Chunk::failure;
}

// Reads one chunk at `length`, keeping the buffer NUL-terminated; a chunk
// also ends at `deadline`. Each read waits up to the port's half second for
// its byte; `silent_ms` is how long the read that brought nothing waited (0
// when every read brought a byte).
Chunk read_chunk(int fd, char *buffer, int size, int &length, std::int64_t deadline,
                 std::int64_t &silent_ms) {
  const int start = length;
  int line_feeds = 0;
  silent_ms = 0;
  Chunk chunk = Chunk::nothing;
  while (length < size - 1 && line_feeds < 2) {
    const std::int64_t before = clock::monotonic_ms();
    if (before >= deadline) break;
    char byte = 0;
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) {
      buffer[length++] = byte;
      if (byte == '\n') ++line_feeds;
      continue;
    }
    if (got == 0 && port_hung_up(fd)) {
      chunk = Chunk::failure;
    } else if (got < 0) {
      chunk = read_failed(errno);
    }
    silent_ms = clock::monotonic_ms() - before;
    break;
  }
  buffer[length] = '\0';
  if (chunk == Chunk::failure) return chunk;
  return length > start ? Chunk::data : Chunk::nothing;
}

// A chunk ends at its second line feed, which may be the one before the
// final result code: the line feed that closes the code is taken too, so
// that it is not left for the next reply in the session. The module sends
// it with the code; a module that did not would cost the port's half second.
void take_line_end(int fd, char *buffer, int size, int &length) {
  if (length < 2 || buffer[length - 1] != '\n' || buffer[length - 2] == '\n') return;
  if (length < size - 1 && read(fd, buffer + length, 1) == 1) buffer[++length] = '\0';
}

Exchange read_lines_into(int fd, char *buffer, int size, const Read &how, std::string_view echo) {
  if (buffer == nullptr || size < 1) return {Outcome::buffer_full};
  // A limit of timeout_ms gives timeout_ms / 1000 + 1 seconds of silence,
  // rounded up to whole seconds: 6000 ms seven, 500 ms two; one at least.
  const int whole_seconds = std::max(1, (how.limit + 999) / 1000 + 1);
  std::int64_t silence_left = whole_seconds * std::int64_t{1000};
  const std::int64_t deadline = clock::monotonic_ms() + silence_left + 1000;

  int length = 0;
  buffer[0] = '\0';
  while (silence_left > 0) {
    // A buffer full without a final result code: nothing more can be kept.
    if (length >= size - 1) return {Outcome::buffer_full};
    const int from = length;
    std::int64_t silent_ms = 0;
    const Chunk chunk = read_chunk(fd, buffer, size, length, deadline, silent_ms);
    if (chunk == Chunk::failure) return {Outcome::port_failure};
    silence_left -= silent_ms;
    if (chunk == Chunk::data) {
      const std::string_view text(buffer, static_cast<std::size_t>(length));
      if (const auto end = line_reply_end(text, static_cast<std::size_t>(from), echo, how)) {
        take_line_end(fd, buffer, size, length);
        return *end;
      }
    }
    if (clock::monotonic_ms() >= deadline) break;
  }
  return {length > 0 ? Outcome::cut_off : Outcome::silent};
}

// ---------------------------------------------------- prompt-aware reader --

// The only wait on the port: `how.first_byte_seconds` seconds, one at a
// time, for the port to be readable or to report an exceptional condition;
// each silent second but the last is an idle tick. A failed wait is tried
// three times in all.
Wait wait_first_byte(int fd, const Read &how) {
  for (int failures = 0, second = 1; failures < 3;) {
    const Wait waited = wait_for_port(fd, 1000);
    if (waited == Wait::ready) return waited;
    if (waited == Wait::failed) {
      ++failures;
    } else if (second++ >= how.first_byte_seconds) {
      return Wait::timed_out;
    } else if (how.idle_callback != nullptr) {
      how.idle_callback();
    }
  }
  return Wait::failed;
}

Exchange read_response_into(int fd, char *buffer, int size, const Read &how,
                            std::string_view echo) {
  if (buffer == nullptr || size < 1) return {Outcome::buffer_full};
  switch (wait_first_byte(fd, how)) {
    case Wait::timed_out:
      return {Outcome::no_first_byte};
    case Wait::failed:
      return {Outcome::port_failure};
    case Wait::ready:
      break;
  }

  int length = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(size) - 1));
  // Silent until data comes, then cut off until the reply ends.
  Exchange heard{Outcome::silent};
  bool answered = false;  // a whole "+CUSD: " answer has arrived in this call
  for (int ticks = 0;;) {
    if (length >= size - 1) {
      // A buffer that was full before anything came has heard nothing.
      if (heard.outcome != Outcome::silent) heard.outcome = Outcome::buffer_full;
      break;
    }
    const ssize_t got = read(fd, buffer + length, static_cast<std::size_t>(size - 1 - length));
    if (got > 0) {
      length += static_cast<int>(got);
      buffer[length] = '\0';
    } else if ((got < 0 && errno != EINTR && errno != EAGAIN) || port_hung_up(fd)) {
      heard.outcome = Outcome::port_failure;
      break;
    }

    // Silence ends a USSD answer that has arrived whole; any other silence
    // is an idle tick (an answer cut inside its line waits for the rest).
    if (got <= 0 && !answered) {
      const std::int64_t tick = clock::monotonic_usec();
      if (how.idle_callback != nullptr) how.idle_callback();
      ++ticks;
      clock::sleep_until(tick + 100000);
    } else {
      const Verdict verdict =
          response_verdict({buffer, static_cast<std::size_t>(length)}, echo, how, got <= 0);
      if (verdict.kind == Verdict::Kind::ended) {
        heard = verdict.end;
        break;
      }
      if (verdict.kind == Verdict::Kind::restart) {
        // During a USSD request the command's own OK comes first: throw it
        // away with everything before it and wait for the network's answer.
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        length = 0;
      }
      answered = verdict.ussd_answered;
      heard.outcome = Outcome::cut_off;  // data has come, but no ending yet
    }
    if (ticks >= how.limit) break;
  }
  buffer[length] = '\0';
  return heard;
}

}  // namespace

std::optional<Exchange> reply_end(std::string_view reply, std::string_view echo, const Read &how) {
  if (how.with == Read::With::lines) return line_reply_end(reply, 0, echo, how);
  const Verdict verdict = response_verdict(reply, echo, how, false);
  if (verdict.kind == Verdict::Kind::ended) return verdict.end;
  return std::nullopt;
}

Exchange gather_reply(int fd, char *buffer, int size, const Read &how, std::string_view echo) {
  if (how.with == Read::With::lines) return read_lines_into(fd, buffer, size, how, echo);
  return read_response_into(fd, buffer, size, how, echo);
}

}  // namespace quorvel
