// Profiles, IMS, the packet data contexts, NV items and the service domain:
// the parsers with real-looking replies, the upload's pieces, and the
// exports against the simulator.
#include "ops/ims.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ops/common.hpp"
#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

// A reply with the command's echo in front, as the module sends it with echo on, then two listed
// profiles that differ in name and in their numbers: 0,0,0 for the generic one and 1,1,1 for the
// ZAV one. One text therefore serves both a selected and a merely present result, depending on the
// carrier asked for.
constexpr char kList[] =
    "AT+QMBNCFG=\"list\"\n\n\n\n"
    "+QMBNCFG: \"List\",0,0,0,\"ROW_Generic_3GPP\",0x0A01080A,20240115\n"
    "+QMBNCFG: \"List\",1,1,1,\"ZAV_Brasil_VoLTE\",0x0A01080A,20240115\n\n\n\nOK\n\n";

// ------------------------------------------------------------ profiles --

struct ListCase {
  // Becomes the last part of the generated test's name, so it must be unique within its list and
  // hold only characters that GoogleTest accepts in names.
  std::string name;
  std::string reply;
  // Free text as a caller would pass it; the test turns it into a profile name with profile_for
  // before parsing.
  std::string carrier;
  int selected;  // 0 stays 0: the parser only ever sets 1
  int present;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of ListCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const ListCase &c, std::ostream *out) {
  *out << c.name;
}

class ProfileList : public ::testing::TestWithParam<ListCase> {};

// Runs the same two steps for each case: the carrier picks a quoted profile name, then the reply
// is searched for that name. Since the quotes are part of what is searched for, an unquoted name
// in the reply counts as not present, and so does one cut off before its closing quote. The
// numbers in front decide the selection: 1,1,1 and 3,1,1 give selected, 0,0,0 and 1,0,1 do not.
TEST_P(ProfileList, MarksTheCarriersProfile) {
  const ListCase &c = GetParam();
  // Both have to start at 0, because the parser writes nothing when it finds no match.
  int selected = 0, present = 0;
  ops::parse_profile_list(c.reply.c_str(), ops::profile_for(c.carrier.c_str()), &selected,
                          &present);
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(present, c.present);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, ProfileList,
    ::testing::Values(
        ListCase{"CarrierSelected", kList, "ZAV Telecom", 1, 1},
        ListCase{"MixedCaseInsideAName", kList, "Operadora zAv Movel", 1, 1},
        ListCase{"GenericListedNotSelected", kList, "Outra Rede", 0, 1},
        ListCase{"OtherLeadingNumbers",
                 "\n\n+QMBNCFG: \"List\",1,0,1,\"ZAV_Brasil_VoLTE\",0x0A01080A,20240115\n\nOK\n\n",
                 "ZAV", 0, 1},
        ListCase{"ListedInLowerCase",
                 "\n\n+QMBNCFG: \"List\",3,1,1,\"zav_brasil_volte\",0x0A01080A,20240115\n\nOK\n\n",
                 "ZAV", 1, 1},
        ListCase{"NameWithoutItsQuotes", "\n\n+QMBNCFG: \"List\",3,1,1,ZAV_Brasil_VoLTE\n\nOK\n\n",
                 "ZAV", 0, 0},
        ListCase{"CutShortInTheName", "\n\n+QMBNCFG: \"List\",1,1,1,\"ZAV_Brasil_Vo", "ZAV", 0, 0},
        ListCase{"EmptyList", "AT+QMBNCFG=\"list\"\n\n\n\nOK\n\n", "ZAV", 0, 0},
        ListCase{"Error", "AT+QMBNCFG=\"list\"\n\n\n\n+CME ERROR: 3\n\n", "", 0, 0}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return info.param.name; });

// The carrier is matched by looking for the three letters anywhere in the text, without regard to
// case: "xzavx" matches, while "ZA V" does not because the letters must be adjacent. Everything
// else, the empty string included, falls back to the generic profile. The result carries its own
// double quotes, ready for a command or for a search in the list.
TEST(Profiles, CarrierChoosesTheProfileInAnyCase) {
  for (const char *carrier : {"ZAV", "zav", "Rede ZaV Brasil", "xzavx"})
    EXPECT_STREQ(ops::profile_for(carrier), "\"ZAV_Brasil_VoLTE\"") << carrier;
  // Near misses, an unrelated carrier and the empty string, which all take the fallback.
  for (const char *carrier : {"", "ZA V", "Z4V", "Vivo"})
    EXPECT_STREQ(ops::profile_for(carrier), "\"ROW_Generic_3GPP\"") << carrier;
}

// --------------------------------------------------------- IMS and PDP --

struct SettingCase {
  std::string name;
  std::string reply;
  // 0 when at least the first number was read, -1 otherwise; a missing second number is no
  // failure.
  int result;
  int config;  // 7 and 8: untouched
  int state;
};
void PrintTo(const SettingCase &c, std::ostream *out) {
  *out << c.name;
}

class ImsSetting : public ::testing::TestWithParam<SettingCase> {};

