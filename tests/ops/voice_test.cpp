// Calls and the audio path: the call-list scan on real-looking replies, then
// the exports against the simulator's calls, audio settings and NV items.
#include "ops/voice.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using modemsim::Call;

// ------------------------------------------------------------ the scan --

// A reply to "AT+CLCC" as the port delivers it: the echo, each entry on a
// line, then OK.
std::string call_list(const std::vector<std::string> &entries) {
  // With one entry this gives the echo, a blank gap, the entry, and "\n\nOK\n\n"; with none, the
  // gap is left out and the OK follows the echo directly. The scan thus meets both spacings.
  std::string reply = "AT+CLCC\n\n";
  if (!entries.empty()) reply += "\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i)
    reply += entries[i] + "\n\n";
  return reply + "\n\nOK\n\n";
}

// The digit in each name is the entry's index. The fields are index, direction, state and mode,
// then one these tests do not check, then the number and its type. Mode 0 is a voice call, 1 data
// and 2 fax, so of these four entries only this one can be chosen.
constexpr char kVoice1[] = "+CLCC: 1,0,0,0,0,\"+5511987654321\",145";
constexpr char kData1[] = "+CLCC: 1,1,0,1,0,\"*99#\",129";
constexpr char kFax2[] = "+CLCC: 2,1,0,2,0,\"1133334444\",129";
constexpr char kData3[] = "+CLCC: 3,0,0,1,0,\"*99#\",129";

// One reply and the call expected from it. With index -1 the remaining expectations are not looked
// at. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct ScanCase {
  std::string name;
  std::string reply;
  int index;  // of the voice call the scan settles on, -1 for none
  int state;
  int direction;
  std::string number;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase; without it a failure would show the raw bytes of the parameter.
void PrintTo(const ScanCase &c, std::ostream *out) {
  *out << c.name;
}

class VoiceCallScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(VoiceCallScan, SettlesOnTheFirstVoiceCall) {
  const ScanCase &c = GetParam();
  const std::optional<ops::CallEntry> call = ops::find_voice_call(c.reply);
  ASSERT_EQ(call.has_value(), c.index != -1);
  // The check above has already settled a case that expects no call, and the optional must not be
  // dereferenced when empty.
  if (!call) return;
  EXPECT_EQ(call->index, c.index);
  EXPECT_EQ(call->state, c.state);
  EXPECT_EQ(call->direction, c.direction);
  EXPECT_EQ(call->mode, 0);
  EXPECT_EQ(call->number, c.number);
}

// The cases fix three rules. The scan gives up after three entries, so a voice call in fourth
// place is not found. An entry of another mode is passed over even when it ends after its fifth
// field. A malformed entry ends the scan: the one cut before its mode hides the whole voice entry
// behind it. A number may be absent or empty, but not begun and left unfinished.
INSTANTIATE_TEST_SUITE_P(
    Ops, VoiceCallScan,
    ::testing::Values(
        ScanCase{"OneVoiceCall", call_list({kVoice1}), 1, 0, 0, "+5511987654321"},
        ScanCase{"DataThenVoice", call_list({kData1, "+CLCC: 2,1,4,0,0,\"1133334444\",129"}), 2, 4,
                 1, "1133334444"},
        ScanCase{"VoiceThirdOfThree", call_list({kData1, kFax2, "+CLCC: 3,0,3,0,0,\"190\",129"}), 3,
                 3, 0, "190"},
        ScanCase{"OnlyTheFourthIsVoice",
                 call_list({kData1, kFax2, kData3, "+CLCC: 4,0,0,0,0,\"190\",129"}), -1, 0, 0, ""},
        ScanCase{"EmptyList", call_list({}), -1, 0, 0, ""},
        ScanCase{"NoVoiceCall", call_list({kData1, kFax2}), -1, 0, 0, ""},
        ScanCase{"WithheldNumber", call_list({"+CLCC: 1,1,4,0,0,\"\",128"}), 1, 4, 1, ""},
        ScanCase{"NoNumberListed", call_list({"+CLCC: 1,1,4,0,0"}), 1, 4, 1, ""},
        // Entries shorter than the usual line are each still an entry.
        ScanCase{"ShortDataEntryThenVoice",
                 call_list({"+CLCC: 1,0,0,1,0", "+CLCC: 2,0,0,0,0,\"12\",129"}), 2, 0, 0, "12"},
        ScanCase{"EntryCutBeforeItsMode", call_list({"+CLCC: 1,0,0", kVoice1}), -1, 0, 0, ""},
        ScanCase{"NumberWithoutClosingQuote", call_list({"+CLCC: 1,0,0,0,0,\"+5511987"}), -1, 0, 0,
                 ""},
        ScanCase{"FieldNotANumber", call_list({"+CLCC: 1,x,0,0,0,\"190\",129"}), -1, 0, 0, ""},
        ScanCase{"CommaWithoutNumber", call_list({"+CLCC: 1,0,0,0,0,"}), -1, 0, 0, ""},
        ScanCase{"ErrorReply", "AT+CLCC\n\n\n\nERROR\n\n", -1, 0, 0, ""}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return info.param.name; });

