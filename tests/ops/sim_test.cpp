// PIN, PUK and SIM detection against the simulator's SIM card.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvel.h"
#include "support/modem_fixture.hpp"

namespace quorvel::testing {
namespace {

using SimCard = ModemTest;

// Leaves the card waiting for its PIN by clearing the verified flag alone; the lock and the
// attempts left keep their values. It has the signature sim().model() takes, so tests pass it
// directly or put it in a table.
void needs_pin(modemsim::Model &m) {
  m.pin_verified = false;
}

TEST_F(SimCard, PinStateAndLockState) {
  char code[QUORVEL_PIN_STATUS_SIZE] = "";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), 0);
  EXPECT_STREQ(code, "READY");
  sim().model(needs_pin);
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), 0);
  EXPECT_STREQ(code, "SIM PIN");

  char status[QUORVEL_SIM_LOCK_STATUS_SIZE] = "";
  EXPECT_EQ(quorvel_getSIMlockstatus_wRetry(status, 0), 0);
  EXPECT_STREQ(status, "1");
  // Scripts a bare OK with no lock state in it. The "1" from the call before must then be replaced
  // by the no-information text, so a caller cannot mistake an old state for a new one.
  sim().on("AT+CLCK=\"SC\",2", Reply().ok());
  EXPECT_EQ(quorvel_getSIMlockstatus_wRetry(status, 0), -1);
  EXPECT_STREQ(status, "Sem informação");
}

TEST_F(SimCard, NoSimHasNoPinState) {
  sim().model([](modemsim::Model &m) { m.sim_inserted = false; });
  // The filler shows that a failed query still writes the buffer, here with the no-information
  // text.
  char code[QUORVEL_PIN_STATUS_SIZE] = "untouched";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), -1);
  EXPECT_STREQ(code, "Sem informação");
}

TEST_F(SimCard, UnansweredPinStateHasNoInformation) {
  sim().on("AT+CPIN?", Reply().line("+CPIN: READY"));  // no final result code
  char code[QUORVEL_PIN_STATUS_SIZE] = "";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), -1);
  EXPECT_STREQ(code, "Sem informação");
}

TEST_F(SimCard, CodesReachTheModuleAsCommands) {
  // Each row holds an export call, an optional change to the model that makes the call acceptable,
  // and the one command expected on the port. The PUK row, for example, first sets the attempts
  // left to 0.
  const struct {
    std::function<int()> call;
    std::function<void(modemsim::Model &)> before;
    std::string command;
  } cases[] = {
      {[] { return quorvel_setPIN_wRetry("1234", 0); }, needs_pin, "AT+CPIN=1234"},
      {[] { return quorvel_setPUK_wRetry("12345678", "4321", 0); },
       [](modemsim::Model &m) { m.pin_attempts_left = 0; }, "AT+CPIN=\"12345678\",\"4321\""},
      {[] { return quorvel_changePIN_wRetry("1234", "5678", 0); }, nullptr,
       "AT+CPWD=\"SC\",\"1234\",\"5678\""},
      {[] { return quorvel_setPINDisable_wRetry("1234", 0); }, nullptr,
       "AT+CLCK=\"SC\",0,\"1234\""},
      {[] { return quorvel_setPINEnable_wRetry("1234", 0); },
       [](modemsim::Model &m) { m.pin_lock = false; }, "AT+CLCK=\"SC\",1,\"1234\""},
  };
  for (const auto &c : cases) {
    // A call leaves its mark on the model, such as the lock switched off by the disable case, so
    // each row starts from a fresh one.
    sim().model([](modemsim::Model &m) { m = modemsim::Model{}; });
    // A nullptr row gives an empty std::function, which tests false; calling it would throw
    // std::bad_function_call.
    if (c.before) sim().model(c.before);
    sim().clear_records();
    EXPECT_EQ(c.call(), 0) << c.command;
    EXPECT_EQ(sim().commands(), std::vector<std::string>{c.command});
    // For the PIN and PUK rows this shows that the code was accepted by the card, not just sent.
    EXPECT_EQ(sim().model_snapshot().pin_state(), "READY") << c.command;
  }
  EXPECT_TRUE(sim().model_snapshot().pin_lock);  // the last case switched it on
}

