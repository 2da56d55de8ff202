// The message codec and the character sets, tested directly: septet
// packing at every fill, the alphabet and its extension table, UCS2,
// addresses, time stamps, concatenation headers, whole PDUs both ways
// and malformed ones.
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sms/charset.hpp"
#include "sms/pdu.hpp"

namespace {

using namespace modemsim::detail::sms;

std::string hex(std::string_view octets) {
  return to_hex(octets);
}

Message decoded(std::string_view pdu, int length) {
  auto result = decode(pdu, length);
  if (const auto *error = std::get_if<PduError>(&result)) {
    ADD_FAILURE() << pdu << ": " << error->why;
    return {};
  }
  return std::get<Message>(result);
}

// The length of the TPDU behind a service centre prefix.
int tpdu_length(std::string_view pdu) {
  const int centre = std::stoi(std::string(pdu.substr(0, 2)), nullptr, 16);
  return static_cast<int>(pdu.size() / 2) - 1 - centre;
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

TEST(TimeStamps, SemiOctetsWithTheZoneSign) {
  EXPECT_EQ(hex(*encode_time("24/01/05,10:00:00-12")), "42105001000029");
  EXPECT_EQ(decode_time(*from_hex("42105001000029")), "24/01/05,10:00:00-12");
  EXPECT_EQ(decode_time(*from_hex("99309251619580")), "99/03/29,15:16:59+08");
  for (const char *bad : {"24/01/05 10:00:00-12", "24/01/05,10:00:00", "24/1/05,10:00:00+00",
                          "24/01/05,10:00:00+80"}) {
    EXPECT_EQ(encode_time(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(decode_time(*from_hex("421050010000A1")), std::nullopt);  // a digit above 9
}

// Two classic PDUs: an SMS-DELIVER with its service centre and an
// SMS-SUBMIT without one (the module's own then), in the default alphabet.
constexpr char kDeliver[] =
    "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
constexpr char kSubmit[] = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";

TEST(Pdu, DecodesAndEncodesTheClassicExamples) {
  const Message deliver = decoded(kDeliver, tpdu_length(kDeliver));
  EXPECT_TRUE(deliver.deliver);
  EXPECT_EQ(deliver.service_centre, (Address{"+27381000015", 0x91}));
  EXPECT_EQ(deliver.address, (Address{"27838890001", 0xC8}));
  EXPECT_EQ(deliver.time_stamp, "99/03/29,15:16:59+08");
  EXPECT_EQ(deliver.text, "hellohello");
  EXPECT_EQ(encode(deliver).hex, kDeliver);
  EXPECT_EQ(encode(deliver).tpdu_length, tpdu_length(kDeliver));

  const Message submit = decoded(kSubmit, 23);
  EXPECT_FALSE(submit.deliver);
  EXPECT_EQ(submit.service_centre, std::nullopt);
  EXPECT_EQ(submit.address, (Address{"+46708251358", 145}));
  EXPECT_EQ(submit.validity, Validity(RelativeValidity{0xAA}));
  EXPECT_EQ(submit.text, "hellohello");
  EXPECT_EQ(encode(submit).hex, kSubmit);
}

struct ValidityCase {
  const char *name;
  Validity validity;
  const char *first_octet;
};

TEST(Pdu, EveryValidityPeriodFormRoundTrips) {
  for (const ValidityCase &c :
       {ValidityCase{"none", std::monostate{}, "01"},
        ValidityCase{"relative", RelativeValidity{167}, "11"},
        ValidityCase{"enhanced", EnhancedValidity{std::string("\x01\x02\x00\x00\x00\x00\x00", 7)},
                     "09"},
        ValidityCase{"absolute", AbsoluteValidity{"24/12/31,23:59:00+00"}, "19"}}) {
    Message submit{.deliver = false, .address = address_of("+5511912345678"), .reference = 7};
    submit.validity = c.validity;
    submit.text = "Oi";
    const Encoded encoded = encode(submit);
    EXPECT_EQ(encoded.hex.substr(2, 2), c.first_octet) << c.name;
    const Message back = decoded(encoded.hex, encoded.tpdu_length);
    EXPECT_EQ(back.validity, c.validity) << c.name;
    EXPECT_EQ(back.reference, 7) << c.name;
    EXPECT_EQ(back.text, "Oi") << c.name;
  }
}

struct PartCase {
  const char *name;
  int dcs;
  Concatenation part;
  const char *text;
  const char *user_data;  // the UDL and the header
};

TEST(Pdu, ConcatenationHeadersInEachAlphabet) {
  for (const PartCase &c :
       {PartCase{"7-bit, 8-bit reference", 0, {0x42, 2, 1}, "Parte um", "0F050003420201"},
        PartCase{"7-bit, 16-bit reference", 0, {0x1234, 3, 3}, "fim", "0B06080412340303"},
        PartCase{"UCS2", 8, {9, 2, 2}, "ção", "0C050003090202"},
        PartCase{"8-bit", 4, {1, 2, 1}, "\x01\xFF", "08050003010201"}}) {
    Message deliver{.address = address_of("+5521912345678"),
                    .dcs = c.dcs,
                    .time_stamp = "24/01/05,10:05:00-12",
                    .part = c.part,
                    .text = c.text};
    const Encoded encoded = encode(deliver);
    EXPECT_NE(encoded.hex.find(c.user_data), std::string::npos) << c.name << ": " << encoded.hex;
    const Message back = decoded(encoded.hex, encoded.tpdu_length);
    EXPECT_EQ(back.part, c.part) << c.name;
    EXPECT_EQ(back.text, c.text) << c.name;
  }
}

TEST(Pdu, OneMessageCarries160SeptetsOr70Ucs2Characters) {
  EXPECT_EQ(first_message(std::string(170, 'a')), std::string(160, 'a'));
  EXPECT_EQ(first_message(std::string(159, 'a') + "€"), std::string(159, 'a'));  // ESC and code
  EXPECT_EQ(first_message("ã" + std::string(80, 'b')), "ã" + std::string(69, 'b'));
  EXPECT_EQ(first_message("Oi"), "Oi");
  // Longer user data than one message: refused.
  const Encoded longest =
      encode({.deliver = false, .address = address_of("190"), .text = std::string(160, 'a')});
  EXPECT_TRUE(std::holds_alternative<Message>(decode(longest.hex, longest.tpdu_length)));
  std::string over = longest.hex;
  over.replace(over.size() - 140 * 2 - 2, 2, "A1");  // UDL 161
  over += "00";
  EXPECT_TRUE(std::holds_alternative<PduError>(decode(over, longest.tpdu_length + 1)));
}

TEST(Pdu, TheAlphabetFollowsTheText) {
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
}

struct BadCase {
  const char *name;
  std::string pdu;
  int length;
  int cms;
};

TEST(Pdu, MalformedPdusGetTheModulesErrors) {
  const std::string submit = kSubmit;
  for (const BadCase &c : {
           BadCase{"odd length", submit.substr(0, submit.size() - 1), 23, 304},
           BadCase{"bad hex", "0011000B916407281553F80000AA0AE8329BFD4697D9EC3G", 23, 304},
           BadCase{"length byte too small", submit, 22, 304},
           BadCase{"length byte too large", submit, 24, 304},
           BadCase{"user data length too long", "0011000B916407281553F80000AA0BE8329BFD4697D9EC37",
                   23, 304},
           BadCase{"user data cut short", submit.substr(0, submit.size() - 2), 22, 304},
           BadCase{"service centre past the end", "0F11", 0, 304},
           BadCase{"a status report", "0002000B916407281553F8", 10, 304},
           BadCase{"address cut short", "0011000B9164", 5, 304},
           BadCase{"empty", "", 0, 304},
           BadCase{"compressed text", "0011000B916407281553F80020AA00", 14, 303},
       }) {
    const auto result = decode(c.pdu, c.length);
    ASSERT_TRUE(std::holds_alternative<PduError>(result)) << c.name;
    EXPECT_EQ(std::get<PduError>(result).cms, c.cms) << c.name;
  }
}

// An SMS-DELIVER whose user data header holds two elements: application
// ports (element 5: to 2948, from 9200) and the first of three parts
// (reference 0x42), then 8-bit data.
constexpr char kPortedPart[] =
    "07915511999909F0440D91551289887877F70004721040716121000E0B05040B8423F0000342030101FF";

TEST(Pdu, AUserDataHeaderIsKeptAsItCame) {
  const Message part = decoded(kPortedPart, tpdu_length(kPortedPart));
  EXPECT_EQ(part.first_octet, 0x44);
  EXPECT_EQ(hex(part.header), "0B05040B8423F00003420301");
  EXPECT_EQ(part.part, (Concatenation{0x42, 3, 1}));
  EXPECT_EQ(hex(part.user_data), "0B05040B8423F0000342030101FF");
  EXPECT_EQ(hex(part.text), "01FF");
  EXPECT_EQ(encode(part).hex, kPortedPart);  // the header as it came, not one made anew
  Message made = part;
  made.header.clear();  // made from the concatenation alone
  EXPECT_NE(encode(made).hex.find("0805000342030101FF"), std::string::npos) << encode(made).hex;
}

TEST(Pdu, HeadersWhoseElementsDoNotAddUpAreRefused) {
  EXPECT_EQ(read_header(*from_hex("050003420301")), (HeaderElements{Concatenation{0x42, 3, 1}}));
  EXPECT_EQ(read_header(*from_hex("06080412340302")),
            (HeaderElements{Concatenation{0x1234, 3, 2}}));
  EXPECT_EQ(read_header(*from_hex("0401020304")), HeaderElements{});  // another element only
  for (const char *bad : {"", "05000342", "0300050102", "0200", "0608041234030200"}) {
    EXPECT_EQ(read_header(*from_hex(bad)), std::nullopt) << bad;
  }
}

// The status report of TS 23.040 9.2.2.3 for message 214 to +31628870634:
// taken at 11/01/11,17:59:15+04, delivered at 17:59:17, status 0.
constexpr char kReport[] = "07911326040000F006D60B911326880736F4111011719551401110117195714000";

TEST(Pdu, StatusReportsBothWays) {
  auto result = decode_stored(*from_hex(kReport));
  ASSERT_TRUE(std::holds_alternative<StatusReport>(result));
  const StatusReport report = std::get<StatusReport>(result);
  EXPECT_EQ(report.service_centre, (Address{"+31624000000", 0x91}));
  EXPECT_EQ(report.first_octet, 0x06);
  EXPECT_EQ(report.reference, 214);
  EXPECT_EQ(report.recipient, (Address{"+31628870634", 0x91}));
  EXPECT_EQ(report.time_stamp, "11/01/11,17:59:15+04");
  EXPECT_EQ(report.discharge, "11/01/11,17:59:17+04");
  EXPECT_EQ(report.status, kDelivered);
  EXPECT_EQ(encode(report).hex, kReport);
  EXPECT_EQ(encode(report).tpdu_length, 25);
  // decode() takes what a host sends, never a status report; decode_stored
  // takes one that is whole.
  EXPECT_TRUE(std::holds_alternative<PduError>(decode(kReport, 25)));
  const std::string cut = std::string(kReport).substr(0, std::strlen(kReport) - 2);
  EXPECT_TRUE(std::holds_alternative<PduError>(decode_stored(*from_hex(cut))));
  EXPECT_TRUE(std::holds_alternative<Message>(decode_stored(*from_hex(kSubmit))));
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

TEST(Pdu, ALongTextIsSplitIntoParts) {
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

struct SetCase {
  const char *set;
  const char *utf8;
  std::string wire;
};

TEST(CharacterSets, TextsTravelInTheSetTheHostChose) {
  for (const SetCase &c :
       {SetCase{"UCS2", "Olá", "004F006C00E1"}, SetCase{"UCS2", "*144#", "002A0031003400340023"},
        SetCase{"GSM", "@£$", std::string("\x00\x01\x02", 3)}, SetCase{"GSM", "10€", "10\x1B\x65"},
        SetCase{"8859-1", "Ação", "A\xE7\xE3o"}, SetCase{"IRA", "Chego as 10", "Chego as 10"}}) {
    EXPECT_EQ(to_set(c.utf8, c.set), c.wire) << c.set << " " << c.utf8;
    EXPECT_EQ(from_set(c.wire, c.set), c.utf8) << c.set << " " << c.utf8;
  }
  EXPECT_EQ(to_set("a☺", "GSM"), "a?");
  EXPECT_EQ(to_set("a☺", "8859-1"), "a?");
  EXPECT_EQ(from_set("004", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("00ZZ", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("\x80", "GSM"), std::nullopt);
}

}  // namespace