// With "1,0" both outputs are written; with a lone "2" the result is still 0, config becomes 2 and
// state keeps its 8. On -1 neither output is touched, so a caller may keep earlier values across a
// failed read.
TEST_P(ImsSetting, TakesTheNumbersAfterTheName) {
  const SettingCase &c = GetParam();
  // Two different start values that do not occur in the replies, so an output left alone can be
  // told from one written, and the two outputs cannot be mixed up unnoticed.
  int config = 7, state = 8;
  EXPECT_EQ(ops::parse_ims_setting(c.reply.c_str(), &config, &state), c.result);
  EXPECT_EQ(config, c.config);
  EXPECT_EQ(state, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, ImsSetting,
    ::testing::Values(
        SettingCase{"Both", "AT+QCFG=\"ims\"\n\n\n\n+QCFG: \"ims\",1,0\n\n\n\nOK\n\n", 0, 1, 0},
        SettingCase{"OneNumber", "AT+QCFG=\"ims\"\n\n\n\n+QCFG: \"ims\",2\n\n\n\nOK\n\n", 0, 2, 8},
        SettingCase{"NameOnly", "AT+QCFG=\"ims\"\n\n\n\n+QCFG: \"ims\"\n\n\n\nOK\n\n", -1, 7, 8},
        SettingCase{"CutAfterTheComma", "\n\n+QCFG: \"ims\",", -1, 7, 8},
        SettingCase{"NotANumber", "\n\n+QCFG: \"ims\",on,1\n\nOK\n\n", -1, 7, 8},
        SettingCase{"Error", "AT+QCFG=\"ims\"\n\n\n\nERROR\n\n", -1, 7, 8}),
    [](const ::testing::TestParamInfo<SettingCase> &info) { return info.param.name; });

// Sixteen numbers of three digits with fifteen dots make 48 + 15 = 63 characters, 64 with the
// terminator. This is the longest dotted IPv6 form, and the cases below use it at full length and
// with ".1" added, which must be refused as a whole and not cut.
const std::string kIpv6Longest = "254.128.255.255.255.255.255.255.255.255.255.255.255.255.255.255";

struct AddressCase {
  std::string name;
  std::string reply;
  int result;
  std::string address;  // "untouched" when the parser leaves it
};
void PrintTo(const AddressCase &c, std::ostream *out) {
  *out << c.name;
}

class ImsAddress : public ::testing::TestWithParam<AddressCase> {};

// The first quoted text on the line for context 2 wins, so IPv4 is taken when both families are
// listed. A line for another context, an empty address or a missing closing quote gives -1 and
// leaves the buffer as it was.
TEST_P(ImsAddress, IsTheFirstQuotedAddressOfContextTwo) {
  const AddressCase &c = GetParam();
  // The 8 extra bytes lie beyond the size promised to the parser. A copy that ran slightly too far
  // would land in them and show up in the comparison instead of damaging the stack.
  char address[QUORVEL_IMS_ADDRESS_SIZE + 8] = "untouched";
  EXPECT_EQ(ops::parse_ims_address(c.reply.c_str(), address), c.result);
  EXPECT_EQ(address, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, ImsAddress,
    ::testing::Values(
        AddressCase{"Ipv4AndIpv6",
                    "AT+CGPADDR=2\n\n\n\n+CGPADDR: 2,\"10.46.0.9\",\"38.0.16.80.0.0.0.0.0.0.0.0.0."
                    "0.0.1\"\n\n\n\nOK\n\n",
                    0, "10.46.0.9"},
        AddressCase{"LongestIpv6", "\n\n+CGPADDR: 2,\"" + kIpv6Longest + "\"\n\nOK\n\n", 0,
                    kIpv6Longest},
        AddressCase{"TooLongForTheBuffer", "\n\n+CGPADDR: 2,\"" + kIpv6Longest + ".1\"\n\nOK\n\n",
                    -1, "untouched"},
        AddressCase{"InactiveContext", "AT+CGPADDR=2\n\n\n\n+CGPADDR: 2\n\n\n\nOK\n\n", -1,
                    "untouched"},
        AddressCase{"EmptyAddress", "\n\n+CGPADDR: 2,\"\"\n\nOK\n\n", -1, "untouched"},
        AddressCase{"CutShort", "\n\n+CGPADDR: 2,\"10.46.0", -1, "untouched"},
        AddressCase{"OtherContextOnly", "\n\n+CGPADDR: 1,\"10.45.0.7\"\n\nOK\n\n", -1, "untouched"},
        AddressCase{"Error", "AT+CGPADDR=2\n\n\n\n+CME ERROR: 3\n\n", -1, "untouched"}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return info.param.name; });

// ------------------------------------------------- NV items and settings --

struct ValueCase {
  std::string name;
  std::string reply;
  // Tells the parser which line to look for and where on it the number stands; kNv and kDomain are
  // the two in use.
  ops::NumberField field;
  int result;
  int value;  // 7: untouched
};
void PrintTo(const ValueCase &c, std::ostream *out) {
  *out << c.name;
}

class SettingValue : public ::testing::TestWithParam<ValueCase> {};

// The result alone does not tell the two kinds of failure apart, the value does: a line that is
// there but has no number sets it to -1, while a reply without the line leaves the 7. Leading
// zeros are accepted, so "01" gives 1.
TEST_P(SettingValue, IsTheNumberAtTheKey) {
  const ValueCase &c = GetParam();
  int value = 7;
  EXPECT_EQ(ops::parse_setting_value(c.reply.c_str(), c.field, &value), c.result);
  EXPECT_EQ(value, c.value);
}

constexpr ops::NumberField kNv{"+QNVFR:"};
// The number after the quoted setting name is the one wanted. A reply of "+QCFG: 2", with no name
// before the number, is refused rather than read as 2.
constexpr ops::NumberField kDomain{"+QCFG:", 1, true};

INSTANTIATE_TEST_SUITE_P(
    Ops, SettingValue,
    ::testing::Values(
        ValueCase{"NvItem",
                  "AT+QNVFR=\"/nv/item_files/ims/IMS_enable\"\n\n\n\n+QNVFR: 01\n\n\n\nOK\n\n", kNv,
                  0, 1},
        ValueCase{"NvItemWithoutDigits", "\n\n+QNVFR: \n\n\n\nOK\n\n", kNv, -1, -1},
        ValueCase{"NvItemCutShort", "\n\n+QNVFR:", kNv, -1, -1},
        ValueCase{"NvItemMissing", "AT+QNVFR=\"/nv/x\"\n\n\n\n+CME ERROR: 4\n\n", kNv, -1, 7},
        ValueCase{"Domain", "\n\n+QCFG: \"servicedomain\",2\n\n\n\nOK\n\n", kDomain, 0, 2},
        ValueCase{"DomainNameOnly", "\n\n+QCFG: \"servicedomain\"\n\n\n\nOK\n\n", kDomain, -1, -1},
        ValueCase{"DomainWithoutName", "\n\n+QCFG: 2\n\nOK\n\n", kDomain, -1, -1},
        ValueCase{"DomainError", "AT+QCFG=\"servicedomain\"\n\n\n\nERROR\n\n", kDomain, -1, 7}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return info.param.name; });

// ------------------------------------------------------------ caller text --

TEST(CallerText, QuotedFieldsHoldNothingThatEndsThem) {
  // The second argument is the greatest length allowed, inclusive: "ims.zav.br" has 10 characters,
  // so it fits 10 and not 9. An empty text fits.
  EXPECT_TRUE(ops::fits_quotes("", 3));
  EXPECT_TRUE(ops::fits_quotes("ims.zav.br", 10));
  EXPECT_FALSE(ops::fits_quotes("ims.zav.br", 9));
  // Each text is short enough for the limit of 10, so it is the character in the middle or at the
  // end that refuses it: a quote would close the field, CR or LF would end the command line, and
  // the others are control characters.
  for (const char *text : {"a\"b", "a\rb", "a\nb", "a\x1a", "a\x1b", "a\x7f"})
    EXPECT_FALSE(ops::fits_quotes(text, 10)) << text;
}

TEST(CallerText, UploadNamesStayInTheDirectory) {
  EXPECT_TRUE(ops::is_upload_name("zav.mbn", 10));
  // Dots are not forbidden as such. Just the whole names "." and ".." are refused, so a name that
  // merely begins with two dots is still a plain file name.
  EXPECT_TRUE(ops::is_upload_name("..mbn", 10));
  for (const char *name : {"", ".", "..", "../shadow", "a/b", "/etc/shadow", "a\"b", "a\nb"})
    EXPECT_FALSE(ops::is_upload_name(name, 10)) << name;
  // "zav.mbn" has 7 characters, one more than the limit given here.
  EXPECT_FALSE(ops::is_upload_name("zav.mbn", 6));
}

// Stricter than strtoull, which skips leading blanks, takes a sign and stops quietly at the first
// other character. Here the whole text must be digits, at least one of them, and the value must
// fit 64 bits: 18446744073709551615 is the last one accepted and the next number is refused rather
// than wrapped or clamped.
TEST(CallerText, SizesAreDecimalDigits) {
  std::uint64_t value = 0;
  EXPECT_TRUE(ops::decimal_value("14", &value));
  EXPECT_EQ(value, 14u);
  EXPECT_TRUE(ops::decimal_value("18446744073709551615", &value));
  EXPECT_EQ(value, UINT64_MAX);
  for (const char *text : {"", "-1", "+1", " 1", "1 ", "0x10", "1e3", "18446744073709551616"})
    EXPECT_FALSE(ops::decimal_value(text, &value)) << text;
}

// ---------------------------------------------------- the upload's pieces --

class UploadPieces : public ::testing::Test {
 protected:
  std::vector<std::string> pieces_;
  // Stands in for the function that writes to the port. It keeps each piece by its length, so NUL
  // bytes survive, and returns true to ask for the next piece.
  std::function<bool(const char *, std::size_t)> record = [this](const char *bytes,
                                                                 std::size_t size) {
    pieces_.emplace_back(bytes, size);
    return true;
  };
};

TEST_F(UploadPieces, AreSixBytesAndTheRest) {
  // The length is given explicitly because the text contains a NUL, at which a plain conversion
  // would stop after "MBN". Thirteen bytes are written out, and the fourteenth is the literal's
  // own terminating NUL.
  const std::string contents("MBN\0\x01\x02\r\nAT+X\x1a", 14);
  ASSERT_EQ(contents.size(), 14u);
  EXPECT_TRUE(ops::send_in_pieces(contents.data(), contents.size(), record));
  // Bytes 0 to 5, 6 to 11 and 12 to 13. The pieces are cut by count alone, so the CR, LF and
  // control bytes in the data have no influence on where they end.
  EXPECT_EQ(pieces_, (std::vector<std::string>{contents.substr(0, 6), contents.substr(6, 6),
                                               contents.substr(12, 2)}));
}

TEST_F(UploadPieces, OfEveryLength) {
  const struct {
    std::size_t length;
    // What is expected at the boundaries: no call at all for 0 bytes, a short last piece for 7,
    // and no empty piece after an exact multiple such as 12.
    std::vector<std::size_t> sizes;
  } cases[] = {{0, {}}, {1, {1}}, {6, {6}}, {7, {6, 1}}, {12, {6, 6}}};
  for (const auto &c : cases) {
    pieces_.clear();
    const std::string contents(c.length, 'x');
    EXPECT_TRUE(ops::send_in_pieces(contents.data(), c.length, record));
    std::vector<std::size_t> sizes;
    for (const std::string &piece : pieces_)
      sizes.push_back(piece.size());
    EXPECT_EQ(sizes, c.sizes) << c.length;
  }
}

// Fourteen bytes would make three pieces. The callback accepts the first (1 < 2) and refuses the
// second (2 < 2 is false), so the third is not offered and the failure is passed back to the
// caller.
TEST_F(UploadPieces, StopAtAPieceThatCannotBeSent) {
  int calls = 0;
  const std::string contents(14, 'x');
  EXPECT_FALSE(ops::send_in_pieces(contents.data(), contents.size(),
                                   [&](const char *, std::size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

// ------------------------------------------------- against the simulator --

using Ims = ModemTest;

// Puts the simulator's list in a state where exactly one of the two profiles is selected. The
// generic one stays at index 0 and the ZAV one at index 1.
void profiles(modemsim::Model &m, bool zav_selected) {
  m.profiles = {{"ROW_Generic_3GPP", !zav_selected, true},
                {"ZAV_Brasil_VoLTE", zav_selected, true}};
}

TEST_F(Ims, ListFindsTheCarriersProfile) {
  sim().model([](modemsim::Model &m) { profiles(m, true); });
  int selected = 0, present = 0;
  EXPECT_EQ(quorvel_listMbn_wRetry("Rede zAV", &selected, &present, 0), 0);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(present, 1);
  // One command is enough: selected and present both come from the same reply.
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QMBNCFG=\"list\""});

  // Listed with other numbers before the name: present, not selected.
  sim().model([](modemsim::Model &m) { profiles(m, false); });
  // The results of the call before have to be cleared by the caller, since the function does not
  // write a 0 for what it fails to find.
  selected = present = 0;
  EXPECT_EQ(quorvel_listMbn_wRetry("ZAV", &selected, &present, 0), 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(present, 1);

  // Not listed at all: 0, nothing set.
  sim().model([](modemsim::Model &m) { m.profiles.clear(); });
  selected = present = 0;
  EXPECT_EQ(quorvel_listMbn_wRetry("ZAV", &selected, &present, 0), 0);
  EXPECT_EQ(selected + present, 0);
}

// The list line here does name the generic profile, which "Outra" maps to, with numbers that would
// count as selected. The reply ends in ERROR, though, so the line is not used and both outputs
// keep their 0.
TEST_F(Ims, ListWithoutOkSetsNothing) {
  sim().on("AT+QMBNCFG=\"list\"",
           Reply().line("+QMBNCFG: \"List\",0,1,1,\"ROW_Generic_3GPP\"").error());
  int selected = 0, present = 0;
  EXPECT_EQ(quorvel_listMbn_wRetry("Outra", &selected, &present, 0), -1);
  EXPECT_EQ(selected + present, 0);
}

// Selection goes by the same carrier rule as the list, and the simulator's model shows that
// choosing one profile takes the mark from the other.
TEST_F(Ims, SelectPicksTheCarriersProfile) {
  EXPECT_EQ(quorvel_selectMbn_wRetry("Operadora Zav", 0), 0);
  EXPECT_TRUE(sim().model_snapshot().profiles[1].selected);
  EXPECT_EQ(quorvel_selectMbn_wRetry("Outra Rede", 0), 0);
  const auto model = sim().model_snapshot();
  EXPECT_TRUE(model.profiles[0].selected);
  EXPECT_FALSE(model.profiles[1].selected);
  EXPECT_EQ(sim().commands(),
            (std::vector<std::string>{"AT+QMBNCFG=\"select\",\"ZAV_Brasil_VoLTE\"",
                                      "AT+QMBNCFG=\"select\",\"ROW_Generic_3GPP\""}));

  sim().model([](modemsim::Model &m) { m.profiles.clear(); });  // the module refuses
  EXPECT_EQ(quorvel_selectMbn_wRetry("ZAV", 0), -1);
}

TEST_F(Ims, AddTakesAFileOfTheRamArea) {
  EXPECT_EQ(quorvel_addMbn_wRetry("zav_extra.mbn", 0), -1);  // no such file yet
  sim().model([](modemsim::Model &m) { m.ram_files["zav_extra.mbn"] = "MBN"; });
  EXPECT_EQ(quorvel_addMbn_wRetry("zav_extra.mbn", 0), 0);
  // The new profile is named after the file without its extension.
  EXPECT_EQ(sim().model_snapshot().profiles.back().name, "zav_extra");
  EXPECT_EQ(sim().commands().back(), "AT+QMBNCFG=\"Add\",\"RAM:zav_extra.mbn\"");

  // The longest name fills the command to the writer's 253 characters.
  const std::string longest(QUORVEL_MBN_NAME_MAX, 'n');
  // Answers OK to any Add command, so the long name needs no file in the simulated RAM area. The
  // fixed text around the name takes 23 characters, which leaves 230 for the name within 253.
  sim().on_prefix("AT+QMBNCFG=\"Add\"", Reply().ok());
  EXPECT_EQ(quorvel_addMbn_wRetry(longest.c_str(), 0), 0);
  EXPECT_EQ(sim().commands().back().size(), 253u);
}

// Points the library at a private directory below the test's temporary one. Files placed beside
// that directory can then play the part of files an upload must not reach.
class Upload : public ModemTest {
 protected:
  void SetUp() override {
    ModemTest::SetUp();
    // The trailing slash matters, because names are appended directly to this string here. It is
    // kept in a member so that the pointer handed to the library stays valid for the whole test.
    directory_ = dir_.path() + "/etc/";
    std::filesystem::create_directory(directory_);
    quorvel_test_set_upload_directory(directory_.c_str());
  }
  // Binary mode and the string's own length keep NUL, CR and LF as they are. The stream is a
  // temporary, so the file is complete and closed when this returns.
  void put(const std::string &name, const std::string &contents) {
    std::ofstream(directory_ + name, std::ios::binary) << contents;
  }
  std::string directory_;
};

// Follows one upload from end to end: the command with name and size, the wait for CONNECT, the
// bytes, and the module's confirmation. The contents include text that looks like the start of a
// command, which must arrive as data.
TEST_F(Upload, SendsTheFileAfterConnect) {
  const std::string contents("MBN\0\x01\x02\r\nAT+X\x1a", 14);
  put("zav.mbn", contents);
  Captured out;
  EXPECT_EQ(quorvel_uploadMbn_wRetry("zav.mbn", "14", 0), 0);
  // CONNECT ends the first read at once; the module then waits for the bytes.
  EXPECT_EQ(out.text(), "lBuffer: AT+QFUPL=\"RAM:zav.mbn\",14\n\n\n\nCONNECT\n\n\n");

  const auto records = sim().records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].command, "AT+QFUPL=\"RAM:zav.mbn\",14");
  EXPECT_EQ(records[1].command, contents);  // the data, exactly
  EXPECT_TRUE(records[1].lock_held);
  // Command and data belong to one opening of the port, with the lock held. If the port were
  // released in between, another caller's command could be taken as part of the file.
  EXPECT_EQ(records[1].opening, records[0].opening);
  EXPECT_EQ(sim().model_snapshot().ram_files.at("zav.mbn"), contents);

  // The module confirmed it, so nothing of its answer reaches the next one.
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), 0);
}

// With a size of 0 there is no data phase, so the upload must succeed both when the module says
// CONNECT and when it confirms at once.
TEST_F(Upload, EmptyFileIsOnlyTheCommand) {
  put("empty.mbn", "");
  {
    Captured out;
    EXPECT_EQ(quorvel_uploadMbn_wRetry("empty.mbn", "0", 0), 0);
    EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QFUPL=\"RAM:empty.mbn\",0"});
    EXPECT_EQ(out.text(), "lBuffer: AT+QFUPL=\"RAM:empty.mbn\",0\n\n\n\nCONNECT\n\n\n");
  }
  // A module that confirms an empty file at once, without CONNECT.
  sim().on("AT+QFUPL=\"RAM:empty.mbn\",0", Reply().line("+QFUPL: 0,0").ok());
  Captured out;
  EXPECT_EQ(quorvel_uploadMbn_wRetry("empty.mbn", "0", 0), 0);
}

