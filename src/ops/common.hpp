// What the operations share: refusing caller input, the row kinds of the
// operations that are one command, and bounded scans at a key.
//
// An operation that is one command is a row: a setting (a command and when
// it succeeded), a text query (a text at a key) or a number query (numbers
// at a key). Everything else is an exchange in a Session plus a pure parse_*
// function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/refusal.hpp"
#include "transport/session.hpp"

namespace quorvel::ops {

// Refuses a call before the lock is taken: prints `message` (the operation's
// message for a null argument, such as "Erro: parametro IMEI invalido: ponteiro NULL")
// as a line, notes the refusal so that the export does not retry it, and
// returns -1.
inline int refuse(const char *message) {
  std::puts(message);
  refusal::note();
  return -1;
}
// The same without a message.
inline int refuse() {
  refusal::note();
  return -1;
}

// Copies one of the library's fixed texts (a default such as "----") into a
// caller's buffer; every such text is shorter than the smallest buffer size
// the header asks for.
inline void put_text(char *out, const char *text) {
  std::strcpy(out, text);
}

// The largest reply buffer of an operation that is one row.
inline constexpr int kRowReplyMax = 500;

// A row whose reply buffer is out of range does not compile: this is not
// constexpr, and the rows' constructors are consteval.
void reply_buffer_out_of_range();
consteval int checked_reply_size(int size) {
  if (size < 1 || size > kRowReplyMax) reply_buffer_out_of_range();
  return size;
}

// When an operation that is one setting command succeeded.
enum class Success {
  completed,  // the reader completed: any final result code, the text not examined
  ok,         // the reply ended in "OK"
};

// When a query writes its default (a text such as "----", or a number
// such as -1) into its outputs.
enum class Fallback {
  never,               // the outputs stay as they were
  when_value_missing,  // a complete reply without the key, or the key without its value
  on_any_failure,      // also when the port, the write or the reader failed
};

struct Setting {
  consteval Setting(const char *command_, int reply_size_, Success success_,
                    Read read_ = read_reply(), PortNotice notice_ = PortNotice::standard)
      : command(command_),
        reply_size(checked_reply_size(reply_size_)),
        success(success_),
        read(read_),
        notice(notice_) {}

  const char *command;
  int reply_size;
  Success success;
  Read read;
  PortNotice notice;
};

// One standard transaction: 0 when the reply meets the row's success rule.
int apply(const Setting &setting);

// A text query that writes its default must have one: like the reply
// buffer's range, this is checked when the row is compiled.
void fallback_text_missing();
consteval const char *checked_fallback(const char *fallback, Fallback when) {
  if (when != Fallback::never && fallback == nullptr) fallback_text_missing();
  return fallback;
}

// Where a text stands after its key, and how long it may be (shorter than
// the caller's buffer the header names):
//   word    the first word after the key, blanks and line ends stepped
//           over ("+EGMR: QV2412AB0001");
//   rest    the rest of the line after the key and its blanks, or of the
//           next line when the key ends its own ("+CPIN: SIM PIN");
//   field   the field after `skipped` fields, up to its comma and with its
//           quotes, followed by a numeric field ("+CNUM: \"\",\"+55...\",145");
//   quoted  a text in double quotes, not empty ("+QNVR: \"0102\"").
// A text whose line is a final result code ("+EGMR:" and then "OK") is no
// value.
struct TextField {
  enum class Kind : unsigned char { word, rest, field, quoted };
  Kind kind = Kind::word;
  std::size_t longest = 0;
  int skipped = 0;
};

// A text taken from the reply at a key, straight into the caller's buffer,
// as `field` says. An unsolicited line between the key and a value on a
// line of its own ("RING" after "+EGMR:") is not the value.
//
// A value with a form of its own (an IMEI is 15 digits) is found by it
// instead: the first line from the key on (the rest of the key's line, then
// each line after it, up to a final result code) that has the form is the
// value, and lines of other forms ("RDY", "+CPIN: READY") are stepped over.
//
// Some modules quote such a value (an ICCID as "+QCCID: \"8955...\""):
// with `may_be_quoted`, a line in double quotes has the form when the text
// between them has it, and that text is the value.
struct ValueForm {
  bool (*matches)(std::string_view line) = nullptr;
  std::size_t longest = 0;  // bytes; shorter than the caller's buffer
  bool may_be_quoted = false;
};

// The first line of `reply` from `key` on that has `form`, if any: its
// value, without the quotes of a quoted one.
std::optional<std::string_view> find_by_form(const char *reply, const char *key,
                                             const ValueForm &form);

struct TextQuery {
  consteval TextQuery(const char *command_, int reply_size_, const char *key_, TextField field_,
                      PortNotice notice_ = PortNotice::standard, const char *fallback_ = nullptr,
                      Fallback when_ = Fallback::never, Read read_ = read_reply())
      : command(command_),
        reply_size(checked_reply_size(reply_size_)),
        key(key_),
        field(field_),
        notice(notice_),
        fallback(checked_fallback(fallback_, when_)),
        when(when_),
        read(read_) {}
  consteval TextQuery(const char *command_, int reply_size_, const char *key_, ValueForm form_,
                      PortNotice notice_ = PortNotice::standard, const char *fallback_ = nullptr,
                      Fallback when_ = Fallback::never, Read read_ = read_reply())
      : TextQuery(command_, reply_size_, key_, TextField{}, notice_, fallback_, when_, read_) {
    form = form_;
  }

