// Every operation of the list against a module that answers wrongly: an
// error result, garbage, an empty or missing field, its lines cut after each
// of their fields, unsolicited lines around and inside the reply, a hang-up,
// a reboot, and (for a few) silence. Each
// output starts as a sentinel; an operation that reports success must have
// written what this reply carried, never something it did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

constexpr unsigned char kSentinel = 0xA5;
constexpr std::size_t kOutputSize = 8192;

// The outputs of one call: every pointer an operation writes through is a
// buffer of sentinel bytes.
class Outputs {
 public:
  template <typename T>
  T sample() {
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
      return nullptr;  // no blind search callback
    } else if constexpr (std::is_pointer_v<T> && std::is_const_v<std::remove_pointer_t<T>>) {
      return "1234";  // a PIN, an index, a carrier, a number: refused where it does not fit
    } else if constexpr (std::is_pointer_v<T>) {
      buffers_.emplace_back(kOutputSize, kSentinel);
      return reinterpret_cast<T>(buffers_.back().data());
    } else if constexpr (std::is_same_v<T, signed char>) {
      return 0;  // count: one try
    } else if constexpr (std::is_arithmetic_v<T>) {
      return 1;
    } else {
      return T{};
    }
  }
  bool any() const { return !buffers_.empty(); }
  // The bytes each output holds now.
  std::vector<std::string> contents() const { return buffers_; }
  // What the outputs hold, short: each as text up to its NUL and as the int
  // its first bytes make.
  std::string shown() const {
    std::string text;
    for (const std::string &b : buffers_) {
      int as_int = 0;
      std::memcpy(&as_int, b.data(), sizeof as_int);
      const std::size_t end = std::min(b.find('\0'), std::size_t{40});
      text += " [\"" + b.substr(0, end) + "\" " + std::to_string(as_int) + "]";
    }
    return text;
  }
  bool all_written() const {
    for (const std::string &b : buffers_)
      if (b.find_first_not_of(static_cast<char>(kSentinel)) == std::string::npos) return false;
    return true;
  }

 private:
  std::vector<std::string> buffers_;
};

struct Call {
  int result;
  Outputs outputs;
};

struct Operation {
  const char *name;
  std::function<Call()> call;
};

#define QUORVEL_SAMPLE(type) out.template sample<type>()
#define QUORVEL_OPERATION(slot, member, form, required, family, params, args, export_params, \
                          samples)                                                           \
  Operation{#member, [] {                                                                    \
              Call c{0, {}};                                                                 \
              Outputs &out = c.outputs;                                                      \
              c.result = quorvel_##member##_wRetry samples;                                  \
              return c;                                                                      \
            }},
const Operation kOperations[] = {
#include "ops/operations.def"
};
#undef QUORVEL_SAMPLE

// The command's own prefix, as its information line starts: "AT+CSQ" gives
// "+CSQ: ".
std::string prefix_of(const std::string &command) {
  std::string name = command.size() > 2 ? command.substr(2) : "";
  const auto end = name.find_first_of("=?");
  if (end != std::string::npos) name.resize(end);
  return name + ": ";
}

enum class Fault {
  error,
  cme_error,
  cms_error,
  garbage,
  empty_field,
  cut_field,
  urc_before,
  urc_inside,
  urc_after,
  hang_up,
  reboot,
  silence,
};

const char *name_of(Fault f) {
  switch (f) {
    case Fault::error:
      return "Error";
    case Fault::cme_error:
      return "CmeError";
    case Fault::cms_error:
      return "CmsError";
    case Fault::garbage:
      return "Garbage";
    case Fault::empty_field:
      return "EmptyField";
    case Fault::cut_field:
      return "CutAfterPrefix";
    case Fault::urc_before:
      return "UrcBefore";
    case Fault::urc_inside:
      return "UrcInside";
    case Fault::urc_after:
      return "UrcAfter";
    case Fault::hang_up:
      return "HangUp";
    case Fault::reboot:
      return "Reboot";
    case Fault::silence:
      return "Silence";
  }
  return "?";
}

// Faults after which the reply still carries the module's own answer.
bool keeps_answer(Fault f) {
  return f == Fault::urc_before || f == Fault::urc_inside || f == Fault::urc_after;
}

