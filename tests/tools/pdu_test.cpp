// The simulator's message codec and the host's character sets, tested
// directly: addresses, time stamps, validity periods, concatenation headers
// in each alphabet, whole PDUs and status reports both ways, and malformed
// ones. The texts' codec below them (septets, the alphabet, UCS2) is tested
// in sms_codec_test.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "example_tpdus.hpp"
#include "sms/charset.hpp"
#include "sms/pdu.hpp"

namespace {

using namespace modemsim::detail::sms;
using modemsim::testing::kPorted;
using modemsim::testing::kReport;

std::string hex(std::string_view octets) {
  return to_hex(octets);
}

// A PDU that does not decode is reported with its reason but does not end the test: the caller
// goes on with an empty Message, so its own expectations may fail as well.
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
  // The first octet counts the octets of the service centre behind it, and the TPDU length
  // includes neither. kDeliver has 36 octets and begins with 07: 36 - 1 - 7 = 28.
  const int centre = std::stoi(std::string(pdu.substr(0, 2)), nullptr, 16);
  return static_cast<int>(pdu.size() / 2) - 1 - centre;
}

TEST(TimeStamps, SemiOctetsWithTheZoneSign) {
  // Each octet holds two digits, the first in its low half, so year 24 travels as 42. The zone
  // counts quarters of an hour with its sign in bit 3: 12 swapped is 21, and the minus makes it
  // 29.
  EXPECT_EQ(hex(*encode_time("24/01/05,10:00:00-12")), "42105001000029");
  EXPECT_EQ(decode_time(*from_hex("42105001000029")), "24/01/05,10:00:00-12");
  EXPECT_EQ(decode_time(*from_hex("99309251619580")), "99/03/29,15:16:59+08");
  // In turn: no comma, no zone, a month of one digit, and a zone whose tens digit does not fit the
  // three bits the sign leaves it.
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
// 00 is no service centre, 11 an SMS-SUBMIT with a relative validity period, 00 the reference, 0B
// 91 and six octets the number, then protocol, alphabet, validity AA and 0A septets. Ten septets
// are 70 bits and fill nine octets, which makes a TPDU of 23. The malformed cases below are
// variations on this PDU.
constexpr char kSubmit[] = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";

TEST(Pdu, DecodesAndEncodesTheClassicExamples) {
  const Message deliver = decoded(kDeliver, tpdu_length(kDeliver));
  EXPECT_TRUE(deliver.deliver);
  EXPECT_EQ(deliver.service_centre, (Address{"+27381000015", 0x91}));
  // The length of this address counts digits (0B is eleven), that of the service centre octets.
  // Type C8 is not the international 91, so the number has no plus, and the type has to be kept
  // for the PDU to encode the same.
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
  // Bits 3 and 4 of the first octet name the form: 01 for none, with 10 added for relative, 08 for
  // enhanced and 18 for absolute. The enhanced period is given with its length of 7 because a
  // plain literal would end at its first zero octet.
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
    // Without a service centre the PDU begins with 00, so the first octet of the TPDU is
    // characters 2 and 3.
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
  // Reference, number of parts, number of this part: {0x42, 2, 1} goes out as 42 02 01.
  Concatenation part;
  const char *text;
  const char *user_data;  // the UDL and the header
};

TEST(Pdu, ConcatenationHeadersInEachAlphabet) {
  // In the 7-bit alphabet the UDL counts septets, the header padded to a whole one: 6 octets are
  // 48 bits, so 7 septets, and the 8 of the text make 0F. A reference above 255 takes the 16-bit
  // element, a header of 7 octets or 8 septets: 8 + 3 = 0B. The other alphabets count octets: 6 +
  // 6 = 0C and 6 + 2 = 08.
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

TEST(Pdu, UserDataLongerThanOneMessageIsRefused) {
  const Encoded longest =
      encode({.deliver = false, .address = address_of("190"), .text = std::string(160, 'a')});
  EXPECT_TRUE(std::holds_alternative<Message>(decode(longest.hex, longest.tpdu_length)));
  std::string over = longest.hex;
  // 160 septets fill 140 octets, the last 280 characters, and the UDL is the two before them. It
  // is replaced before the PDU grows, since its place is counted from the end. 161 septets need
  // 141 octets, which the added one supplies, so only the limit is left to refuse the PDU.
  over.replace(over.size() - 140 * 2 - 2, 2, "A1");  // UDL 161
  over += "00";
  EXPECT_TRUE(std::holds_alternative<PduError>(decode(over, longest.tpdu_length + 1)));
}

struct BadCase {
  const char *name;
  std::string pdu;
  int length;
  int cms;
};

TEST(Pdu, MalformedPdusGetTheModulesErrors) {
  const std::string submit = kSubmit;
  // Where user data or an address is cut short, the length given is that of what remains, so the
  // length alone does not give the case away. 0B septets are 77 bits and need ten octets where
  // nine follow; 0F announces 15 octets of service centre where one follows. Data coding 20 is
  // compressed text, which gets 303 and not 304.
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

TEST(Pdu, AUserDataHeaderIsKeptAsItCame) {
  const Message part = decoded(kPorted, tpdu_length(kPorted));
  EXPECT_EQ(part.first_octet, 0x44);
  // The header includes its length octet: 0B is eleven, six octets for the first element and five
  // for the concatenation.
  EXPECT_EQ(hex(part.header), "0B05040B8423F00003420301");
  EXPECT_EQ(part.part, (Concatenation{0x42, 3, 1}));
  EXPECT_EQ(hex(part.user_data), "0B05040B8423F0000342030101FF");
  EXPECT_EQ(hex(part.text), "01FF");
  EXPECT_EQ(encode(part).hex, kPorted);  // the header as it came, not one made anew
  Message made = part;
  // An empty header makes encode() build one from the concatenation, so the other element is lost:
  // 6 octets of header and 2 of data give a UDL of 08.
  made.header.clear();  // made from the concatenation alone
  EXPECT_NE(encode(made).hex.find("0805000342030101FF"), std::string::npos) << encode(made).hex;
}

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
  // First octet and reference 2, recipient 2 + 6, two time stamps of 7 each, status 1: 25.
  EXPECT_EQ(encode(report).tpdu_length, 25);
  // decode() takes what a host sends, never a status report; decode_stored
  // takes one that is whole.
  EXPECT_TRUE(std::holds_alternative<PduError>(decode(kReport, 25)));
  // Two characters are one whole octet, the status at the end, so the hex stays valid and the
  // missing field is what gets refused.
  const std::string cut = std::string(kReport).substr(0, std::strlen(kReport) - 2);
  EXPECT_TRUE(std::holds_alternative<PduError>(decode_stored(*from_hex(cut))));
  EXPECT_TRUE(std::holds_alternative<Message>(decode_stored(*from_hex(kSubmit))));
}

struct SetCase {
  const char *set;
  const char *utf8;
  // A std::string where the others are pointers, because @ is octet 0 in the GSM alphabet and
  // would end a C string.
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
  // A character the set lacks becomes one question mark, not one for each of its three UTF-8
  // bytes.
  EXPECT_EQ(to_set("a☺", "GSM"), "a?");
  EXPECT_EQ(to_set("a☺", "8859-1"), "a?");
  // Nothing is substituted on the way in: digits that are not in whole groups of four, a character
  // that is not hexadecimal, or an octet above 7F in a 7-bit alphabet refuse the whole text.
  EXPECT_EQ(from_set("004", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("00ZZ", "UCS2"), std::nullopt);
  EXPECT_EQ(from_set("\x80", "GSM"), std::nullopt);
}

}  // namespace
