// The SIM card, its PIN and PUK, and the detection of the card.
#pragma once

#include <string>

namespace modemsim {

struct SimState {
  // SIM card and PIN
  bool sim_inserted = true;
  bool pin_lock = true;  // +CLCK "SC" facility
  std::string pin = "1234";
  std::string puk = "12345678";
  int pin_attempts_left = 3;     // three wrong PINs block the PIN
  int puk_attempts_left = 10;    // ten wrong PUKs block the card
  bool pin_verified = true;      // false: "+CPIN: SIM PIN" until the PIN is entered
  int sim_detect_enable = 1;     // +QSIMDET <enable>
  int sim_detect_level = 0;      // +QSIMDET <insert_level>
  bool settings_stored = false;  // AT&W seen since the last +QSIMDET change

  // What "+CPIN?" reports for the current state: "READY", "SIM PIN",
  // "SIM PUK" or "" when the card is blocked or missing.
  std::string pin_state() const;
};

}  // namespace modemsim