// Where an operation rightly succeeds on a reply without the fields it
// reads: the faults and why. Everything else that reports success with an
// output must have failed.
struct Allowed {
  const char *operation;
  std::set<Fault> faults;
  const char *why;
};
const Allowed kSucceedsWithoutFields[] = {
    {"getStatusAT",
     {Fault::error, Fault::cme_error, Fault::cms_error, Fault::garbage, Fault::empty_field,
      Fault::cut_field},
     "any final result code shows the module answers: status 1"},
    {"getAccessTecnology",
     {Fault::empty_field, Fault::cut_field},
     "a technology outside the list is the definite \"------\", not a failure"},
    {"getPINStatus", {Fault::empty_field}, "the code is the reply's text as it came"},
    {"getSIMlockstatus", {Fault::empty_field}, "the status is the reply's text as it came"},
    {"getSerialNumber", {Fault::empty_field}, "the number is the reply's line as it came"},
    {"delSMS",
     {Fault::garbage, Fault::empty_field, Fault::cut_field},
     "the OK confirms the deletion: deleted 1"},
    {"listMbn",
     {Fault::garbage, Fault::empty_field, Fault::cut_field},
     "the flags are only ever set to 1: a list without the profile leaves them"},
    {"startSearchERBs",
     {Fault::empty_field, Fault::cut_field},
     "a scan whose OK came without stations is an empty record"},
    {"USSDHandler",
     {Fault::empty_field, Fault::cut_field},
     "the answer is the reply's text as it came"},
    {"getSMS",
     {Fault::garbage, Fault::empty_field, Fault::cut_field},
     "the listing is the reply's text as it came"},
};

const Allowed *allowed(const std::string &operation, Fault f) {
  for (const Allowed &a : kSucceedsWithoutFields)
    if (operation == a.operation && a.faults.count(f)) return &a;
  return nullptr;
}

// Operations whose output is the reply's text as it came, unsolicited
// lines included, or whose first call changes what the second reports (a
// listing marks its unread messages read).
const std::set<std::string> kKeepsTheWholeReply = {"getSMS", "USSDHandler"};

// Each case against a module with its echo on, and with its echo off.
using Case = std::tuple<std::size_t, Fault, bool>;

class FaultTable : public ModemTest, public ::testing::WithParamInterface<Case> {
 protected:
  void inject(Fault f) {
    switch (f) {
      case Fault::error:
        sim().on_prefix("AT", Reply().error());
        break;
      case Fault::cme_error:
        sim().on_prefix("AT", Reply().cme_error(100));
        break;
      case Fault::cms_error:
        sim().on_prefix("AT", Reply().cms_error(500));
        break;
      case Fault::garbage:
        sim().on_prefix("AT", Reply().line("\x01#@!%~ 9x9,,\"").ok());
        break;
      case Fault::empty_field:
        sim().on_prefix("AT", [](const std::string &command, modemsim::Model &) {
          return Reply().line(prefix_of(command) + ",,,").ok();
        });
        break;
      case Fault::cut_field:
        sim().on_prefix("AT", [](const std::string &command, modemsim::Model &) {
          return Reply().line(prefix_of(command)).ok();
        });
        break;
      case Fault::urc_before:
        quirks("urc-before-echo=+CREG: 1");
        break;
      case Fault::urc_inside:
        quirks("urc-between-lines=+CREG: 1");
        break;
      case Fault::urc_after:
        quirks("urc-before-ok=+CREG: 1");
        break;
      case Fault::hang_up:
        sim().on_prefix("AT", Reply().hang_up());
        break;
      case Fault::reboot:
        sim().on_prefix("AT", Reply().reboot(std::chrono::milliseconds(300)));
        break;
      case Fault::silence:
        sim().on_prefix("AT", Reply::silence());
        break;
    }
  }
  void quirks(const std::string &quirk) {
    modemsim::Quirks q;
    const auto eq = quirk.find('=');
    ASSERT_EQ(modemsim::add_quirk(q, quirk.substr(0, eq), quirk.substr(eq + 1)), "");
    sim().set_quirks(q);
  }
};

TEST_P(FaultTable, NoSuccessWithAValueTheReplyDidNotCarry) {
  const auto [index, fault, echo] = GetParam();
  const Operation &op = kOperations[index];
  sim().set_echo(echo);
  // The answer of the module as it should be, for the faults that keep it.
  Call clean{-1, {}};
  if (keeps_answer(fault)) clean = op.call();
  inject(fault);
  const Call faulted = op.call();
  if (faulted.result < 0 || !faulted.outputs.any()) return;  // failed, or nothing to report
  if (keeps_answer(fault)) {
    if (kKeepsTheWholeReply.count(op.name)) return;
    ASSERT_GE(clean.result, 0) << op.name << " succeeded only with the unsolicited line";
    EXPECT_TRUE(faulted.outputs.contents() == clean.outputs.contents())
        << op.name << " reported" << faulted.outputs.shown() << " with an unsolicited line, "
        << clean.outputs.shown() << " without";
    return;
  }
  EXPECT_NE(allowed(op.name, fault), nullptr)
      << op.name << " returned " << faulted.result << " and" << faulted.outputs.shown()
      << " on a reply without its fields";
}

