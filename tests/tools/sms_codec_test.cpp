// The codec of short messages' texts, which the simulator and the quorvel
// tool share, tested directly: septet packing at every fill, the alphabet
// and its extension table, UCS2, the coding schemes, concatenation
// headers, user data both ways and the parts of long texts.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sms_codec.hpp"

namespace {

using namespace quorvel::sms;

std::string hex(std::string_view octets) {
  return to_hex(octets);
}

TEST(Septets, PackAndUnpackAtEveryFill) {
  EXPECT_EQ(hex(pack_septets(*to_septets("hellohello"))), "E8329BFD4697D9EC37");
  EXPECT_EQ(hex(pack_septets("AB", 6)), "405008");
  EXPECT_EQ(hex(pack_septets("A", 1)), "82");
  const std::string text = *to_septets("Reuniao as 10h, {ok}?");
  for (int fill = 0; fill <= 6; ++fill) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      const std::string septets = text.substr(0, n);
      const std::string packed = pack_septets(septets, fill);
      EXPECT_EQ(packed.size(), (fill + 7 * n + 7) / 8 - (n == 0 ? (fill + 7) / 8 : 0))
          << "fill " << fill << ", " << n << " septets";
      EXPECT_EQ(unpack_septets(packed, n, fill), septets) << "fill " << fill << ", " << n;
    }
  }
  EXPECT_EQ(unpack_septets("\x41", 2), std::nullopt);  // two septets need two octets
}

struct AlphabetCase {
  const char *utf8;
  const char *septets;  // hexadecimal, unpacked
};

TEST(Septets, TheAlphabetAndItsExtensionTable) {
  for (const AlphabetCase &c :
       {AlphabetCase{"@£$¥", "00010203"}, AlphabetCase{"Ç\nØ", "090A0B"},
        AlphabetCase{"ΔΣΩ_", "10181511"}, AlphabetCase{"¡ÄÖÑÜ§", "405B5C5D5E5F"},
        AlphabetCase{"¿äöñüà", "607B7C7D7E7F"}, AlphabetCase{"€", "1B65"},
        AlphabetCase{"[\\]^{|}~", "1B3C1B2F1B3E1B141B281B401B291B3D"},
        AlphabetCase{"\f", "1B0A"}}) {
    const std::optional<std::string> septets = to_septets(c.utf8);
    ASSERT_TRUE(septets) << c.utf8;
    EXPECT_EQ(hex(*septets), c.septets) << c.utf8;
    EXPECT_EQ(from_septets(*septets), c.utf8);
  }
  EXPECT_EQ(to_septets("ação"), std::nullopt);  // no ã in the default alphabet
  EXPECT_EQ(to_septets("\xC3"), std::nullopt);  // cut UTF-8
  // An escape before a code the table lacks reads as the default character;
  // a lone escape at the end as a space.
  EXPECT_EQ(from_septets("\x1B"
                         "A"),
            "A");
  EXPECT_EQ(from_septets("a\x1B"), "a ");
}

TEST(Ucs2, BothWaysWithSurrogatesAndMalformedInput) {
  EXPECT_EQ(hex(*to_ucs2("Ação")), "004100E700E3006F");
  EXPECT_EQ(hex(*to_ucs2("😀")), "D83DDE00");
  EXPECT_EQ(from_ucs2(*from_hex("D83DDE00")), "😀");
  EXPECT_EQ(from_ucs2(std::string_view("\x00", 1)), std::nullopt);  // odd
  EXPECT_EQ(from_ucs2(*from_hex("D83D0041")), std::nullopt);        // a high surrogate alone
  EXPECT_EQ(from_ucs2(*from_hex("DE00")), std::nullopt);            // a low one first
  EXPECT_EQ(from_hex("0A1"), std::nullopt);
  EXPECT_EQ(from_hex("0G"), std::nullopt);
  EXPECT_EQ(hex(*from_hex("0a1B")), "0A1B");
}

