// Pure parts of the IMS and configuration family: caller text checks, the
// choice of profile, the parsers of the replies and the sending of a file in
// pieces. Nothing here touches the port or the lock, or prints.
#pragma once

#include <cstddef>

namespace quorvel::ops {

// ------------------------------------------------------------ caller text --

// Whether `name` names a file of the upload directory itself: not empty,
// not "." or "..", no '/', and fit for a quoted field of `longest`
// characters (see fits_quotes).
bool is_upload_name(const char *name, std::size_t longest);

// --------------------------------------------------------------- profiles --

// Whether `text` contains `part`, letters compared without regard to case.
bool contains_ignoring_case(const char *text, const char *part);

// The quoted name of the profile for a carrier: "\"ZAV_Brasil_VoLTE\"" when
// the carrier's name contains "ZAV" in any case, "\"ROW_Generic_3GPP\""
// otherwise.
const char *profile_for(const char *carrier);

// Marks the profile in the module's list (case-insensitive): *present = 1
// when the list names it, *selected = 1 when its entry has 1,1 right before
// the name. Neither output is ever set to 0.
//   "+QMBNCFG: \"List\",1,1,1,\"ZAV_Brasil_VoLTE\",0x0A01080A,20240115"
//     -> present and selected
//   "+QMBNCFG: \"List\",1,0,1,\"ZAV_Brasil_VoLTE\",0x0A01080A,20240115"
//     -> present only
void parse_profile_list(const char *reply, const char *quoted_profile, int *selected, int *present);

// ------------------------------------------------------------ IMS and PDP --

// The IMS setting and the state after it:
//   "+QCFG: \"ims\",1,0"  ->  config 1, state 0
//   "+QCFG: \"ims\",1"    ->  config 1, state untouched
// 0 when at least the setting was there; -1, both untouched, without
// "+QCFG:" or without a number after the setting's name.
int parse_ims_setting(const char *reply, int *config, int *state);

// The first quoted address of context 2, without its quotes:
//   "+CGPADDR: 2,\"10.46.0.9\",\"38.0.16.80.0.0.0.0.0.0.0.0.0.0.0.1\""  ->  "10.46.0.9"
// 0 with the address in `address` (at most kImsAddressLongest characters
// and the terminator); -1, `address` untouched, when there is no
// "+CGPADDR: 2" line, it carries no quoted address (an inactive context),
// the address is empty, longer than that or not closed by its quote.
inline constexpr std::size_t kImsAddressLongest = 63;
int parse_ims_address(const char *reply, char *address);

// ------------------------------------------------------------ the upload --

// The module takes an uploaded file in pieces of this many bytes.
inline constexpr std::size_t kUploadPiece = 6;

// Sends the `length` bytes at `bytes` in order, in pieces of kUploadPiece
// bytes (the last holds the remaining 1 to kUploadPiece), each through one
// call of `write(const char *bytes, std::size_t size)`, which returns whether
// the piece went out. True once every byte was sent; false as soon as a
// piece cannot be written.
template <typename Write>
bool send_in_pieces(const char *bytes, std::size_t length, Write write) {
  for (std::size_t position = 0; position < length;) {
    const std::size_t size = length - position < kUploadPiece ? length - position : kUploadPiece;
    if (!write(bytes + position, size)) return false;
    position += size;
  }
  return true;
}

}  // namespace quorvel::ops