TEST_F(SimCard, WrongPinReachesTheSimOnce) {
  sim().model(needs_pin);
  // The retry count of 3 must not be used once the card has refused the code. The model starts
  // with three attempts, so one sending leaves 2, while repeating it would use up the rest and
  // block the PIN.
  EXPECT_EQ(quorvel_setPIN_wRetry("0000", 3), -1);
  EXPECT_EQ(sim().count("AT+CPIN=0000"), 1);
  EXPECT_EQ(sim().model_snapshot().pin_attempts_left, 2);
}

TEST_F(SimCard, RefusedCodesAreNeverRepeated) {
  // The code 1234 would pass on the model, so this refusal is scripted; the two calls after it are
  // refused by the model for their wrong codes.
  sim().on("AT+CLCK=\"SC\",1,\"1234\"", Reply().error());
  EXPECT_EQ(quorvel_setPINEnable_wRetry("1234", 3), -1);
  EXPECT_EQ(quorvel_changePIN_wRetry("9999", "5678", 3), -1);
  EXPECT_EQ(quorvel_setPUK_wRetry("00000000", "4321", 3), -1);
  // Three calls with three retries each leave exactly three commands, so no refusal led to a
  // second sending.
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+CLCK=\"SC\",1,\"1234\"",
                                                        "AT+CPWD=\"SC\",\"9999\",\"5678\"",
                                                        "AT+CPIN=\"00000000\",\"4321\""}));
}

TEST_F(SimCard, UnansweredCodeIsTriedAgain) {
  sim().model(needs_pin);
  // The silence holds for the first sending; the second reaches the model and is accepted. Unlike
  // a refusal, silence does lead to a retry, so a retry count of 1 gives two sendings in all.
  sim().once("AT+CPIN=1234", Reply::silence());
  EXPECT_EQ(quorvel_setPIN_wRetry("1234", 1), 0);
  EXPECT_EQ(sim().count("AT+CPIN=1234"), 2);
}

// A PIN is 4 to 8 digits and a PUK 8: any other code is refused by every
// access-code export at once, before the lock, whatever the retry count.
TEST_F(SimCard, CodesOutOfTheirFormAreRefusedBeforeTheLock) {
  // These fail by length (0, 3 and 9 characters), by a character that is no ASCII digit, or by
  // quotes and line ends that would change the command line. The full-width digits look like a PIN
  // but are several bytes each.
  const char *const bad_pins[] = {
      "", "123", "123456789", "12a4", "12 4", "12;4", "１２３４", "\"1234\"", "1234\r\nAT+CFUN=0"};
  const char *const bad_puks[] = {"", "1234567", "123456789", "1234567x", "1234\"5678"};
  // The counter is compared with this earlier reading, so pauses made before this point do not
  // matter. With a retry count of 3, a refusal treated as a failed try would raise it.
  const unsigned pauses = quorvel_test_retry_pauses();
  for (const char *pin : bad_pins) {
    EXPECT_EQ(quorvel_setPIN_wRetry(pin, 3), -1) << pin;
    EXPECT_EQ(quorvel_setPINEnable_wRetry(pin, 3), -1) << pin;
    EXPECT_EQ(quorvel_setPINDisable_wRetry(pin, 3), -1) << pin;
    // The bad code is tried as the old PIN and then as the new one, beside a valid code, so each
    // position has to be checked.
    EXPECT_EQ(quorvel_changePIN_wRetry(pin, "1234", 3), -1) << pin;
    EXPECT_EQ(quorvel_changePIN_wRetry("1234", pin, 3), -1) << pin;
    EXPECT_EQ(quorvel_setPUK_wRetry("12345678", pin, 3), -1) << pin;
  }
  for (const char *puk : bad_puks)
    EXPECT_EQ(quorvel_setPUK_wRetry(puk, "1234", 3), -1) << puk;
  EXPECT_EQ(quorvel_test_retry_pauses(), pauses);
  EXPECT_EQ(sim().openings(), 0);

  // The shortest and the longest codes are sent whole.
  sim().on_prefix("AT+C", Reply().ok());
  // The scripted OK covers CPIN, CLCK and CPWD alike, so these calls test the form of the codes
  // and not whether they match the card.
  EXPECT_EQ(quorvel_setPIN_wRetry("12345678", 0), 0);
  EXPECT_EQ(quorvel_setPINEnable_wRetry("1234", 0), 0);
  EXPECT_EQ(quorvel_setPINDisable_wRetry("87654321", 0), 0);
  EXPECT_EQ(quorvel_setPUK_wRetry("12345678", "87654321", 0), 0);
  EXPECT_EQ(quorvel_changePIN_wRetry("12345678", "87654321", 0), 0);
  EXPECT_EQ(sim().commands(),
            (std::vector<std::string>{
                "AT+CPIN=12345678", "AT+CLCK=\"SC\",1,\"1234\"", "AT+CLCK=\"SC\",0,\"87654321\"",
                "AT+CPIN=\"12345678\",\"87654321\"", "AT+CPWD=\"SC\",\"12345678\",\"87654321\""}));
}

