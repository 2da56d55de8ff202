// The exported clock, deadline wait and tokenizer.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvel.h"

namespace {

using Clock = std::chrono::steady_clock;

// One row of the table below: text is split on commas by repeated strtok_new calls, and fields
// lists what must come out before the null, so {""} means one empty field, not none.
struct TokenCase {
  std::string name;
  std::string text;
  std::vector<std::string> fields;  // then null
};
void PrintTo(const TokenCase &c, std::ostream *out) {
  *out << c.name;
}

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, FieldsThenNull) {
  const TokenCase &c = GetParam();
  // strtok_new takes a mutable char pointer, so the const parameter is copied. The copy must
  // outlive the loop, because the later null calls carry on in it, and the iterator range leaves
  // out the terminator.
  std::vector<char> text(c.text.begin(), c.text.end());
  text.push_back('\0');

  std::vector<std::string> fields;
  for (char *field = strtok_new(text.data(), ","); field != nullptr;
       field = strtok_new(nullptr, ",")) {
    fields.emplace_back(field);
    // Stops a sequence that never ends; one surplus field is let through so that the comparison
    // below can show it.
    ASSERT_LE(fields.size(), c.fields.size() + 1);
  }
  EXPECT_EQ(fields, c.fields);
  EXPECT_EQ(strtok_new(nullptr, ","), nullptr);  // the sequence stays ended
}

INSTANTIATE_TEST_SUITE_P(
    Frame, Tokenizer,
    ::testing::Values(TokenCase{"Plain", "a,b,c", {"a", "b", "c"}},
                      TokenCase{"LeadingDelimiterOpensField", ",a", {"a"}},
                      TokenCase{"DoubleDelimiterIsSteppedOver", "a,,b", {"a", "b"}},
                      TokenCase{"TripleDelimiterClosesEmptyField", "a,,,b", {"a", "", "b"}},
                      TokenCase{"EmptyText", "", {""}},
                      TokenCase{"TrailingDelimiter", "a,", {"a", ""}}),
    [](const ::testing::TestParamInfo<TokenCase> &info) { return info.param.name; });

TEST(Tokenizer, QuotedFieldsComeOutWithoutQuotes) {
  char report[] = "\"4G\",\"ZAV\"";
  EXPECT_STREQ(strtok_new(report, "\""), "4G");
  EXPECT_STREQ(strtok_new(nullptr, "\""), ",");
  EXPECT_STREQ(strtok_new(nullptr, "\""), "ZAV");
  // The closing quote leaves one last empty field, as the comma does in "a,".
  EXPECT_STREQ(strtok_new(nullptr, "\""), "");
  EXPECT_EQ(strtok_new(nullptr, "\""), nullptr);
}

TEST(Tokenizer, NullTextWithoutSequenceIsNull) {
  char done[] = "x";
  strtok_new(done, ",");  // a one-field sequence ends at once
  EXPECT_EQ(strtok_new(nullptr, ","), nullptr);
}

TEST(Clock, TimeUsecIsTheWallClock) {
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // Microseconds since the epoch stay below 2^53, so the casts to double lose nothing; the
  // tolerance is one second.
  EXPECT_NEAR(static_cast<double>(time_usec()), static_cast<double>(wall), 1e6);
}

TEST(Clock, PassedDeadlinesReturnAtOnce) {
  for (const uint64_t deadline : {uint64_t{0}, static_cast<uint64_t>(time_usec() - 1000000)}) {
    const auto start = Clock::now();
    EXPECT_EQ(usleep_until(deadline), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));  // not a sleep
  }
}

TEST(Clock, WaitsUntilTheDeadline) {
  // 100 ms ahead, on the same clock that measures the wake-up: waking early fails, and so does
  // waking 50 ms late or more.
  const int64_t deadline = time_usec() + 100000;
  EXPECT_EQ(usleep_until(static_cast<uint64_t>(deadline)), 0);
  const int64_t woke = time_usec();
  EXPECT_GE(woke, deadline);
  EXPECT_LT(woke - deadline, 50000);
}

}  // namespace
