// The message codec and the character sets, tested directly: septet
// packing at every fill, the alphabet and its extension table, UCS2,
// addresses, time stamps, concatenation headers, whole PDUs both ways
// and malformed ones.
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "sms/charset.hpp"
#include "sms/pdu.hpp"

namespace {

using namespace modemsim::detail::sms;

std::string hex(std::string_view octets) {
  return to_hex(octets);
}

// A PDU that fails to decode is recorded as a failure with its reason, and an empty Message comes
// back so that the caller's checks still run. ASSERT_ macros would not compile here, since they
// need a function returning void.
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
  // The first octet counts the service centre octets after it and is not part of the TPDU itself.
  // kDeliver is 36 octets and starts with 07, so its TPDU is 36 - 1 - 7 = 28 octets.
  const int centre = std::stoi(std::string(pdu.substr(0, 2)), nullptr, 16);
  return static_cast<int>(pdu.size() / 2) - 1 - centre;
}

TEST(Septets, PackAndUnpackAtEveryFill) {
  EXPECT_EQ(hex(pack_septets(*to_septets("hellohello"))), "E8329BFD4697D9EC37");
  // Fill bits are zero bits below the first septet. A is 41 and B is 42, together 2141 as a 14-bit
  // number. Shifted up by 6 it is 85040, stored low octet first as 40 50 08.
  EXPECT_EQ(hex(pack_septets("AB", 6)), "405008");
  EXPECT_EQ(hex(pack_septets("A", 1)), "82");
  // The braces take an escape and a code, so these 21 characters become 23 septets. Some prefixes
  // below end between the two, which is fine because packing works on septets and not on
  // characters.
  const std::string text = *to_septets("Reuniao as 10h, {ok}?");
  for (int fill = 0; fill <= 6; ++fill) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      const std::string septets = text.substr(0, n);
      const std::string packed = pack_septets(septets, fill);
      // The bits are rounded up to whole octets: 2 septets at fill 6 are 20 bits, so 3 octets.
      // With no septets the subtraction cancels the fill, because an empty text packs to nothing
      // whatever the fill.
      EXPECT_EQ(packed.size(), (fill + 7 * n + 7) / 8 - (n == 0 ? (fill + 7) / 8 : 0))
          << "fill " << fill << ", " << n << " septets";
      // The septet count has to be passed in because the octets do not settle it: at fill 0, both
      // 7 and 8 septets take 7 octets.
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
    // Ends the test here, before an empty optional is dereferenced below.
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
  // A character beyond 16 bits becomes two units, high octet first. U+1F600 less 10000 is F600;
  // its upper ten bits 3D give D83D and its lower ten bits 200 give DE00.
  EXPECT_EQ(hex(*to_ucs2("😀")), "D83DDE00");
  EXPECT_EQ(from_ucs2(*from_hex("D83DDE00")), "😀");
  // The length is given because a view made from the bare literal would stop at the zero octet and
  // be empty.
  EXPECT_EQ(from_ucs2(std::string_view("\x00", 1)), std::nullopt);  // odd
  EXPECT_EQ(from_ucs2(*from_hex("D83D0041")), std::nullopt);        // a high surrogate alone
  EXPECT_EQ(from_ucs2(*from_hex("DE00")), std::nullopt);            // a low one first
  EXPECT_EQ(from_hex("0A1"), std::nullopt);
  EXPECT_EQ(from_hex("0G"), std::nullopt);
  EXPECT_EQ(hex(*from_hex("0a1B")), "0A1B");
}