TEST(Alphabets, TheTextAndTheCodingSchemeNameIt) {
  EXPECT_EQ(dcs_for("Chego as 10 {ok}"), 0);
  EXPECT_EQ(dcs_for("Reunião"), 8);
  for (const auto &[dcs, alphabet] : {std::pair{0x00, Alphabet::gsm7},
                                      {0x04, Alphabet::eight_bit},
                                      {0x08, Alphabet::ucs2},
                                      {0x10, Alphabet::gsm7},
                                      {0x18, Alphabet::ucs2},
                                      {0xF0, Alphabet::gsm7},
                                      {0xF4, Alphabet::eight_bit},
                                      {0xD1, Alphabet::gsm7},
                                      {0xE0, Alphabet::ucs2}}) {
    EXPECT_EQ(alphabet_of(dcs), alphabet) << dcs;
  }
  for (const int dcs : {0x0C, 0x20, 0x80})
    EXPECT_EQ(alphabet_of(dcs), std::nullopt) << dcs;
  // The coding of a USSD string or a broadcast, as the network gives it.
  for (const auto &[dcs, alphabet] : {std::pair{15, Alphabet::gsm7},
                                      {0x00, Alphabet::gsm7},
                                      {0x24, Alphabet::gsm7},
                                      {0x10, Alphabet::gsm7},
                                      {0x11, Alphabet::ucs2},
                                      {72, Alphabet::ucs2},
                                      {0x44, Alphabet::eight_bit},
                                      {0x58, Alphabet::ucs2},
                                      {0x98, Alphabet::ucs2},
                                      {0xF4, Alphabet::eight_bit},
                                      {0xF0, Alphabet::gsm7}}) {
    EXPECT_EQ(cbs_alphabet_of(dcs), alphabet) << dcs;
  }
  for (const int dcs : {0x12, 0x60, 0x80, 0xA0, 0xE0})
    EXPECT_EQ(cbs_alphabet_of(dcs), std::nullopt) << dcs;
}

TEST(Headers, ThoseWhoseElementsDoNotAddUpAreRefused) {
  EXPECT_EQ(read_header(*from_hex("050003420301")), (HeaderElements{Concatenation{0x42, 3, 1}}));
  EXPECT_EQ(read_header(*from_hex("06080412340302")),
            (HeaderElements{Concatenation{0x1234, 3, 2}}));
  EXPECT_EQ(read_header(*from_hex("0401020304")), HeaderElements{});  // another element only
  for (const char *bad : {"", "05000342", "0300050102", "0200", "0608041234030200"}) {
    EXPECT_EQ(read_header(*from_hex(bad)), std::nullopt) << bad;
  }
}

struct SplitCase {
  const char *name;
  std::string text;
  bool wide_reference;
  std::vector<std::size_t> lengths;  // of each part, in characters
};

std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(Parts, ALongTextIsSplitIntoParts) {
  const std::string ucs2 = "ã" + std::string(199, 'b');
  for (const SplitCase &c : {
           SplitCase{"one message", std::string(160, 'a'), false, {160}},
           SplitCase{"7-bit, 8-bit reference", std::string(400, 'a'), false, {153, 153, 94}},
           SplitCase{"7-bit, 16-bit reference", std::string(400, 'a'), true, {152, 152, 96}},
           // The escape and its code stay together: 152 septets, then the €.
           SplitCase{"extension character at the cut",
                     std::string(152, 'a') + "€" + std::string(10, 'b'),
                     false,
                     {152, 11}},
           SplitCase{"UCS2, 8-bit reference", ucs2, false, {67, 67, 66}},
           SplitCase{"UCS2, 16-bit reference", ucs2, true, {66, 66, 66, 2}},
           // A surrogate pair is not cut: 66 characters, then the emoji.
           SplitCase{"surrogate pair at the cut",
                     "ã" + std::string(65, 'b') + "😀" + std::string(10, 'c'),
                     false,
                     {66, 11}},
       }) {
    const std::vector<std::string> parts = split_message(c.text, c.wide_reference);
    std::vector<std::size_t> lengths;
    std::string joined;
    for (const std::string &part : parts) {
      lengths.push_back(characters(part));
      joined += part;
    }
    EXPECT_EQ(lengths, c.lengths) << c.name;
    EXPECT_EQ(joined, c.text) << c.name;
  }
  EXPECT_TRUE(split_message("\xC3").empty());  // not UTF-8
}