TEST_F(SimCard, ThreeWrongPinsNeedThePuk) {
  sim().model(needs_pin);
  // Uses up the three attempts, after which the card asks for its PUK instead of the PIN.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(quorvel_setPIN_wRetry("0000", 0), -1);
  char code[QUORVEL_PIN_STATUS_SIZE] = "";
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), 0);
  EXPECT_STREQ(code, "SIM PUK");
  // The PUK also sets the new PIN and unlocks the card: the state is READY with no setPIN call in
  // between.
  EXPECT_EQ(quorvel_setPUK_wRetry("12345678", "2468", 0), 0);
  EXPECT_EQ(quorvel_getPINStatus_wRetry(code, 0), 0);
  EXPECT_STREQ(code, "READY");
}

TEST_F(SimCard, InsertionStatus) {
  // 7 is a filler that no expected result equals, so a missed write shows.
  int state = 7;
  EXPECT_EQ(quorvel_getSimcardStatus_wRetry(&state, 0), 0);
  EXPECT_EQ(state, 1);
  // The second field is the status; 3 is not accepted, and -1 is both returned and stored.
  sim().on("AT+QSIMSTAT?", Reply().line("+QSIMSTAT: 1,3").ok());
  EXPECT_EQ(quorvel_getSimcardStatus_wRetry(&state, 0), -1);
  EXPECT_EQ(state, -1);
  sim().on("AT+QSIMSTAT?", Reply().line("+QSIMSTAT: 1").ok());  // no status in it
  // Set again because the -1 left by the previous call would satisfy the check below by itself.
  state = 7;
  EXPECT_EQ(quorvel_getSimcardStatus_wRetry(&state, 0), -1);
  EXPECT_EQ(state, -1);
  EXPECT_EQ(quorvel_getSimcardStatus_wRetry(nullptr, 0), -1);
}

TEST_F(SimCard, DetectionIsStoredUnderOneHoldOfTheLock) {
  // The export takes the level before the enable flag, but the command has them the other way
  // round: level 1 and enable 0 go out as "0,1".
  EXPECT_EQ(quorvel_setLevelSimCard_wRetry(1, 0, 0), 0);
  const auto records = sim().records();
  // Stops the test here if a command is missing, since the lines below index both records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].command, "AT+QSIMDET=0,1");
  EXPECT_EQ(records[1].command, "AT&W");
  EXPECT_EQ(records[1].opening, records[0].opening + 1);  // on a reopened port
  EXPECT_TRUE(records[0].lock_held);
  EXPECT_TRUE(records[1].lock_held);
  const auto model = sim().model_snapshot();
  EXPECT_EQ(model.sim_detect_enable, 0);
  EXPECT_EQ(model.sim_detect_level, 1);
  EXPECT_TRUE(model.settings_stored);
}