// A reply whose information lines end early, after each of their fields in
// turn (as from a firmware that leaves trailing fields out): the operation
// fails, or reports just what the whole reply gives.
class FieldCuts : public ModemTest,
                  public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

// Where a short line rightly gives success with less than the whole line
// gives, and why.
const std::pair<const char *, const char *> kShortLinesAllowed[] = {
    {"getInfoTdd", "the record of a short report holds 0 in the words it did not carry"},
    {"getIms", "a reply without the state leaves ims_state as it was"},
};

bool short_line_allowed(const std::string &operation) {
  return std::any_of(std::begin(kShortLinesAllowed), std::end(kShortLinesAllowed),
                     [&](const auto &allowed) { return operation == allowed.first; });
}

TEST_P(FieldCuts, NoSuccessWithAFieldTheReplyLeftOut) {
  const auto [index, echo] = GetParam();
  const Operation &op = kOperations[index];
  sim().set_echo(echo);
  const Call whole = op.call();
  for (std::size_t keep = 1;; ++keep) {
    SCOPED_TRACE("lines cut after field " + std::to_string(keep));
    modemsim::Quirks cut_quirk;
    cut_quirk.fields_cut = keep;
    sim().set_quirks(cut_quirk);
    sim().set_echo(echo);
    sim().clear_records();
    const Call cut = op.call();
    if (sim().lines_cut() == 0) break;  // no line has more fields
    if (cut.result < 0 || !cut.outputs.any() || short_line_allowed(op.name)) continue;
    ASSERT_GE(whole.result, 0) << op.name << " succeeded only on the cut reply";
    EXPECT_TRUE(cut.outputs.contents() == whole.outputs.contents())
        << op.name << " reported" << cut.outputs.shown() << " from the cut reply, "
        << whole.outputs.shown() << " from the whole one";
  }
}

constexpr std::array kEveryFault = {Fault::error,      Fault::cme_error,   Fault::cms_error,
                                    Fault::garbage,    Fault::empty_field, Fault::cut_field,
                                    Fault::urc_before, Fault::urc_inside,  Fault::urc_after,
                                    Fault::hang_up,    Fault::reboot};

std::vector<std::size_t> every_operation() {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < std::size(kOperations); ++i)
    if (std::strcmp(kOperations[i].name, "sendCommand") != 0) all.push_back(i);
  return all;
}

// A module that says nothing costs each operation its whole wait: a query
// of a number, one of a text, a setting and the liveness probe stand for
// the rest.
std::vector<std::size_t> silent_operations() {
  std::vector<std::size_t> some;
  for (std::size_t i = 0; i < std::size(kOperations); ++i)
    for (const char *name : {"getSignalLevel3G", "getIMEI", "setCharCode", "getStatusAT"})
      if (std::strcmp(kOperations[i].name, name) == 0) some.push_back(i);
  return some;
}

std::string echo_name(bool echo) {
  return echo ? "" : "_EchoOff";
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  return std::string(kOperations[std::get<0>(info.param)].name) + "_" +
         name_of(std::get<1>(info.param)) + echo_name(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Every, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(every_operation()),
                                            ::testing::ValuesIn(kEveryFault), ::testing::Bool()),
                         case_name);

// The blind search's station lines, cut after each field, are cases of the
// scan parser's own table, where they do not cost the scan's pauses; the
// operations that keep the whole reply have no fields to lose.
std::vector<std::size_t> operations_with_fields() {
  std::vector<std::size_t> some;
  for (const std::size_t i : every_operation()) {
    const std::string name = kOperations[i].name;
    if (name != "startSearchERBs" && !kKeepsTheWholeReply.count(name)) some.push_back(i);
  }
  return some;
}

INSTANTIATE_TEST_SUITE_P(Every, FieldCuts,
                         ::testing::Combine(::testing::ValuesIn(operations_with_fields()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>> &info) {
                           return std::string(kOperations[std::get<0>(info.param)].name) +
                                  echo_name(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Silent, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(silent_operations()),
                                            ::testing::Values(Fault::silence), ::testing::Bool()),
                         case_name);

}  // namespace
}  // namespace quorvel::testing