TEST(Parts, OneMessageCarries160SeptetsOr70Ucs2Characters) {
  EXPECT_EQ(first_message(std::string(170, 'a')), std::string(160, 'a'));
  EXPECT_EQ(first_message(std::string(159, 'a') + "€"), std::string(159, 'a'));  // ESC and code
  EXPECT_EQ(first_message("ã" + std::string(80, 'b')), "ã" + std::string(69, 'b'));
  EXPECT_EQ(first_message("Oi"), "Oi");
}

struct UserDataCase {
  const char *name;
  Alphabet alphabet;
  const char *header;  // hexadecimal, its length octet first
  const char *text;
  const char *octets;  // TP-UD in hexadecimal
  std::size_t length;  // TP-UDL
};

// TP-UD made and read back: the header first, 7-bit data packed from the
// septet boundary after it.
TEST(UserData, BothWaysInEachAlphabet) {
  for (const UserDataCase &c : {
           UserDataCase{"7-bit", Alphabet::gsm7, "", "hellohello", "E8329BFD4697D9EC37", 10},
           // From a part of a real concatenated message.
           UserDataCase{"7-bit behind a header", Alphabet::gsm7, "050003420301", "Parte um",
                        "050003420301A06139BD0CAAB701", 15},
           UserDataCase{"7-bit, extension table", Alphabet::gsm7, "", "€[", "9BF28607", 4},
           UserDataCase{"UCS2 behind a header", Alphabet::ucs2, "050003090202", "ção",
                        "05000309020200E700E3006F", 12},
           UserDataCase{"UCS2, a surrogate pair", Alphabet::ucs2, "", "😀", "D83DDE00", 4},
           UserDataCase{"8-bit", Alphabet::eight_bit, "0401020304", "\x01\xFF", "040102030401FF",
                        7},
       }) {
    const std::string header = *from_hex(c.header);
    const std::optional<UserData> made = user_data(c.text, c.alphabet, header);
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(hex(made->octets), c.octets) << c.name;
    EXPECT_EQ(made->length, c.length) << c.name;
    auto read = read_user_data(made->octets, c.alphabet, !header.empty(), c.length);
    ASSERT_TRUE(std::holds_alternative<ReadUserData>(read)) << c.name;
    EXPECT_EQ(std::get<ReadUserData>(read).text, c.text) << c.name;
    EXPECT_EQ(std::get<ReadUserData>(read).header, header) << c.name;
  }
  EXPECT_EQ(user_data("ação", Alphabet::gsm7), std::nullopt);
  const auto part = read_user_data(*from_hex("050003420301A06139BD0CAAB701"), Alphabet::gsm7, true);
  EXPECT_EQ(std::get<ReadUserData>(part).part, (Concatenation{0x42, 3, 1}));
}