// What the module is told is what it gets: the file is read before the
// command, so one that shrinks (or is rewritten) while it is uploaded still
// goes out as it was, and the module is not left waiting for bytes that
// would be taken from the next caller's commands.
TEST_F(Upload, FileChangingDuringTheUploadGoesOutAsAnnounced) {
  const std::string contents("MBN\0\x01\x02\r\nAT+X\x1a", 14);
  put("zav.mbn", contents);
  const std::string path = directory_ + "zav.mbn";
  // Runs when the command arrives, that is after the size 14 has been announced and before any
  // data is sent. The file on disk then has 4 bytes left; reading it at this point would leave the
  // module waiting for 10 more.
  sim().on("AT+QFUPL=\"RAM:zav.mbn\",14", [path](const std::string &, modemsim::Model &) {
    std::filesystem::resize_file(path, 4);
    return Reply().line("CONNECT").receive(14, [](const std::string &data, modemsim::Model &m) {
      m.ram_files["zav.mbn"] = data;
      return Reply().line("+QFUPL: " + std::to_string(data.size()) + ",5a2d").ok();
    });
  });
  Captured out;
  EXPECT_EQ(quorvel_uploadMbn_wRetry("zav.mbn", "14", 0), 0);
  // All 14 bytes arrived although the file has been cut to 4.
  EXPECT_EQ(sim().model_snapshot().ram_files.at("zav.mbn"), contents);
  int status = 0;
  EXPECT_EQ(quorvel_getStatusAT_wRetry(&status, 0), 0);
  // The next command reached the module as a command of its own and was not swallowed as upload
  // data.
  EXPECT_EQ(sim().commands().back(), "AT");
}

