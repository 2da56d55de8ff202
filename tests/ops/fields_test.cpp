// The checked field reader on real-looking reply lines: numbers at and past
// the edges of their types, signs, empty and unended fields, quoted texts
// against the size of their destination, lists.
#include "ops/fields.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::ops {
namespace {

// The first field of `line` as an int, or nothing when it is malformed.
std::optional<int> first_int(const std::string &line, bool closed = true) {
  Fields fields(line, closed);
  int value = 7;
  if (!fields.number(value)) {
    EXPECT_EQ(value, 7) << line;  // a failed read leaves its output alone
    EXPECT_EQ(fields.rest(), line) << line;
    return std::nullopt;
  }
  return value;
}

TEST(FieldReader, Numbers) {
  const struct {
    std::string line;
    std::optional<int> value;
  } cases[] = {
      {"20,99", 20},
      {"0", 0},
      {" 31,7", 31},  // a blank before the number, as after "+CSQ:"
      {"-95,-10", -95},
      {"+5", 5},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", std::nullopt},  // INT_MAX + 1
      {"-2147483649", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},  // 30 digits
      {"99999999999999999999", std::nullopt},            // beyond 64 bits
      {"", std::nullopt},
      {",5", std::nullopt},  // an empty field
      {"-", std::nullopt},
      {"--5", std::nullopt},
      {"12abc,3", std::nullopt},  // trailing garbage
      {"12 ,3", std::nullopt},
      {"0x1F", std::nullopt},
      {"\"5\"", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(first_int(c.line), c.value) << c.line;
  }
}

// A number at the end of a line that the reply did not close may be cut:
// "+QTEMP: 36,35,3" then a reboot.
TEST(FieldReader, NumberAtTheEndOfACutLineIsMalformed) {
  EXPECT_EQ(first_int("3", false), std::nullopt);
  Fields fields("36,35,3", false);
  int a = 0, b = 0, c = 7;
  EXPECT_TRUE(fields.number(a) && fields.number(b));
  EXPECT_FALSE(fields.number(c));
  EXPECT_EQ(c, 7);
  EXPECT_EQ(Fields::at("+QTEMP: 36,35,37\n\nOK").rest(), "+QTEMP: 36,35,37");
  EXPECT_FALSE(Fields::after("+QTEMP: 36,35,3", "+QTEMP:").skip(3));
  EXPECT_TRUE(Fields::after("+QTEMP: 36,35,3\n", "+QTEMP:").skip(3));
}

TEST(FieldReader, RangesOfTheOutput) {
  Fields fields("-1,300,99,100,32,4294967295,4294967296,18446744073709551615");
  unsigned u = 7;
  EXPECT_FALSE(fields.number(u));  // no sign for an unsigned output
  EXPECT_TRUE(fields.skip());
  std::uint8_t byte = 7;
  EXPECT_FALSE(fields.number(byte));
  EXPECT_TRUE(fields.skip());
  int index = 0;
  EXPECT_TRUE(fields.number(index, 0, 99));
  EXPECT_EQ(index, 99);
  EXPECT_FALSE(fields.number(index, 0, 99));
  EXPECT_TRUE(fields.skip());
  EXPECT_TRUE(fields.number(index, 0, 99));
  EXPECT_TRUE(fields.number(u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(fields.number(u));
  EXPECT_TRUE(fields.skip());
  std::uint64_t big = 0;
  EXPECT_TRUE(fields.number(big));
  EXPECT_EQ(big, UINT64_MAX);
  EXPECT_TRUE(fields.at_end());
}

TEST(FieldReader, Hexadecimal) {
  Fields fields("1A2B3C4,ffff,FFFFFFFF1,G1,");
  std::uint32_t id = 0;
  EXPECT_TRUE(fields.hex(id));
  EXPECT_EQ(id, 0x1A2B3C4u);
  EXPECT_TRUE(fields.hex(id));
  EXPECT_EQ(id, 0xFFFFu);
  EXPECT_FALSE(fields.hex(id));  // beyond 32 bits
  EXPECT_TRUE(fields.skip());
  EXPECT_FALSE(fields.hex(id));
  EXPECT_TRUE(fields.skip());
  EXPECT_FALSE(fields.hex(id));  // empty
}

TEST(FieldReader, QuotedTexts) {
  const struct {
    std::string line;
    std::size_t size;  // of the destination
    std::optional<std::string> text;
  } cases[] = {
      {"\"servingcell\",\"LTE\"", 16, "servingcell"},
      {"\"Claro, BR\",7", 16, "Claro, BR"},  // a comma inside the quotes
      {"\"\"", 16, ""},
      {" \"LTE\"", 16, "LTE"},
      {"\"0123456789ABCDE\"", 16, "0123456789ABCDE"},  // fills the buffer exactly
      {"\"0123456789ABCDEF\"", 16, std::nullopt},      // one byte longer
      {"\"LTE", 16, std::nullopt},                     // unclosed
      {"LTE", 16, std::nullopt},
      {"\"LTE\"x", 16, std::nullopt},
      {"", 16, std::nullopt},
  };
  for (const auto &c : cases) {
    Fields fields(c.line);
    char out[32] = "untouched";
    const bool read = fields.quoted(out, c.size);
    ASSERT_EQ(read, c.text.has_value()) << c.line;
    EXPECT_EQ(out, c.text.value_or("untouched")) << c.line;
  }
}

TEST(FieldReader, TokensAndSkippedFields) {
  Fields fields("\"servingcell\",\"NOCONN\",FDD,,last");
  EXPECT_TRUE(fields.skip());
  char state[16] = {};
  EXPECT_TRUE(fields.token(state, sizeof state));
  EXPECT_STREQ(state, "\"NOCONN\"");  // a token keeps its quotes
  char small[3] = "xy";
  EXPECT_FALSE(fields.token(small, sizeof small));  // "FDD" does not fit
  EXPECT_STREQ(small, "xy");
  EXPECT_TRUE(fields.skip());
  EXPECT_FALSE(fields.skip());  // an empty field
  EXPECT_FALSE(fields.token(state, sizeof state));
  EXPECT_EQ(fields.rest(), ",last");

  Fields cut("a,bc", false);
  std::string_view token;
  EXPECT_TRUE(cut.token(token));
  EXPECT_FALSE(cut.token(token));  // "bc" may go on
}

TEST(FieldReader, Lists) {
  Fields fields("(1,\"24 Horas\"),(2,3),x");
  int number = 0;
  char name[16] = {};
  EXPECT_TRUE(fields.open_list());
  EXPECT_TRUE(fields.number(number));
  EXPECT_TRUE(fields.quoted(name, sizeof name));
  EXPECT_TRUE(fields.close_list());
  EXPECT_EQ(number, 1);
  EXPECT_STREQ(name, "24 Horas");
  EXPECT_TRUE(fields.open_list());
  EXPECT_TRUE(fields.number(number));
  EXPECT_FALSE(fields.close_list());  // one field still in the list
  EXPECT_TRUE(fields.number(number));
  EXPECT_TRUE(fields.close_list());
  EXPECT_FALSE(fields.close_list());
  EXPECT_FALSE(fields.open_list());
  EXPECT_EQ(fields.rest(), "x");

  Fields unclosed("(1,2");
  EXPECT_TRUE(unclosed.open_list());
  EXPECT_TRUE(unclosed.number(number) && unclosed.number(number));
  EXPECT_FALSE(unclosed.close_list());
}

}  // namespace
}  // namespace quorvel::ops