// Without TP-UDL (text mode's hexadecimal data) the septets are counted
// from the octets: where the last octet has seven bits spare, one more
// (a '@') is read.
TEST(UserData, SeptetsCountedFromTheOctets) {
  const std::string part = *from_hex("050003420301A06139BD0CAAB701");  // 15 septets in 14 octets
  EXPECT_EQ(std::get<ReadUserData>(read_user_data(part, Alphabet::gsm7, true)).text, "Parte um@");
  // Text mode's reading takes the seven bits for padding (zero bits or a
  // CR), which a sender leaves there.
  EXPECT_EQ(std::get<ReadUserData>(read_text_mode_data(part, Alphabet::gsm7, true)).text,
            "Parte um");
  std::string padded_with_cr = part;
  padded_with_cr.back() = static_cast<char>(padded_with_cr.back() | 0x0D << 1);
  EXPECT_EQ(std::get<ReadUserData>(read_text_mode_data(padded_with_cr, Alphabet::gsm7, true)).text,
            "Parte um");
  // Seven characters in seven octets: the eighth septet, a 'p', is one.
  const std::string eight = pack_septets(*to_septets("abcdefgp"));
  ASSERT_EQ(eight.size(), 7u);
  EXPECT_EQ(std::get<ReadUserData>(read_text_mode_data(eight, Alphabet::gsm7, false)).text,
            "abcdefgp");
  const std::string fits = *from_hex("E8329BFD4697D9EC37");  // 10 septets in 9 octets
  EXPECT_EQ(std::get<ReadUserData>(read_user_data(fits, Alphabet::gsm7, false)).text, "hellohello");
  for (const auto &[octets, has_header] :
       {std::pair{"", true}, {"0600030102", true}, {"05000342030", true}, {"D83D", false}}) {
    const std::optional<std::string> data = from_hex(octets);
    const Alphabet alphabet = has_header ? Alphabet::gsm7 : Alphabet::ucs2;
    EXPECT_TRUE(std::holds_alternative<std::string>(
        read_user_data(data.value_or("\x05"), alphabet, has_header)))
        << octets;
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(
      read_user_data(*from_hex("0500034203"), Alphabet::gsm7, true, 3)));  // header past UDL
}

// Parts for text mode, whose command takes at most 248 characters of hex
// (124 octets): 134 septets or 59 UCS2 characters each, and no 7-bit part
// that a receiver counting from the octets would read one septet longer.
TEST(Parts, SmallerPartsForTextModeAreNeverMisread) {
  const PartRoom room{.octets = 124, .septets_from_octets = true};
  const auto lengths = [&](const std::string &text) {
    std::vector<std::size_t> out;
    std::string joined;
    for (const std::string &part : split_parts(text, room)) {
      out.push_back(characters(part));
      joined += part;
    }
    EXPECT_EQ(joined, text);
    return out;
  };
  EXPECT_EQ(lengths(std::string(400, 'a')), (std::vector<std::size_t>{134, 134, 132}));
  EXPECT_EQ(lengths("ã" + std::string(399, 'b')),
            (std::vector<std::size_t>{59, 59, 59, 59, 59, 59, 46}));
  EXPECT_EQ(lengths("Oi"), std::vector<std::size_t>{2});  // one part, header and all
  // 134 + 128: the last part's 128 septets would leave seven bits spare, so
  // it takes the one before's last character.
  EXPECT_EQ(lengths(std::string(262, 'a')), (std::vector<std::size_t>{133, 129}));
  // One part of 64 septets gives its last character to a part of its own.
  EXPECT_EQ(lengths(std::string(64, 'a')), (std::vector<std::size_t>{63, 1}));
  // A part before the last that would end so gives its last character on:
  // in a whole message's room, 152 septets where the € does not fit.
  std::vector<std::size_t> whole;
  for (const std::string &part : split_parts(std::string(152, 'a') + "€" + std::string(10, 'b'),
                                             {.septets_from_octets = true}))
    whole.push_back(characters(part));
  EXPECT_EQ(whole, (std::vector<std::size_t>{151, 12}));
  for (std::size_t n = 1; n <= 700; ++n) {
    const std::string text(n, n % 3 == 0 ? 'x' : 'y');
    for (const std::string &part : split_parts(text + "{", room)) {
      const std::size_t septets = to_septets(part)->size();
      EXPECT_NE((header_septets(6) + septets) % 8, 7u) << n;
      EXPECT_LE(septets, 134u) << n;
    }
  }
  EXPECT_TRUE(split_parts("", room).empty());
  EXPECT_TRUE(split_parts("\xC3", room).empty());
}

}  // namespace
