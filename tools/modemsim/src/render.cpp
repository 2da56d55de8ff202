/*
 * Turns a reply into timed pieces of output and handles the quirks that distort it. render()
 * places the echo and the reply's steps on a timeline that starts when the command line ends, adds
 * the unsolicited lines, and hands the finished list to split(), which cuts and spaces it.
 * slow_delay() and reboot_after() look up quirks by command. add_quirk() fills the Quirks from
 * text, and describe() lists them under the same names. No state is kept here between calls:
 * settings and quirks come in as arguments.
 */
#include "render.hpp"

#include <algorithm>
#include <utility>

#include "interpreter.hpp"
#include "text.hpp"

namespace modemsim::detail {
namespace {

using Kind = Reply::Kind;

// Unsolicited lines go through here directly, without a look at the settings, so ATV0 and ATQ1 do
// not change them.
std::string framed(std::string_view text) {
  std::string bytes = "\r\n";
  bytes += text;
  bytes += "\r\n";
  return bytes;
}

// A final result code as the settings and quirks have it. V.250 numbers
// the basic ones for ATV0 (OK 0, ERROR 4); the extended ones keep their
// text and are ended by CR alone, as a result code is.
std::string final_bytes(const Reply::Step &step, const Settings &s, const Quirks &q) {
  // The empty result is dropped by render()'s put(), so ATQ1 leaves no entry behind.
  if (s.quiet) return {};
  const std::string blank = q.cme_without_blank ? "" : " ";
  std::string text;
  // Stays -1 for a code without a numeric form, which then keeps its text under ATV0.
  int number = -1;
  switch (step.kind) {
    case Kind::ok:
      text = "OK";
      number = 0;
      break;
    case Kind::cme_error:
      if (s.cme_errors != 0) {
        text = "+CME ERROR:" + blank +
               (s.cme_errors == 2 ? std::string(cme_text(step.code)) : std::to_string(step.code));
        break;
      }
      [[fallthrough]];  // AT+CMEE=0: plain ERROR
    case Kind::error:
      text = "ERROR";
      number = 4;
      break;
    case Kind::cms_error:
      text = "+CMS ERROR:" + blank + std::to_string(step.code);
      break;
    default:
      return step.bytes;
  }
  // With ATV0, OK becomes "0\r" and a CME error 10 becomes "+CME ERROR: 10\r"; with ATV1, OK is
  // "\r\nOK\r\n".
  if (!s.verbose) return (number >= 0 ? std::to_string(number) : text) + "\r";
  return framed(text);
}

// Information text: framed by CR LF on both sides, or (ATV0) followed by
// CR LF alone.
std::string information_bytes(const Reply::Step &step, const Settings &s) {
  return s.verbose ? step.bytes : step.text + "\r\n";
}

// Cuts the output at the quirk's points. Every piece comes split_gap after
// the one before it at the earliest, and everything after it moves on by
// as much as it had to wait.
std::vector<Timed> split(std::vector<Timed> in, const Quirks &q) {
  if (q.split_after.empty() && q.split_every == 0) return in;
  std::vector<Timed> out;
  milliseconds shift{0};
  std::optional<milliseconds> previous;
  auto piece = [&](milliseconds at, std::string bytes) -> Timed & {
    at += shift;
    // The shift grows by the missing time and is kept for later entries. With a gap of 50, an
    // entry at 0 cut in three goes out at 0, 50 and 100; the shift is then 100, so an entry
    // planned for 200 leaves at 300.
    if (previous && at < *previous + q.split_gap) {
      shift += *previous + q.split_gap - at;
      at = *previous + q.split_gap;
    }
    previous = at;
    return out.emplace_back(Timed{at, std::move(bytes)});
  };
  for (Timed &t : in) {
    const std::string &bytes = t.bytes;
    std::vector<std::size_t> cuts;
    for (const std::string &after : q.split_after) {
      // The search resumes one byte further on, so overlapping matches count too: "aa" in "aaaa"
      // cuts at 2 and 3. A match that ends the bytes makes no cut, as the piece after it would be
      // empty.
      for (auto at = bytes.find(after); at != std::string::npos; at = bytes.find(after, at + 1)) {
        if (at + after.size() < bytes.size()) cuts.push_back(at + after.size());
      }
    }
    if (q.split_every > 0) {
      // Counted from the start of each entry, not through the whole output.
      for (std::size_t at = q.split_every; at < bytes.size(); at += q.split_every)
        cuts.push_back(at);
    }
    std::sort(cuts.begin(), cuts.end());
    // Both quirks may ask for the same place: "\r\nOK\r\n" with split-after "OK" and split-every 4
    // yields 4 twice, and a repeated cut would produce an empty piece.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::size_t begin = 0;
    for (const std::size_t cut : cuts) {
      piece(t.at, bytes.substr(begin, cut - begin));
      begin = cut;
    }
    // The hang-up belongs after the last byte, so only the final piece carries it. The reference
    // is good only until the next piece(), which may reallocate the vector.
    Timed &last = piece(t.at, bytes.substr(begin));
    last.hang_up = t.hang_up;
    last.back_after = t.back_after;
  }
  return out;
}

}  // namespace

std::optional<std::string> cut_after_field(std::string_view line, std::size_t keep) {
  const std::size_t colon = line.find(": ");
  // A blank before the colon means free text rather than a "+NAME: " line, and such a line stays
  // whole.
  if (keep == 0 || colon == std::string_view::npos ||
      line.substr(0, colon).find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t fields = 1;
  bool quoted = false;
  for (std::size_t i = colon + 2; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // Commas inside quotes do not separate fields: keep 3 turns +COPS: 0,0,"A,B",7 into +COPS:
    // 0,0,"A,B".
    if (line[i] == ',' && !quoted && fields++ == keep) return std::string(line.substr(0, i));
  }
  return std::nullopt;
}

std::vector<Timed> render(const Reply &reply, std::string_view echo, milliseconds delay,
                          const Settings &settings, const Quirks &q) {
  std::vector<Timed> out;
  auto put = [&out](milliseconds at, std::string bytes) {
    if (!bytes.empty()) out.push_back(Timed{at, std::move(bytes)});
  };
  for (const std::string &line : q.urc_before_echo)
    put(milliseconds{0}, framed(line));
  put(milliseconds{0}, std::string(echo));

  // Step delays add up from here; the echo above stays at 0 however slow the answer is.
  milliseconds at = delay;
  bool information = false;  // the reply carried text before its result code
  bool ended = false;        // its result code is out
  for (const Reply::Step &step : reply.steps()) {
    at += step.delay;
    switch (step.kind) {
      case Kind::information:
        if (!ended) {
          for (const std::string &line : q.urc_between_lines)
            put(at, framed(line));
          information = true;
        }
        if (const auto cut = cut_after_field(step.text, q.fields_cut)) {
          // Both forms must be replaced, since information_bytes() picks the framed bytes or the
          // bare text depending on ATV.
          Reply::Step shortened = step;
          shortened.text = *cut;
          shortened.bytes = framed(*cut);
          put(at, information_bytes(shortened, settings));
        } else {
          put(at, information_bytes(step, settings));
        }
        break;
      case Kind::raw:
        // Raw bytes count as text before the result code, so missing-ok also drops an OK that
        // follows them.
        if (!ended && !step.bytes.empty()) information = true;
        put(at, step.bytes);
        break;
      case Kind::prompt:
        put(at, step.bytes);
        break;
      // Result codes. Only the first one draws the unsolicited lines around it; a later one is
      // sent bare.
      default: {
        const bool first = !ended;
        if (first) {
          ended = true;
          for (const std::string &line : q.urc_before_ok)
            put(at, framed(line));
          // This leaves the switch, so the urc-after-ok lines are skipped along with the OK; the
          // urc-before-ok lines are already out, and a hang-up on this step still happens.
          if (step.kind == Kind::ok && q.missing_ok && information) break;
        }
        put(at, final_bytes(step, settings, q));
        if (first) {
          for (const Quirks::Later &later : q.urc_after_ok)
            put(at + later.after, framed(later.line));
        }
      }
    }
    // Pushed directly because put() would drop an entry without bytes.
    if (step.hang_up) out.push_back(Timed{at, {}, true, step.back_after});
  }
  return split(std::move(out), q);
}

milliseconds slow_delay(const Quirks &q, std::string_view command) {
  milliseconds delay{0};
  for (const Quirks::Slow &slow : q.slow) {
    // The longest matching delay wins; they are not added up.
    if (starts_with_nocase(command, slow.command)) delay = std::max(delay, slow.delay);
  }
  return delay;
}

std::optional<milliseconds> reboot_after(const Quirks &q, std::string_view command) {
  for (const Quirks::Reboot &reboot : q.reboots) {
    // The first match in the order added decides, so a more specific command must be added before
    // a shorter one that also matches.
    if (starts_with_nocase(command, reboot.command)) return reboot.back_after;
  }
  return std::nullopt;
}

std::vector<std::string> describe(const Quirks &q) {
  std::vector<std::string> lines;
  if (q.no_echo) lines.emplace_back("no-echo");
  if (q.missing_ok) lines.emplace_back("missing-ok");
  if (q.cme_without_blank) lines.emplace_back("cme-without-blank");
  for (const std::string &line : q.urc_before_echo)
    lines.push_back("urc-before-echo = " + quote(line));
  for (const std::string &line : q.urc_between_lines)
    lines.push_back("urc-between-lines = " + quote(line));
  for (const std::string &line : q.urc_before_ok)
    lines.push_back("urc-before-ok = " + quote(line));
  for (const Quirks::Later &later : q.urc_after_ok)
    lines.push_back("urc-after-ok = " + std::to_string(later.after.count()) + " " + later.line);
  if (q.fields_cut > 0) lines.push_back("fields-cut = " + std::to_string(q.fields_cut));
  for (const std::string &after : q.split_after)
    lines.push_back("split-after = " + quote(after));
  if (q.split_every > 0) lines.push_back("split-every = " + std::to_string(q.split_every));
  // The gap matters only when something is cut, so it is listed only then.
  if (!q.split_after.empty() || q.split_every > 0) {
    lines.push_back("split-gap = " + std::to_string(q.split_gap.count()));
  }
  for (const Quirks::Slow &slow : q.slow) {
    lines.push_back("slow = " + std::to_string(slow.delay.count()) +
                    (slow.command.empty() ? "" : " " + slow.command));
  }
  for (const Quirks::Reboot &reboot : q.reboots)
    lines.push_back("reboot = " + std::to_string(reboot.back_after.count()) + " " + reboot.command);
  return lines;
}

}  // namespace modemsim::detail

namespace modemsim {

// Returns an empty string on success, else the message. Values are checked before anything is
// stored, so a refused quirk leaves `q` as it was. List quirks add up over repeated calls, while a
// repeated number replaces the earlier one.
std::string add_quirk(Quirks &q, std::string_view name, std::string_view value) {
  using detail::parse_number;
  value = detail::trim_blanks(value);
  const std::string quoted = "'" + std::string(name) + "'";

  auto flag = [&](bool &field) -> std::string {
    if (!value.empty()) return quoted + " takes no value";
    field = true;
    return "";
  };
  auto text = [&](std::vector<std::string> &list) -> std::string {
    std::string error;
    std::optional<std::string> t = detail::text_value(value, error);
    if (!t) return quoted + ": " + error;
    // An empty split-after would match at every position of the output.
    if (t->empty()) return quoted + " needs a text";
    list.push_back(std::move(*t));
    return "";
  };
  // "<ms> [<command>]"
  auto timed = [&](milliseconds &ms, std::string &command) -> std::string {
    // Without a blank the whole value is the number and the command stays empty; "1500 AT+COPS"
    // gives 1500 ms and "AT+COPS". Each caller decides what an empty command means.
    const std::string_view number = value.substr(0, value.find(' '));
    const std::optional<long long> n = parse_number(number);
    if (!n || *n < 0) return quoted + " needs a number of milliseconds";
    ms = milliseconds{*n};
    command = std::string(detail::trim_blanks(value.substr(number.size())));
    return "";
  };

  if (name == "no-echo") return flag(q.no_echo);
  if (name == "missing-ok") return flag(q.missing_ok);
  if (name == "cme-without-blank") return flag(q.cme_without_blank);
  if (name == "urc-before-echo") return text(q.urc_before_echo);
  if (name == "urc-between-lines") return text(q.urc_between_lines);
  if (name == "urc-before-ok") return text(q.urc_before_ok);
  if (name == "split-after") return text(q.split_after);
  if (name == "split-every" || name == "split-gap" || name == "fields-cut") {
    const std::optional<long long> n = parse_number(value);
    // Zero is how split_every and fields_cut say "off", so it cannot be asked for; a gap of 0 is
    // valid and cuts without spacing the pieces.
    const long long least = name == "split-gap" ? 0 : 1;
    if (!n || *n < least) return quoted + " needs a number from " + std::to_string(least);
    if (name == "split-every") {
      q.split_every = static_cast<std::size_t>(*n);
    } else if (name == "fields-cut") {
      q.fields_cut = static_cast<std::size_t>(*n);
    } else {
      q.split_gap = milliseconds{*n};
    }
    return "";
  }
  if (name == "slow") {
    Quirks::Slow slow;
    if (std::string error = timed(slow.delay, slow.command); !error.empty()) return error;
    q.slow.push_back(std::move(slow));
    return "";
  }
  if (name == "urc-after-ok") {
    Quirks::Later later;
    if (std::string error = timed(later.after, later.line); !error.empty()) return error;
    if (later.line.empty()) return quoted + " needs a line after its milliseconds";
    q.urc_after_ok.push_back(std::move(later));
    return "";
  }
  if (name == "reboot") {
    Quirks::Reboot reboot;
    if (std::string error = timed(reboot.back_after, reboot.command); !error.empty()) return error;
    if (reboot.command.empty()) reboot.command = "AT+CFUN=1,1";
    q.reboots.push_back(std::move(reboot));
    return "";
  }
  return "unknown quirk " + quoted;
}

}  // namespace modemsim