TEST_F(SimCard, DetectionFailsWhenStoringIsNotAnswered) {
  sim().on("AT&W", Reply::silence());
  // The values 5 and -1 both go out as 1. The setting itself is answered, yet the call fails
  // because it has not been stored.
  EXPECT_EQ(quorvel_setLevelSimCard_wRetry(5, -1, 0), -1);
  EXPECT_EQ(sim().commands(), (std::vector<std::string>{"AT+QSIMDET=1,1", "AT&W"}));
}

TEST_F(SimCard, SimStatusSendsNothing) {
  EXPECT_EQ(quorvel_setSimStatus_wRetry('1', 2), -1);
  EXPECT_EQ(sim().openings(), 0);
}

// The operations' own argument checks, reached through the table: each one
// prints its message and returns before it would take the lock, which this
// test holds (a second take would never return).
TEST_F(SimCard, NullArgumentsAreReportedWithoutTheLock) {
  ModemOps *ops = nullptr;
  ASSERT_EQ(quorvel_install(&ops), 0);
  // The message is the exact text expected; an empty one means the operation returns -1 without
  // printing.
  const struct {
    std::function<int()> call;
    const char *message;
  } cases[] = {
      {[&] { return ops->getPINStatus(nullptr); },
       "Erro: parametro code invalido: ponteiro NULL\n"},
      {[&] { return ops->getSIMlockstatus(nullptr); },
       "Erro: parametro status invalido: ponteiro NULL\n"},
      {[&] { return ops->setPIN(nullptr); }, "Erro: parametro PIN invalido: ponteiro NULL\n"},
      {[&] { return ops->setPINEnable(nullptr); }, "Erro: parametro PIN invalido: ponteiro NULL\n"},
      {[&] { return ops->setPINDisable(nullptr); },
       "Erro: parametro PIN invalido: ponteiro NULL\n"},
      {[&] { return ops->setPUK("1", nullptr); },
       "Erro: parametros PUK ou PIN invalidos: ponteiro NULL\n"},
      {[&] { return ops->setPUK(nullptr, "1"); },
       "Erro: parametros PUK ou PIN invalidos: ponteiro NULL\n"},
      {[&] { return ops->changePIN("1", nullptr); },
       "Erro: parametros NEW_PIN ou PIN invalidos: ponteiro NULL\n"},
      {[&] { return ops->getSimcardStatus(nullptr); }, ""},
      {[&] { return ops->getIMEI(nullptr); }, "Erro: parametro IMEI invalido: ponteiro NULL\n"},
      {[&] { return ops->getSerialNumber(nullptr); },
       "Erro: parametro SN invalido: ponteiro NULL\n"},
      {[&] {
         // A valid address for the other output, so the refusal can come from the null pointer
         // alone.
         int x;
         return ops->getCIMI_IMSI(&x, nullptr);
       },
       "Erro: parametro mnc ou mcc invalido: ponteiro NULL\n"},
      {[&] { return ops->getICCID(nullptr); }, ""},
      {[&] { return ops->getVersionModule(nullptr); },
       "Erro: parametro version invalido: ponteiro NULL\n"},
      {[&] { return ops->getSimNumber(nullptr); },
       "Erro: parametro number invalido: ponteiro NULL\n"},
      {[&] { return ops->getOperator(nullptr); },
       "Erro: parametro operator_ invalido: ponteiro NULL\n"},
      {[&] {
         int x;
         return ops->getMNC_MCC(nullptr, &x);
       },
       "Erro: parametro mnc ou mcc invalido: ponteiro NULL\n"},
  };
  ASSERT_EQ(quorvel_sem_lock(), 0);
  for (const auto &c : cases) {
    // A new capture for each row keeps one operation's message out of the next comparison.
    Captured out;
    EXPECT_EQ(c.call(), -1) << c.message;
    EXPECT_EQ(out.text(), c.message);
  }
  EXPECT_EQ(quorvel_sem_unlock(), 0);
  EXPECT_EQ(sim().openings(), 0);
}

}  // namespace
}  // namespace quorvel::testing