TEST(VoiceCallAt, ReportsOnlyTheEntryOfThatIndex) {
  // Index 10 stands first on purpose: a comparison of leading characters would take it for index 1
  // and report state 0 and number 190 instead of 4 and 192.
  const std::string beside =
      call_list({"+CLCC: 10,0,0,0,0,\"190\",129", "+CLCC: 1,1,4,0,0,\"192\",129"});
  const std::optional<ops::CallEntry> one = ops::find_voice_call_at(beside, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->state, 4);
  EXPECT_EQ(one->number, "192");
  const std::optional<ops::CallEntry> ten = ops::find_voice_call_at(beside, 10);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->state, 0);

  // The same risk with no entry 1 to find: the result must be empty, not entry 10.
  EXPECT_FALSE(ops::find_voice_call_at(call_list({"+CLCC: 10,0,0,0,0,\"190\",129"}), 1));
  EXPECT_FALSE(ops::find_voice_call_at(beside, 11));
  // A data call's index names the data call, not the voice call after it.
  EXPECT_FALSE(ops::find_voice_call_at(call_list({kData1, kFax2, kVoice1}), 1));
  // The first entry has the index asked for but ends before its mode. The lookup fails there and
  // does not go on to the complete entry with the same index.
  EXPECT_FALSE(ops::find_voice_call_at(call_list({"+CLCC: 1,0", kVoice1}), 1));
  EXPECT_FALSE(ops::find_voice_call_at(call_list({}), 1));
}

// ------------------------------------------------------------- calls --

using Calls = ModemTest;

// Builds a voice call for the simulator's list, with the arguments in the order of the reply's
// fields: index, direction (1 is incoming), state.
Call voice(int index, int direction, int state, std::string number) {
  return Call{.index = index,
              .direction = direction,
              .state = state,
              .mode = 0,
              .number = std::move(number)};
}
// Builds an outgoing, active call that is not voice, given mode 1 or 2, to stand before the voice
// calls in a list.
Call other(int index, int mode) {
  return Call{.index = index, .direction = 0, .state = 0, .mode = mode, .number = "*99#"};
}

TEST_F(Calls, DialledCallIsListedAndHungUp) {
  Captured out;
  EXPECT_EQ(quorvel_startCall_wRetry("+5511987654321", 0), 0);
  // The exact trace: the label, what the port delivered (the echo, then the result code) and two
  // line feeds added by the printing. The unanswered dial further down shows those last two alone.
  EXPECT_EQ(out.text(), "Buffer Returned: ATD+5511987654321;\n\n\n\nOK\n\n\n\n");
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"ATD+5511987654321;"});
  EXPECT_TRUE(sim().records()[0].lock_held);

  int id = 0, status = 0, direction = 0;
  char number[QUORVEL_CALL_NUMBER_SIZE] = "";
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  EXPECT_EQ(status, 2);  // dialling
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(quorvel_getPhoneNumber_wRetry(number, 0), 0);
  EXPECT_STREQ(number, "+5511987654321");

  EXPECT_EQ(quorvel_disconnectCall_wRetry(0), 0);
  EXPECT_TRUE(sim().model_snapshot().calls.empty());
  // With the call gone the query fails and overwrites the earlier id of 1, so a caller is not left
  // with the index of an ended call.
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), -1);
  EXPECT_EQ(id, -1);
  // Nothing left to hang up: the module answers ERROR.
  EXPECT_EQ(quorvel_disconnectCall_wRetry(0), -1);
}

