// info: the identity of the module and of the SIM, the operator and the
// serving network.
#include <string>

#include "commands.hpp"
#include "names.hpp"
#include "quorvel.h"
#include "radio_state.hpp"

namespace quorvel::cli {
namespace {

// The JSON key (a path below the document) and the label of each value
// this family reports.
constexpr struct {
  Field own_number{"own_number", "Own number"};
  Field home_network{"home_network", "Home network"};
  // The member cannot share its key's name, since operator is a C++ keyword; the local result in
  // info() is operator_ for the same reason.
  Field operator_name{"operator", "Operator"};
  Field serving_network{"serving_network", "Serving network"};
  Field imei{"imei", "IMEI"};
  Field serial_number{"serial_number", "Serial number"};
  Field firmware{"firmware", "Firmware revision"};
  Field iccid{"iccid", "ICCID"};
} kFields;

// The library's texts for "the module has no such value".
constexpr std::string_view kNoOwnNumber = "Não disponível";
// Being a string_view, it is compared with the library's buffer by content, not by address, so the
// match must be exact, byte for byte.
constexpr std::string_view kNotRegistered = "-----";

// Adds the field on both paths, with null when the value is missing, so the key stays in the
// document. Callers pass the library call and the buffer it fills in one argument list: that works
// in either order of evaluation, because value is only a pointer, read here after the call has
// returned.
void text_value(Tool &tool, const Result &result, const char *value, const Field &field,
                const std::string &missing) {
  if (tool.expect(result, missing)) {
    tool.report().add(field, value, value);
  } else {
    tool.report().add(field, nullptr, "not available");
  }
}

// The queries are independent: a missing value is reported as null and the next query still runs.
void info(Tool &tool) {
  Report &report = tool.report();
  tool.require_module();

  char imei[QUORVEL_IMEI_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getIMEI_wRetry, imei, tool.count()), imei,
             kFields.imei, "no IMEI in the module's answer");

  char serial[QUORVEL_SERIAL_NUMBER_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getSerialNumber_wRetry, serial, tool.count()), serial,
             kFields.serial_number, "no serial number in the module's answer");

  char revision[QUORVEL_VERSION_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getVersionModule_wRetry, revision, tool.count()),
             revision, kFields.firmware, "no revision in the module's answer");

  char iccid[QUORVEL_ICCID_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getICCID_wRetry, iccid, tool.count()), iccid,
             kFields.iccid, "no ICCID in the module's answer (is a SIM inserted?)");

  // Must start as an empty string, because the buffer is read below even when the call fails.
  char number[QUORVEL_SIM_NUMBER_SIZE] = "";
  const Result own = QUORVEL_CALL(tool, quorvel_getSimNumber_wRetry, number, tool.count());
  // A failed result has two meanings, told apart by the buffer: with kNoOwnNumber in it the module
  // did answer, so null is reported without tool.fail; with anything else, such as the initial
  // empty text, the failure is recorded too.
  if (own.ok()) {
    report.add(kFields.own_number, unquoted(number), unquoted(number));
  } else if (number == kNoOwnNumber) {
    report.add(kFields.own_number, nullptr, "not stored on the SIM");
  } else {
    tool.fail(own, "no answer to the own number query");
    report.add(kFields.own_number, nullptr, "not available");
  }

  int mnc = -1, mcc = -1;
  // The library takes the MNC before the MCC, while report_network_codes takes the MCC first; both
  // are int, so the compiler would not notice a swap.
  const Result home = QUORVEL_CALL(tool, quorvel_getCIMI_IMSI_wRetry, &mnc, &mcc, tool.count());
  if (tool.expect(home, "no IMSI in the module's answer (is a SIM inserted?)")) {
    report_network_codes(tool, kFields.home_network, mcc, mnc);
  } else {
    report.add(kFields.home_network, nullptr, "not available");
  }

  char name[QUORVEL_OPERATOR_SIZE] = "";
  const Result operator_ = QUORVEL_CALL(tool, quorvel_getOperator_wRetry, name, tool.count());
  if (operator_.ok()) {
    report.add(kFields.operator_name, unquoted(name), unquoted(name));
  } else if (name == kNotRegistered) {
    // Not being registered is an answer, so this branch records no failure.
    report.add(kFields.operator_name, nullptr, "none (not registered)");
  } else {
    tool.fail(operator_, "no answer to the operator query");
    report.add(kFields.operator_name, nullptr, "not available");
  }

  report_serving_network(tool, kFields.serving_network);
}

}  // namespace

void add_identity(Commands &commands, CLI::App &app) {
  // Registered on the app itself, not in a group, so it runs as "quorvel info"; it has no
  // arguments to check beforehand.
  commands.command(app, "info",
                   "Identity of the module and the SIM (IMEI, serial number, firmware revision, "
                   "ICCID, own number, home network), the operator and the serving network",
                   info);
}

}  // namespace quorvel::cli