TEST_F(Upload, ModuleThatDoesNotTakeDataGetsNoFile) {
  put("zav.mbn", "0123456789");
  sim().model([](modemsim::Model &m) { m.ram_files["zav.mbn"] = "old"; });  // +CME ERROR: 407
  Captured out;
  EXPECT_EQ(quorvel_uploadMbn_wRetry("zav.mbn", "10", 0), -1);
  // Only the command went out. Sent without CONNECT, the file's bytes would be read by the module
  // as commands.
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QFUPL=\"RAM:zav.mbn\",10"});
  EXPECT_EQ(sim().model_snapshot().ram_files.at("zav.mbn"), "old");
}

// Each case must fail on its own account, so the other conditions are mostly met: "../shadow" and
// "link.mbn" come with the true length of "secret", 6, and the overlong name belongs to a file
// that exists and has the 10 bytes stated.
TEST_F(Upload, RefusesWhatCouldSendAnotherFileOrTheWrongBytes) {
  put("zav.mbn", "0123456789");
  std::ofstream(dir_.file("shadow")) << "secret";
  std::filesystem::create_directory(directory_ + "sub");
  // The limit covers the name and the digits of the size together: 82 characters of name and the
  // two of "10" make 84, one more than the 83 allowed.
  const std::string too_long(QUORVEL_MBN_UPLOAD_MAX - 1, 'n');  // 84 with the size
  put(too_long, "0123456789");
  std::filesystem::create_symlink(dir_.file("shadow"), directory_ + "link.mbn");
  std::ofstream(directory_ + "huge.mbn").close();
  // Grows the empty file to one byte over the limit without writing a megabyte of data. The size
  // passed below, 1048577, matches it, so the limit is what refuses it.
  std::filesystem::resize_file(directory_ + "huge.mbn", QUORVEL_MBN_FILE_MAX + 1);
  const struct {
    const char *name;
    const char *size;
  } cases[] = {
      {"../shadow", "6"},
      {"..", "0"},
      {".", "0"},
      {"", "0"},
      {"sub/x", "0"},
      {"zav\".mbn", "10"},
      {"zav.mbn\r\nAT+CFUN=0", "10"},
      {"zav.mbn", "9"},       // not the file's length
      {"zav.mbn", "11"},      //
      {"zav.mbn", "1O"},      // not decimal
      {"zav.mbn", ""},        //
      {"missing.mbn", "10"},  // no such file
      {"sub", "0"},           // a directory
      {too_long.c_str(), "10"},
      {"link.mbn", "6"},  // a symlink: not followed
      {"huge.mbn", "1048577"},
  };
  const unsigned pauses = quorvel_test_retry_pauses();
  for (const auto &c : cases)
    EXPECT_EQ(quorvel_uploadMbn_wRetry(c.name, c.size, 3), -1) << c.name << " " << c.size;
  // The calls pass 3 for the retries, yet no pause was added: bad arguments are refused at once,
  // since repeating them could not help. Nor was the port opened.
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);
}