TEST_F(Calls, DialRefusedWithErrorFails) {
  sim().on_prefix("ATD", Reply().error());
  Captured out;
  EXPECT_EQ(quorvel_startCall_wRetry("190", 0), -1);
  // The trace is printed for a refused dial too, so output alone does not mean success.
  EXPECT_EQ(out.text(), "Buffer Returned: ATD190;\n\n\n\nERROR\n\n\n\n");
}

// A dial the module cannot complete ends at its call code: -1 at once, not
// after the reader's limit. The code goes out 300 ms after the command
// reached the simulator; the call must be over within 100 ms of that.
TEST_F(Calls, DialEndsAtEachCallCode) {
  for (const char *code : {"NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"}) {
    // Without this the record count below would include the dials of earlier rounds.
    sim().clear_records();
    // The call code comes alone, with no OK or ERROR after it, so the reader has to accept it as
    // the end of the reply.
    sim().on_prefix("ATD", Reply().pause(300ms).line(code));
    Captured out;
    EXPECT_EQ(quorvel_startCall_wRetry("190", 0), -1) << code;
    // Taken directly after the call, before the comparisons, so that their time does not count
    // towards the 100 ms.
    const auto returned = modemsim::Clock::now();
    EXPECT_EQ(out.text(), std::string("Buffer Returned: ATD190;\n\n\n\n") + code + "\n\n\n\n");
    const auto records = sim().records();
    ASSERT_EQ(records.size(), 1u) << code;  // no retry of a refused call
    // Counting from the command's arrival at the simulator leaves the time needed to open the port
    // out of the measurement.
    const auto answered = records[0].at + 300ms;
    EXPECT_LT(ms_between(answered, returned), 100) << code;
    EXPECT_TRUE(sim().model_snapshot().calls.empty());
  }
}

// The dial outcomes of the module's own model end the same way.
TEST_F(Calls, ModelDialOutcomesFail) {
  for (const auto outcome :
       {modemsim::DialOutcome::no_carrier, modemsim::DialOutcome::no_dialtone}) {
    // No reply is scripted here, so the model produces the call code itself. The outcome stays set
    // in the model, and each round replaces it.
    sim().model([outcome](modemsim::Model &m) { m.dial_outcome = outcome; });
    Captured out;
    EXPECT_EQ(quorvel_startCall_wRetry("190", 0), -1);
    EXPECT_TRUE(sim().model_snapshot().calls.empty());
  }
}

TEST_F(Calls, UnansweredDialFailsAfterPrintingTheTrace) {
  sim().on_prefix("ATD", Reply::silence());
  Captured out;
  EXPECT_EQ(quorvel_startCall_wRetry("190", 0), -1);
  // Silence leaves out even the echo, so nothing stands between the label and the two closing line
  // feeds.
  EXPECT_EQ(out.text(), "Buffer Returned: \n\n");
}

// The number sits before the ';' that makes the call a voice call: nothing
// in it may end the dial string or the command.
TEST_F(Calls, NumbersThatCouldChangeTheCommandAreRefused) {
  // The two numbers lie on either side of the limit: the maximum length is dialled whole, one
  // digit more is refused.
  const std::string longest(QUORVEL_DIAL_NUMBER_MAX, '9');
  const std::string too_long(QUORVEL_DIAL_NUMBER_MAX + 1, '9');
  const unsigned pauses = quorvel_test_retry_pauses();
  Captured out;
  // Besides the separator, quotes and line ends, the list has two control characters, 0x1a and
  // 0x7f. In "190;ATH" the part after the semicolon would be read as a hang-up command.
  for (const std::string &number :
       {std::string("190;"), std::string("190;ATH"), std::string("\"190\""),
        std::string("190\r\nAT+CFUN=0"), std::string("190\x1a"), std::string("19\x7f"), too_long}) {
    EXPECT_EQ(quorvel_startCall_wRetry(number.c_str(), 3), -1) << number;
  }
  // An empty output shows that the refusal comes before the dialling code that prints the trace.
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);

  Captured quiet;
  EXPECT_EQ(quorvel_startCall_wRetry(longest.c_str(), 0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"ATD" + longest + ";"});
}

