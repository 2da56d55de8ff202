// The retry forms, with counted attempts and pauses.
#include "face/retry.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using quorvel::retry::Form;

// An operation whose results are scripted; the last one repeats. A script
// of "empty" stands for an empty slot, which leaves the result unchanged.
constexpr int kEmptySlot = 1000;

// One row: form and count go to the retry loop, results scripts what the attempts return, and the
// last three fields are the expected counts and final value. results needs at least one entry,
// since the script repeats its last one.
struct Case {
  std::string name;
  Form form;
  int count;
  std::vector<int> results;
  int attempts;
  int pauses;
  int result;
};
void PrintTo(const Case &c, std::ostream *out) {
  *out << c.name;
}

struct Counted {
  int attempts = 0;
  int pauses = 0;
  int result = 0;
};

// Drives the real retry loop with lambdas in place of the operation and the sleep, so a row with
// 127 pauses costs no waiting.
Counted run(const Case &c) {
  Counted counted;
  const auto attempt = [&](int current) {
    // The index is the number of attempts already made, capped at the last entry: {-1, 0} gives
    // -1, then 0 for every later attempt. It must be read before the increment below.
    const int scripted = c.results[std::min<std::size_t>(counted.attempts, c.results.size() - 1)];
    ++counted.attempts;
    // An empty slot hands back the value the loop passed in, so StandardEmptySlot still ends with
    // -1 after four attempts.
    return scripted == kEmptySlot ? current : scripted;
  };
  const auto pause = [&] { ++counted.pauses; };
  counted.result = quorvel::retry::run(c.form, c.count, attempt, pause);
  return counted;
}

class RetryForms : public ::testing::TestWithParam<Case> {};

TEST_P(RetryForms, AttemptsPausesAndResult) {
  const Case &c = GetParam();
  const Counted counted = run(c);
  EXPECT_EQ(counted.attempts, c.attempts);
  EXPECT_EQ(counted.pauses, c.pauses);
  EXPECT_EQ(counted.result, c.result);
}

constexpr int kRefused = QUORVEL_CODE_REFUSED;
// Distinct from the constant above: this one is the retry loop's own marker, and it too must reach
// the caller as -1.
constexpr int kInputRefused = quorvel::retry::kRefused;

// When every attempt fails, standard makes count + 1 attempts and pauses only between them (127
// gives 128 and 127), until_zero also pauses after the last (128 and 128), and pause_first makes
// count attempts, each after a pause (3 and 3). Negative counts act as 0. A positive result ends
// standard without a pause but until_zero after one.
INSTANTIATE_TEST_SUITE_P(
    Frame, RetryForms,
    ::testing::Values(
        // name, form, count, results, attempts, pauses, result
        Case{"StandardCountZero", Form::standard, 0, {-1}, 1, 0, -1},
        Case{"StandardNegativeCount", Form::standard, -5, {-1}, 1, 0, -1},
        Case{"StandardCount127", Form::standard, 127, {-1}, 128, 127, -1},
        Case{"StandardFailsTwiceThenSucceeds", Form::standard, 3, {-1, -1, 0}, 3, 2, 0},
        Case{"StandardPositiveEndsAtOnce", Form::standard, 3, {5}, 1, 0, 5},
        Case{"StandardKeepsLastNegativeValue", Form::standard, 2, {-1, -2}, 3, 2, -2},
        Case{"StandardEmptySlot", Form::standard, 3, {kEmptySlot}, 4, 3, -1},
        Case{"PauseFirstCountZero", Form::pause_first, 0, {0}, 0, 0, -1},
        Case{"PauseFirstNegativeCount", Form::pause_first, -1, {0}, 0, 0, -1},
        Case{"PauseFirstAlwaysFails", Form::pause_first, 3, {-1}, 3, 3, -1},
        Case{"PauseFirstSecondSucceeds", Form::pause_first, 3, {-1, 0}, 2, 2, 0},
        Case{"UntilZeroCountZero", Form::until_zero, 0, {-1}, 1, 1, -1},
        Case{"UntilZeroNegativeCount", Form::until_zero, -7, {-1}, 1, 1, -1},
        Case{"UntilZeroCount127", Form::until_zero, 127, {-1}, 128, 128, -1},
        Case{"UntilZeroFailsTwiceThenSucceeds", Form::until_zero, 3, {-1, -1, 0}, 3, 2, 0},
        Case{"UntilZeroPositiveAfterOnePause", Form::until_zero, 3, {4}, 1, 1, 4},
        Case{"UntilZeroFirstZero", Form::until_zero, 3, {0}, 1, 0, 0},
        Case{"CodeRefusedIsNotRepeated", Form::code_entry, 3, {kRefused}, 1, 0, -1},
        Case{"CodeUnansweredIsRepeated", Form::code_entry, 2, {-1}, 3, 2, -1},
        Case{"CodeRefusedAfterSilence", Form::code_entry, 5, {-1, -1, kRefused}, 3, 2, -1},
        Case{"CodeAcceptedAfterSilence", Form::code_entry, 3, {-1, 0}, 2, 1, 0},
        // Input refused before the lock ends every form at once, with -1.
        Case{"StandardInputRefused", Form::standard, 3, {kInputRefused}, 1, 0, -1},
        Case{"StandardInputRefusedLater", Form::standard, 3, {-1, kInputRefused}, 2, 1, -1},
        Case{"PauseFirstInputRefused", Form::pause_first, 3, {kInputRefused}, 1, 1, -1},
        Case{"UntilZeroInputRefused", Form::until_zero, 3, {kInputRefused}, 1, 0, -1},
        Case{"CodeInputRefused", Form::code_entry, 3, {kInputRefused}, 1, 0, -1}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