TEST_F(Ims, ImsOnAndReadBack) {
  EXPECT_EQ(quorvel_setImsConfig_wRetry(0), 0);
  // The blank after the comma is part of the command as sent, while switching off has none. The
  // overrides registered with on() must repeat the text exactly, as the one further down does.
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QCFG=\"ims\", 1"});
  int config = -1, state = -1;
  EXPECT_EQ(quorvel_getIms_wRetry(&config, &state, 0), 0);
  EXPECT_EQ(config, 1);
  EXPECT_EQ(state, 1);

  EXPECT_EQ(quorvel_setQCFGIMSoff_wRetry(0), 0);
  EXPECT_EQ(sim().commands().back(), "AT+QCFG=\"ims\",2");
  EXPECT_EQ(quorvel_getIms_wRetry(&config, &state, 0), 0);
  EXPECT_EQ(config, 2);
  // Switching off shows in both numbers: config reads back as the 2 that was written, and state
  // drops from 1 to 0.
  EXPECT_EQ(state, 0);

  sim().on("AT+QCFG=\"ims\", 1", Reply().error());
  EXPECT_EQ(quorvel_setImsConfig_wRetry(0), -1);
}

// The exported reader follows its parser: a single number is a success that leaves state at 5, and
// a name without numbers is a failure.
TEST_F(Ims, ImsSettingWithOneNumber) {
  sim().on("AT+QCFG=\"ims\"", Reply().line("+QCFG: \"ims\",1").ok());
  int config = -1, state = 5;
  EXPECT_EQ(quorvel_getIms_wRetry(&config, &state, 0), 0);
  EXPECT_EQ(config, 1);
  EXPECT_EQ(state, 5);

  sim().on("AT+QCFG=\"ims\"", Reply().line("+QCFG: \"ims\"").ok());
  EXPECT_EQ(quorvel_getIms_wRetry(&config, &state, 0), -1);
  EXPECT_EQ(quorvel_getIms_wRetry(&config, nullptr, 0), -1);
  // Three calls but two commands: the one with a null state is refused before anything is sent.
  EXPECT_EQ(sim().count("AT+QCFG=\"ims\""), 2);
}

