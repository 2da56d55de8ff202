// What the files of the messaging family share: the errors of 3GPP TS
// 27.005, the card's guard over the stores, how a stored message reads in
// PDU and in text mode (messaging_views.cpp), sending and storing
// (messaging_sending.cpp), and what the network sends by itself: new
// messages, status reports, and what becomes of them while the host
// acknowledges them or not (messaging_network.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/support.hpp"
#include "sms/pdu.hpp"

namespace modemsim::detail::messaging {

// +CMS ERROR codes of TS 27.005 3.2.5.
inline constexpr int kSmsOperationNotAllowed = 302;
inline constexpr int kSmsOperationNotSupported = 303;
inline constexpr int kInvalidPduModeParameter = 304;
inline constexpr int kInvalidTextModeParameter = 305;
inline constexpr int kSmsSimNotInserted = 310;
inline constexpr int kSmsSimPinRequired = 311;
inline constexpr int kSmsSimFailure = 313;
inline constexpr int kSmsSimPukRequired = 316;
inline constexpr int kInvalidMemoryIndex = 321;
inline constexpr int kMemoryFull = 322;
inline constexpr int kNoNetworkService = 331;
inline constexpr int kNoAcknowledgementExpected = 340;

using StoredMessage = Model::StoredMessage;

// The statuses, in the order of their numbers in PDU mode (0 to 3; 4 is
// "ALL").
inline constexpr std::string_view kStatuses[] = {"REC UNREAD", "REC READ", "STO UNSENT",
                                                 "STO SENT"};
inline constexpr int kAllStatuses = 4;

inline Reply cms(int code) {
  return Reply().cms_error(code);
}

// The SMS commands need the card, unlocked: the errors of TS 27.005.
std::optional<Reply> store_unusable(const Model &m);

bool is_address(std::string_view address);
bool is_received(const StoredMessage &message);  // by its status, "REC ..."
int capacity(const Model &m, std::string_view memory);
// The message at a place of a store, or nullptr.
const StoredMessage *stored_at(const Model &m, std::string_view memory, int index);
StoredMessage *stored_at(Model &m, std::string_view memory, int index);
// The first free place of a store, or 0 when it is full; how many are free.
int free_place(const Model &m, std::string_view memory);
int free_places(const Model &m, std::string_view memory);

// A text of the model as the host reads it in the current character set.
std::string in_set(const Model &m, std::string_view utf8);

// The service centre's time stamp of now, "yy/MM/dd,hh:mm:ss+zz" (the
// zone in quarters of an hour).
std::string time_stamp();

// The module's service centre, as a TPDU's prefix names it.
sms::Address service_centre(const Model &m);

// ----------------------------------------------------------- sending --

// AT+CMGS, AT+CMGW (with and without arguments) and AT+CMSS
// (messaging_sending.cpp).
Reply send_message(Request &r);
Reply write_message(Request &r);
Reply write_empty(Request &r);
Reply send_stored(Request &r);

// ------------------------------------------------------------- views --

using Tpdu = std::variant<sms::Message, sms::StatusReport>;

// A message as the module stores it from the octets of its TPDU (behind
// the service centre prefix): its fields say what the TPDU holds. Nothing,
// and why in `error`, for octets that are no TPDU.
std::optional<StoredMessage> kept(std::string_view octets, std::string status, std::string memory,
                                  std::string &error);

// A stored message's TPDU: the one it is kept as, or one made of its
// fields (a longer text of the model is cut to one message).
Tpdu tpdu_of(const Model &m, const StoredMessage &message);

// As PDU mode shows it: the hexadecimal, byte for byte what was kept, and
// the length of its TPDU.
sms::Encoded pdu_of(const Model &m, const StoredMessage &message);

// As text mode shows it (TS 27.005 3.1, 3.4.2, 3.4.3): the +CMGL and the
// +CMGR answer, each its header line and the data with their CR LF, and
// +CMT or +CDS (framed) for one shown at once.
std::string listed(const Model &m, const StoredMessage &message);
std::string read_out(const Model &m, const StoredMessage &message);
std::string shown_at_once(const Model &m, const StoredMessage &message);

// ------------------------------------------------- from the network --

// "deliver [OPTION=VALUE]... SENDER TEXT" and "report [OUTCOME] [MR]".
std::string deliver(ControlRequest &r);
std::string report(ControlRequest &r);

// A message handed to the network: its status report, if it asked for
// one, is due after the delay the state says.
void await_report(Model &m, Model::SentMessage &sent);

// AT+CSMS and AT+CNMA, and what the acknowledgement's TPDU after the
// prompt gets.
Reply service_query(Request &r);
Reply service_set(Request &r);
Reply services(Request &r);
Reply acknowledge(Request &r);
Reply acknowledgement_text(std::string_view hex, int length, Model &m, Interpreter &interp);

// The reports due by `now` and the acknowledgement that did not come.
Reply network_due(Model &m, Interpreter &interp, Clock::time_point now);

}  // namespace modemsim::detail::messaging
