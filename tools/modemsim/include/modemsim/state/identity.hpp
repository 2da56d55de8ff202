// What the module says it is, and the network it is on as the identity
// commands (+COPS?, +CNUM) report it.
#pragma once

#include <string>

namespace modemsim {

// Serving cell of the model, one per technology.
enum class Technology { none, gsm, wcdma, lte };

struct IdentityState {
  // Identity
  std::string imei = "867698041234567";
  std::string serial_number = "QV2412AB0001";
  std::string imsi = "724051234567890";
  std::string iccid = "89550534000012345678";
  std::string manufacturer = "Quorvel Sim";
  std::string model_name = "QV-LTE1";
  std::string revision = "QVSIM01A01";
  std::string own_number = "+5511987654321";  // empty: "+CNUM" lists nothing

  // Network
  bool registered = true;
  std::string operator_name = "ZAV Telecom";
  int access_technology = 7;  // +COPS <AcT>
  Technology technology = Technology::lte;
  std::string cell_state = "NOCONN";  // SEARCH, LIMSRV, NOCONN or CONNECT
  int functionality = 1;              // +CFUN level
  int operator_format = 0;            // +COPS <format>: 0 long name, 1 short name, 2 numeric
};

}  // namespace modemsim