TEST_F(Ims, ImsAddressOfContextTwo) {
  char address[QUORVEL_IMS_ADDRESS_SIZE] = "";
  EXPECT_EQ(quorvel_getIPIms_wRetry(address, 0), 0);
  EXPECT_STREQ(address, "10.46.0.9");
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+CGPADDR=2"});

  // IPv6 only, in the dotted form of sixteen numbers.
  sim().model([](modemsim::Model &m) { m.contexts[2].ipv4.clear(); });
  EXPECT_EQ(quorvel_getIPIms_wRetry(address, 0), 0);
  EXPECT_STREQ(address, "38.0.16.80.0.0.0.0.0.0.0.0.0.0.0.1");

  // A context-2 line without an address (inactive), then no line at all.
  sim().model([](modemsim::Model &m) { m.contexts[2].active = false; });
  EXPECT_EQ(quorvel_getIPIms_wRetry(address, 0), -1);
  EXPECT_STREQ(address, "0.0.0.0");
  std::strcpy(address, "untouched");
  sim().model([](modemsim::Model &m) { m.contexts.erase(2); });
  EXPECT_EQ(quorvel_getIPIms_wRetry(address, 0), -1);
  EXPECT_STREQ(address, "0.0.0.0");
}

TEST_F(Ims, ImsAddressWithoutPort) {
  sim_.reset();
  char address[QUORVEL_IMS_ADDRESS_SIZE] = "untouched";
  Captured out;
  EXPECT_EQ(quorvel_getIPIms_wRetry(address, 0), -1);
  EXPECT_STREQ(address, "0.0.0.0");
  EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
}