TEST(TimeStamps, SemiOctetsWithTheZoneSign) {
  // Digits are stored in swapped pairs, so 24 becomes 42. The zone counts quarter hours, and a
  // minus sets bit 3 of its octet: -12 swaps to 21, and the sign makes it 29.
  EXPECT_EQ(hex(*encode_time("24/01/05,10:00:00-12")), "42105001000029");
  EXPECT_EQ(decode_time(*from_hex("42105001000029")), "24/01/05,10:00:00-12");
  EXPECT_EQ(decode_time(*from_hex("99309251619580")), "99/03/29,15:16:59+08");
  // In turn: a blank for the comma, no zone, a one-digit month, and a zone whose tens digit 8
  // would need the bit that holds the sign.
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
// 00 is the empty service centre and 11 marks a submit with a relative validity, which is the AA
// near the end. The 0A after it counts ten septets, packed in the last nine octets.
constexpr char kSubmit[] = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";

TEST(Pdu, DecodesAndEncodesTheClassicExamples) {
  const Message deliver = decoded(kDeliver, tpdu_length(kDeliver));
  EXPECT_TRUE(deliver.deliver);
  // The F in the last octet only pads the odd eleventh digit and is dropped. Type 91 puts the plus
  // in front; the sender below has type C8 and gets none.
  EXPECT_EQ(deliver.service_centre, (Address{"+27381000015", 0x91}));
  EXPECT_EQ(deliver.address, (Address{"27838890001", 0xC8}));
  EXPECT_EQ(deliver.time_stamp, "99/03/29,15:16:59+08");
  EXPECT_EQ(deliver.text, "hellohello");
  // Encoding must give back the same digits, so the address types and the service centre have to
  // survive decoding.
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
  // Bits 3 and 4 of the first octet select the form, on top of the 01 of a submit: 10 relative, 08
  // enhanced, 18 absolute. The enhanced value is built with its length because it contains zero
  // octets.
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
    // No service centre is set, so one octet 00 comes first and the TPDU starts at the third
    // digit.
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
  // The length counts septets in the 7-bit alphabet and octets in the others. "Parte um" has 8
  // septets after a 6-octet header, whose 48 bits take up 7 septets, so 15 or 0F. "ção" is 6
  // octets after 6, so 0C.
  const char *user_data;  // the UDL and the header
};

TEST(Pdu, ConcatenationHeadersInEachAlphabet) {
  // A reference above FF, such as 1234, needs the 16-bit header, which is one octet longer.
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

TEST(Pdu, TheAlphabetFollowsTheText) {
  EXPECT_EQ(dcs_for("Chego as 10 {ok}"), 0);
  EXPECT_EQ(dcs_for("Reunião"), 8);
  // Below 40, bits 2 and 3 choose the alphabet and the class bits of 10 and 18 do not matter. In
  // the F group bit 2 alone decides, while the D and E groups fix the alphabet themselves.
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
  // A reserved alphabet, a compressed text and a reserved group: no alphabet is reported for them.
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
  // Apart from the cases about the length itself, the length given fits the octets present, so the
  // check named is the one that must refuse. A user data length of 0B, for instance, means 11
  // septets or 77 bits, which need 10 octets where 9 follow. Compression has its own error, 303,
  // even with no text.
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

struct SetCase {
  const char *set;
  const char *utf8;
  // A std::string because the GSM form of @ is a zero octet, which would end a plain C string.
  std::string wire;
};

TEST(CharacterSets, TextsTravelInTheSetTheHostChose) {
  // UCS2 travels as hexadecimal text, four digits to a unit, while GSM has one septet in an octet,
  // unpacked.
  for (const SetCase &c :
       {SetCase{"UCS2", "Olá", "004F006C00E1"}, SetCase{"UCS2", "*144#", "002A0031003400340023"},
        SetCase{"GSM", "@£$", std::string("\x00\x01\x02", 3)}, SetCase{"GSM", "10€", "10\x1B\x65"},
        SetCase{"8859-1", "Ação", "A\xE7\xE3o"}, SetCase{"IRA", "Chego as 10", "Chego as 10"}}) {
    EXPECT_EQ(to_set(c.utf8, c.set), c.wire) << c.set << " " << c.utf8;
    EXPECT_EQ(from_set(c.wire, c.set), c.utf8) << c.set << " " << c.utf8;
  }
  // A character the set lacks becomes one question mark, however many UTF-8 octets it had. Reading
  // is stricter: malformed input gives nothing at all.
  EXPECT_EQ(to_set("a☺", "GSM"), "a?");
  EXPECT_EQ(to_set("a☺", "8859-1"), "a?");
  EXPECT_EQ(from_set("004", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("00ZZ", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("\x80", "GSM"), std::nullopt);
}

}  // namespace