  const char *command;
  int reply_size;
  const char *key;
  TextField field;  // unless the value is found by its form
  PortNotice notice;
  const char *fallback;  // the default text, or null
  Fallback when;
  Read read;
  ValueForm form{};
};

// Runs the row's transaction and scans its text into `out`: 0, or -1 with
// the fallback applied as the row says.
int query(const TextQuery &row, char *out);

// The same over a reply already read (`completed`: the exchange's).
int scan_text(const Exchange &exchange, const char *reply, const char *key, const TextField &field,
              char *out, const char *fallback = nullptr, Fallback when = Fallback::never);

// Where a number stands in a reply: on the first line that begins with
// `key` and carries it, after the key and `skipped` fields, each of them a
// number (or, with `skipped_are_texts`, any text that is not empty).
//   "+CREG: 0,1"                   {"+CREG:", 1}           ->  1
//   "+QCFG: \"servicedomain\",2"   {"+QCFG:", 1, true}     ->  2
struct NumberField {
  const char *key;
  int skipped = 0;
  bool skipped_are_texts = false;
};

// The number that `field` names in `reply`, checked against the range of
// int: true with it in *value, false with *value untouched. The query's own
// line is the last that carries it before the final result code: an
// unsolicited report that begins with the same key comes before the answer
// (or after the final result code), never between the two.
bool read_number(const char *reply, const NumberField &field, int *value);

// A number taken from the reply; see NumberField. The output is written
// only when the reply completed and carried it; otherwise it gets `missing`
// as `when` says, and the result is -1.
struct NumberQuery {
  consteval NumberQuery(const char *command_, int reply_size_, NumberField field_,
                        PortNotice notice_ = PortNotice::standard, int missing_ = -1,
                        Fallback when_ = Fallback::never, Read read_ = read_reply())
      : command(command_),
        reply_size(checked_reply_size(reply_size_)),
        field(field_),
        notice(notice_),
        missing(missing_),
        when(when_),
        read(read_) {}

  const char *command;
  int reply_size;
  NumberField field;
  PortNotice notice;
  int missing;
  Fallback when;
  Read read;
};

int query(const NumberQuery &row, int *out);

// The number that a setting or NV item reply carries at `field`:
//   "+QNVFR: 01"                     with {"+QNVFR:"}           ->  1
//   "+QCFG: \"servicedomain\",2"     with {"+QCFG:", 1, true}   ->  2
// 0 with the number in *value; -1 with *value untouched when the reply has
// no key; -1 with *value = -1 when the key is there without its number.
int parse_setting_value(const char *reply, const NumberField &field, int *value);

// Whether caller text may stand between the double quotes of a command
// field: at most `longest` bytes, and no double quote or control character
// (a byte below 0x20, or DEL), any of which could close the field, end the
// command or start another.
bool fits_quotes(const char *text, std::size_t longest);

// Whether `text` is decimal digits only, at least one: no sign, no blank.
bool all_digits(std::string_view text);

// The unsigned number that `text` is: decimal digits only (see
// all_digits) and no more than fits 64 bits, whole on every target, 32-bit
// ones included. True with its value; false, *value untouched, otherwise.
bool decimal_value(std::string_view text, std::uint64_t *value);

}  // namespace quorvel::ops