TEST_F(Ims, ContextDefinitions) {
  const std::string apn33(QUORVEL_VOLTE_APN_MAX, 'v');
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry(apn33.c_str(), 0), 0);
  ASSERT_EQ(sim().commands().size(), 1u);
  EXPECT_EQ(sim().commands()[0], "AT+CGDCONT=2,\"IPV4V6\",\"" + apn33 +
                                     "\",\"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0\",0,0,0,0");
  // The APN limit follows from the command's length: the fixed text takes 66 characters here, 31
  // of them the dotted zero address, and 33 are left for the APN.
  EXPECT_EQ(sim().commands()[0].size(), 99u);
  EXPECT_EQ(sim().model_snapshot().contexts.at(2).apn, apn33);

  const std::string apn57(QUORVEL_REGISTER_APN_MAX, 'r');
  Captured out;
  EXPECT_EQ(quorvel_setAPNtoRegister_wRetry(apn57.c_str(), 0), 0);
  const std::string command = "AT+CGDCONT=1,\"IPV4V6\",\"" + apn57 + "\",\"0.0.0.0\",0,0,0,0";
  EXPECT_EQ(command.size(), 99u);
  EXPECT_EQ(out.text(), "set_APNtoRegister\n*************CMD: " + command +
                            "\nlBuffer: " + command + "\n\n\n\nOK\n\n\n");
  EXPECT_EQ(sim().commands().back(), command);

  // The answer is not examined: ERROR counts as answered, silence does not.
  sim().on_prefix("AT+CGDCONT=2,", Reply().error());
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry("ims", 0), 0);
  sim().on_prefix("AT+CGDCONT=2,", Reply::silence());
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry("ims", 0), -1);
}

// Quotes, line ends and one character too many are refused before the port is opened and without a
// retry pause. A null APN is refused in the same way.
TEST_F(Ims, ApnsThatCouldEndTheCommandAreRefused) {
  const std::string apn34(QUORVEL_VOLTE_APN_MAX + 1, 'v');
  const std::string apn58(QUORVEL_REGISTER_APN_MAX + 1, 'r');
  const unsigned pauses = quorvel_test_retry_pauses();
  Captured out;
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry("ims\",\"x", 3), -1);
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry("ims\r\nAT+CFUN=0", 3), -1);
  EXPECT_EQ(quorvel_setAPNtoVolte_wRetry(apn34.c_str(), 3), -1);
  EXPECT_EQ(quorvel_setAPNtoRegister_wRetry("zav\"", 3), -1);
  EXPECT_EQ(quorvel_setAPNtoRegister_wRetry(apn58.c_str(), 3), -1);
  EXPECT_EQ(quorvel_setAPNtoRegister_wRetry(nullptr, 3), -1);
  EXPECT_EQ(quorvel_addMbn_wRetry("zav\".mbn", 3), -1);
  EXPECT_EQ(quorvel_addMbn_wRetry(std::string(QUORVEL_MBN_NAME_MAX + 1, 'n').c_str(), 3), -1);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);
  // The register function prints its name before it checks the argument, hence one line for each
  // of its three refused calls, the null one included. The other functions print nothing when they
  // refuse.
  EXPECT_EQ(out.text(), "set_APNtoRegister\nset_APNtoRegister\nset_APNtoRegister\n");
}

// Context numbers run from 1 to 16; 0, 17 and -1 are refused without opening the port. A context
// is removed by sending its number with no parameters after it.
TEST_F(Ims, ClearContext) {
  EXPECT_EQ(quorvel_clearPdpContent_wRetry(0, 3), -1);
  EXPECT_EQ(quorvel_clearPdpContent_wRetry(17, 3), -1);
  EXPECT_EQ(quorvel_clearPdpContent_wRetry(-1, 3), -1);
  EXPECT_EQ(sim().openings(), 0);

  EXPECT_EQ(quorvel_clearPdpContent_wRetry(16, 0), 0);
  EXPECT_EQ(quorvel_clearPdpContent_wRetry(2, 0), 0);
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+CGDCONT=16", "AT+CGDCONT=2"}));
  EXPECT_FALSE(sim().model_snapshot().contexts.contains(2));

  // Here the answer does count, in contrast to the context definitions, where ERROR is accepted as
  // an answer.
  sim().on("AT+CGDCONT=1", Reply().error());
  EXPECT_EQ(quorvel_clearPdpContent_wRetry(1, 0), -1);
}

TEST_F(Ims, UeUsage) {
  const unsigned pauses = quorvel_test_retry_pauses();
  EXPECT_EQ(quorvel_setUeUsage_wRetry(0, 3), -1);
  EXPECT_EQ(quorvel_setUeUsage_wRetry(3, 3), -1);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);

  constexpr char kItem[] = "/nv/item_files/modem/mmode/ue_usage_setting";
  EXPECT_EQ(quorvel_setUeUsage_wRetry(2, 0), 0);
  EXPECT_EQ(sim().commands().back(), std::string("AT+QNVFW=\"") + kItem + "\",2");
  // A start value that is neither a usable setting nor the -1 that a reader stores when the number
  // is missing.
  int value = -7;
  EXPECT_EQ(quorvel_getUeUsage_wRetry(&value, 0), 0);
  EXPECT_EQ(value, 2);

  EXPECT_EQ(quorvel_setUeDataCentric_wRetry(0), 0);
  // The data-centric setter writes the same item as setUeUsage, but as "01" instead of a bare
  // digit. The reader takes the number, so both forms read back correctly.
  EXPECT_EQ(sim().model_snapshot().nv_files.at(kItem), "01");
  EXPECT_EQ(quorvel_getUeUsage_wRetry(&value, 0), 0);
  EXPECT_EQ(value, 1);
}

