// Example TPDUs behind their service centre prefix, in hexadecimal, that
// both the codec's tests and the message store's read.
#pragma once

namespace modemsim::testing {

// An SMS-DELIVER whose user data header holds two elements: application
// ports (element 5: to 2948, from 9200) and the first of three parts
// (reference 0x42), then 8-bit data.
inline constexpr char kPorted[] =
    "07915511999909F0440D91551289887877F70004721040716121000E0B05040B8423F0000342030101FF";

// The status report of TS 23.040 9.2.2.3 for message 214 to +31628870634:
// taken at 11/01/11,17:59:15+04, delivered at 17:59:17, status 0.
inline constexpr char kReport[] =
    "07911326040000F006D60B911326880736F4111011719551401110117195714000";

}  // namespace modemsim::testing