TEST_F(Calls, AnsweringConnectsTheIncomingCall) {
  sim().model([](modemsim::Model &m) { m.calls = {voice(1, 1, 4, "1133334444")}; });
  EXPECT_EQ(quorvel_answerCall_wRetry(0), 0);
  EXPECT_EQ(sim().commands(), std::vector<std::string>{"ATA"});
  // Both start at -1 because 0 is a valid answer for each; a value that was never written would
  // otherwise look like an active call.
  int status = -1, direction = -1;
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &status, &direction, 0), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(direction, 1);
}

TEST_F(Calls, ReportsFromTheCallList) {
  const struct {
    const char *name;
    std::vector<Call> calls;
    int asked;  // the index getStatusCall is asked about
    // Expected outputs, where -1 also means that the call returns -1. The id decides for getIDCall
    // and getPhoneNumber, the status for getStatusCall. They can differ: with only the fourth
    // entry voice, the id is -1 while the status asked for by index 4 is 0.
    int id, status, direction;
    const char *number;
  } cases[] = {
      {"one voice call", {voice(1, 0, 0, "+5511987654321")}, 1, 1, 0, 0, "+5511987654321"},
      {"data call then voice call",
       {other(1, 1), voice(2, 1, 4, "1133334444")},
       2,
       2,
       4,
       1,
       "1133334444"},
      {"the data call's index",
       {other(1, 1), voice(2, 1, 4, "1133334444")},
       1,
       2,
       -1,
       -1,
       "1133334444"},
      // The first voice call is looked for among the first three entries;
      // asked by its index, the fourth is found.
      {"only the fourth voice",
       {other(1, 1), other(2, 2), other(3, 1), voice(4, 0, 0, "190")},
       4,
       -1,
       0,
       0,
       "DESCONHECIDO"},
      {"empty list", {}, 1, -1, -1, -1, "DESCONHECIDO"},
      {"index not in the list", {voice(2, 0, 0, "190")}, 3, 2, -1, -1, "190"},
      {"index 1 beside index 10", {voice(10, 0, 0, "190")}, 1, 10, -1, -1, "190"},
      {"withheld number", {voice(1, 1, 4, "")}, 1, 1, 4, 1, ""},
  };
  for (const auto &c : cases) {
    sim().model([&](modemsim::Model &m) { m.calls = c.calls; });
    int id = 0, status = 0, direction = 0;
    // The filler tells three outcomes apart: a listed number replaces it, a withheld one leaves an
    // empty string with success, and a list without a voice call gives DESCONHECIDO with -1.
    char number[QUORVEL_CALL_NUMBER_SIZE] = "earlier caller";
    EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), c.id == -1 ? -1 : 0) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(quorvel_getStatusCall_wRetry(c.asked, &status, &direction, 0),
              c.status == -1 ? -1 : 0)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(direction, c.direction) << c.name;
    EXPECT_EQ(quorvel_getPhoneNumber_wRetry(number, 0), c.id == -1 ? -1 : 0) << c.name;
    EXPECT_STREQ(number, c.number) << c.name;
  }
}

TEST_F(Calls, ListWithoutOkReportsNothing) {
  sim().model([](modemsim::Model &m) { m.calls = {voice(1, 0, 0, "190")}; });
  // The entry itself is complete and would be accepted; the ERROR in place of the OK is what makes
  // the whole list unusable.
  sim().on("AT+CLCC", Reply().line("+CLCC: 1,0,0,0,0,\"190\",129").error());
  int id = 0;
  char number[QUORVEL_CALL_NUMBER_SIZE] = "";
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(quorvel_getPhoneNumber_wRetry(number, 0), -1);
  EXPECT_STREQ(number, "DESCONHECIDO");
}