TEST_F(Ims, NvItemsOffAndReadBack) {
  EXPECT_EQ(quorvel_setQNVFWIMSoff_wRetry(0), 0);
  EXPECT_EQ(quorvel_setSMSDisable_wRetry(0), 0);
  EXPECT_EQ(sim().commands(),
            (std::vector<std::string>{"AT+QNVFW=\"/nv/item_files/ims/IMS_enable\",00",
                                      "AT+QNVFW=\"/nv/item_files/modem/mmode/sms_only\",00"}));
  // Makes the two items differ after both were written as 00, so a reader that asked for the wrong
  // one would be noticed.
  sim().model([](modemsim::Model &m) { m.nv_files["/nv/item_files/modem/mmode/sms_only"] = "01"; });
  int ims = -7, sms = -7;
  EXPECT_EQ(quorvel_getQNVFRIMS_wRetry(&ims, 0), 0);
  EXPECT_EQ(quorvel_getQNVFRSMS_wRetry(&sms, 0), 0);
  EXPECT_EQ(ims, 0);
  EXPECT_EQ(sms, 1);

  sim().on_prefix("AT+QNVFW=", Reply().cme_error(4));
  EXPECT_EQ(quorvel_setSMSDisable_wRetry(0), -1);
}

// Each reader, when the item's line has no number and when the module does
// not know the item.
TEST_F(Ims, ReadersWithoutTheirNumber) {
  const struct {
    const char *command;
    const char *line;
    // All four readers share this signature, so one loop can cover them.
    int (*read)(int *, signed char);
  } cases[] = {
      {"AT+QNVFR=\"/nv/item_files/modem/mmode/ue_usage_setting\"",
       "+QNVFR: ", quorvel_getUeUsage_wRetry},
      {"AT+QNVFR=\"/nv/item_files/ims/IMS_enable\"", "+QNVFR:", quorvel_getQNVFRIMS_wRetry},
      {"AT+QNVFR=\"/nv/item_files/modem/mmode/sms_only\"", "+QNVFR: x", quorvel_getQNVFRSMS_wRetry},
      {"AT+QCFG=\"servicedomain\"", "+QCFG: \"servicedomain\"", quorvel_getservicedomain_wRetry},
  };
  for (const auto &c : cases) {
    sim().on(c.command, Reply().line(c.line).ok());
    int value = 7;
    EXPECT_EQ(c.read(&value, 0), -1) << c.command;
    EXPECT_EQ(value, -1) << c.command;

    // Replaces the reply set above for the same command. Now the item's line is absent altogether,
    // so the value stays at 7 instead of becoming -1, and that is how a caller can tell the two
    // failures apart.
    sim().on(c.command, Reply().cme_error(4));
    value = 7;
    EXPECT_EQ(c.read(&value, 0), -1) << c.command;
    EXPECT_EQ(value, 7) << c.command;
  }
}

TEST_F(Ims, ServiceDomain) {
  EXPECT_EQ(quorvel_setDATA_ONLY_wRetry(0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"AT+QCFG=\"servicedomain\",2,1"});
  // Differs from the 2 just sent by the setter, so the value read must have come from the module's
  // reply.
  sim().model([](modemsim::Model &m) { m.service_domain = 1; });
  int value = -7;
  EXPECT_EQ(quorvel_getservicedomain_wRetry(&value, 0), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(sim().count("AT+QCFG=\"servicedomain\""), 1);  // read once

  sim().on("AT+QCFG=\"servicedomain\",2,1", Reply().error());  // answered: not examined
  EXPECT_EQ(quorvel_setDATA_ONLY_wRetry(0), 0);
}

// The message appears once although 3 retries are passed, which shows that the check stands
// outside the retry loop, and the port stays closed.
TEST_F(Ims, ReadersRefuseANullValue) {
  int (*const readers[])(int *, signed char) = {
      quorvel_getUeUsage_wRetry, quorvel_getQNVFRIMS_wRetry, quorvel_getQNVFRSMS_wRetry,
      quorvel_getservicedomain_wRetry};
  for (auto read : readers) {
    Captured out;
    EXPECT_EQ(read(nullptr, 3), -1);
    EXPECT_EQ(out.text(), "Error: Invalid status pointer (NULL)\n");
  }
  EXPECT_EQ(sim().openings(), 0);
}

// The wording of the message depends on the function, and each ends right after the port's path
// without a line break. The comparisons are exact, so a change to either text shows here.
TEST_F(Ims, OpenFailureMessages) {
  sim_.reset();
  int value = 7;
  {
    Captured out;
    EXPECT_EQ(quorvel_getQNVFRIMS_wRetry(&value, 0), -1);
    EXPECT_EQ(out.text(), "Error: Unable to open port: " + port_path_);
  }
  {
    Captured out;
    EXPECT_EQ(quorvel_getservicedomain_wRetry(&value, 0), -1);
    EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
  }
  {
    Captured out;
    EXPECT_EQ(quorvel_setUeDataCentric_wRetry(0), -1);
    EXPECT_EQ(out.text(), "Erro ao abrir a porta: " + port_path_);
  }
  // A port that does not open leaves the caller's value alone, as a missing line does; the -1 is
  // stored just when a line was found without its number.
  EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace quorvel::testing