TEST_F(Calls, MissingOutputsAreRefusedBeforeTheLock) {
  int value = 0;
  Captured out;
  EXPECT_EQ(quorvel_getPhoneNumber_wRetry(nullptr, 3), -1);
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, nullptr, &value, 3), -1);
  EXPECT_EQ(quorvel_getStatusCall_wRetry(1, &value, nullptr, 3), -1);
  EXPECT_EQ(quorvel_getIDCall_wRetry(nullptr, 3), -1);
  // One line for four refusals: getPhoneNumber prints, while the two status calls and getIDCall
  // return -1 silently.
  EXPECT_EQ(out.text(), "Number == NULL\n");
  EXPECT_EQ(sim().openings(), 0);
}

TEST_F(Calls, PortThatCannotBeOpened) {
  // Takes the simulator away, so that nothing is left to open at port_path_.
  sim_.reset();
  int id = 0;
  char number[QUORVEL_CALL_NUMBER_SIZE] = "";
  Captured out;
  EXPECT_EQ(quorvel_startCall_wRetry("190", 0), -1);
  EXPECT_EQ(quorvel_getIDCall_wRetry(&id, 0), -1);
  EXPECT_EQ(quorvel_getPhoneNumber_wRetry(number, 0), -1);
  // The notice has no line end, so the three calls print it back to back in one unbroken line.
  const std::string notice = "Erro ao abrir a porta: " + port_path_;
  EXPECT_EQ(out.text(), notice + notice + notice);  // and no trace line
  // The outputs get their failure values even though no command was sent.
  EXPECT_EQ(id, -1);
  EXPECT_STREQ(number, "DESCONHECIDO");
}

// ------------------------------------------------------------- audio --

using Audio = ModemTest;

TEST_F(Audio, SettingsSendTheirCommands) {
  const struct {
    std::function<int()> call;
    const char *command;
  } cases[] = {
      {[] { return quorvel_setLoudSpeakerVolume_wRetry(0); }, "AT+CLVL=3"},
      {[] { return quorvel_startClkPCM_wRetry(0); }, "AT+QCFG=\"pcmclk\",1"},
      {[] { return quorvel_setAudioPCM_wRetry(2000, 0); }, "AT+QDAI=1,0,0,4,0"},
      {[] { return quorvel_setSideToneGainCurrentMode_wRetry(0); }, "AT+QSIDET=1298"},
      {[] { return quorvel_setAudioMode_wRetry(0); }, "AT+QAUDMOD=0"},
      {[] { return quorvel_setUpLinkGain_wRetry(0); }, "AT+QMIC=4000,8000"},
      {[] { return quorvel_setEmergencyCallNumbersWithSim_wRetry(0); },
       "AT+QECCNUM=1,1,\"190\",\"192\""},
      {[] { return quorvel_setEmergencyCallNumbersWithoutSim_wRetry(0); },
       "AT+QECCNUM=1,0,\"190\",\"192\""},
      {[] { return quorvel_disableVoiceECC_wRetry(0); }, "AT+QNVW=5280,0,\"0102000000000000\""},
  };
  for (const auto &c : cases) {
    // Clears the records but not the model, so the settings add up over the loop and can be
    // checked together in one snapshot below.
    sim().clear_records();
    EXPECT_EQ(c.call(), 0) << c.command;
    EXPECT_EQ(sim().commands(), std::vector<std::string>{c.command});
  }
  const modemsim::Model m = sim().model_snapshot();
  EXPECT_EQ(m.loudspeaker_volume, 3);
  EXPECT_EQ(m.pcm_clock, 1);
  EXPECT_EQ(m.digital_audio, "1,0,0,4,0");
  EXPECT_EQ(m.sidetone_gain, 1298);
  EXPECT_EQ(m.audio_mode, 0);
  EXPECT_EQ(m.uplink_gains, "4000,8000");
  // The command names 190 and 192 only; they are added behind the numbers already in the list
  // instead of replacing them.
  EXPECT_EQ(m.emergency_with_sim, (std::vector<std::string>{"911", "112", "190", "192"}));
  EXPECT_EQ(m.emergency_without_sim, (std::vector<std::string>{"911", "112", "190", "192"}));
}

TEST_F(Audio, PcmClockOtherThan2000SendsNothing) {
  const unsigned pauses = quorvel_test_retry_pauses();
  // Values just below and somewhat above 2000 are both refused, so the clock is compared exactly
  // and not rounded. The retry count of 3 brings neither a pause nor an opening of the port.
  EXPECT_EQ(quorvel_setAudioPCM_wRetry(1999, 3), -1);
  EXPECT_EQ(quorvel_setAudioPCM_wRetry(2048, 3), -1);
  EXPECT_EQ(sim().openings(), 0);
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
}

// The settings take any final result code; the NV item write needs OK.
TEST_F(Audio, ErrorAnswers) {
  sim().on("AT+QAUDMOD=0", Reply().error());
  // Returns 0 although the module refused, so success from this setting means that it was
  // answered, not that it took effect.
  EXPECT_EQ(quorvel_setAudioMode_wRetry(0), 0);
  sim().on_prefix("AT+QNVW=", Reply().error());
  EXPECT_EQ(quorvel_disableVoiceECC_wRetry(0), -1);
  // A numbered error must fail the write just as the plain ERROR above does.
  sim().on_prefix("AT+QNVW=", Reply().cme_error(4));
  EXPECT_EQ(quorvel_disableVoiceECC_wRetry(0), -1);
}

TEST_F(Audio, VoiceItemReadsBackWhatWasWritten) {
  char status[QUORVEL_NV_VALUE_SIZE] = "";
  EXPECT_EQ(quorvel_getvoicestatus_wRetry(status, 0), 0);
  EXPECT_STREQ(status, "0101000000000000");
  EXPECT_EQ(quorvel_disableVoiceECC_wRetry(0), 0);
  EXPECT_EQ(quorvel_getvoicestatus_wRetry(status, 0), 0);
  EXPECT_STREQ(status, "0102000000000000");
  // One read command for each query: the value comes from the module every time and is not
  // remembered from the write or the first read.
  EXPECT_EQ(sim().count("AT+QNVR=5280,0"), 2);
}

TEST_F(Audio, VoiceItemWithoutItsValue) {
  // Four replies without a usable value: a numbered error, an empty value, a value with no closing
  // quote, and an OK with no value line.
  const Reply replies[] = {
      Reply().cme_error(4),
      Reply().line("+QNVR: \"\"").ok(),
      Reply().line("+QNVR: \"0102").ok(),
      Reply().ok(),
  };
  for (const Reply &reply : replies) {
    sim().on("AT+QNVR=5280,0", reply);
    char status[QUORVEL_NV_VALUE_SIZE] = "untouched";
    EXPECT_EQ(quorvel_getvoicestatus_wRetry(status, 0), -1);
    // Unlike the number and SIM queries, which write a notice into the buffer when they fail, this
    // one leaves it as it was, so the caller must go by the return value.
    EXPECT_STREQ(status, "untouched");
  }
}

TEST_F(Audio, VoiceItemMessages) {
  Captured out;
  EXPECT_EQ(quorvel_getvoicestatus_wRetry(nullptr, 3), -1);
  // Has to be checked before the simulator is taken away on the next line.
  EXPECT_EQ(sim().openings(), 0);
  sim_.reset();
  char status[QUORVEL_NV_VALUE_SIZE] = "untouched";
  EXPECT_EQ(quorvel_getvoicestatus_wRetry(status, 0), -1);
  EXPECT_EQ(quorvel_setAudioMode_wRetry(0), -1);
  // The same failure to open is reported in two wordings: the voice item query has its own, the
  // audio setting the common one. Neither ends its line, so they run together; only the null
  // pointer message does.
  EXPECT_EQ(out.text(), "Error: Invalid status pointer (NULL)\nError: Unable to open port: " +
                            port_path_ + "Erro ao abrir a porta: " + port_path_);
  EXPECT_STREQ(status, "untouched");
}

}  // namespace
}  // namespace quorvel::testing
