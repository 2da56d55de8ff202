// info: the identity of the module and of the SIM, the operator and the
// serving network.
#include <string>

#include "commands.hpp"
#include "names.hpp"
#include "operators.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// The library's texts for "the module has no such value".
constexpr std::string_view kNoOwnNumber = "Não disponível";
constexpr std::string_view kNotRegistered = "-----";

void text_value(Tool &tool, const Result &result, const char *value, const std::string &pointer,
                const std::string &label, const std::string &missing) {
  if (tool.expect(result, missing)) {
    tool.report().add(pointer, label, value, value);
  } else {
    tool.report().add(pointer, label, nullptr, "not available");
  }
}

// The codes, and the provider's name for them when the database has it.
void network_codes(Tool &tool, const std::string &pointer, const std::string &label, int mcc,
                   int mnc) {
  const std::string name = operator_name(mcc, mnc);
  tool.report().add(
      pointer, label,
      {{"mcc", mcc}, {"mnc", mnc}, {"operator_name", name.empty() ? Json(nullptr) : Json(name)}},
      "MCC " + std::to_string(mcc) + ", MNC " + std::to_string(mnc) +
          (name.empty() ? "" : " (" + name + ")"));
}

void info(Tool &tool) {
  Report &report = tool.report();
  tool.require_module();

  char imei[QUORVEL_IMEI_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getIMEI_wRetry, imei, tool.count()), imei, "/imei",
             "IMEI", "no IMEI in the module's answer");

  char serial[QUORVEL_SERIAL_NUMBER_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getSerialNumber_wRetry, serial, tool.count()), serial,
             "/serial_number", "Serial number", "no serial number in the module's answer");

  char revision[QUORVEL_VERSION_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getVersionModule_wRetry, revision, tool.count()),
             revision, "/firmware", "Firmware revision", "no revision in the module's answer");

  char iccid[QUORVEL_ICCID_SIZE] = "";
  text_value(tool, QUORVEL_CALL(tool, quorvel_getICCID_wRetry, iccid, tool.count()), iccid,
             "/iccid", "ICCID", "no ICCID in the module's answer (is a SIM inserted?)");

  char number[QUORVEL_SIM_NUMBER_SIZE] = "";
  const Result own = QUORVEL_CALL(tool, quorvel_getSimNumber_wRetry, number, tool.count());
  if (own.ok()) {
    report.add("/own_number", "Own number", unquoted(number), unquoted(number));
  } else if (number == kNoOwnNumber) {
    report.add("/own_number", "Own number", nullptr, "not stored on the SIM");
  } else {
    tool.fail(own.operation, own.value, "no answer to the own number query");
    report.add("/own_number", "Own number", nullptr, "not available");
  }

  int mnc = -1, mcc = -1;
  const Result home = QUORVEL_CALL(tool, quorvel_getCIMI_IMSI_wRetry, &mnc, &mcc, tool.count());
  if (tool.expect(home, "no IMSI in the module's answer (is a SIM inserted?)")) {
    network_codes(tool, "/home_network", "Home network", mcc, mnc);
  } else {
    report.add("/home_network", "Home network", nullptr, "not available");
  }

  char name[QUORVEL_OPERATOR_SIZE] = "";
  const Result operator_ = QUORVEL_CALL(tool, quorvel_getOperator_wRetry, name, tool.count());
  if (operator_.ok()) {
    report.add("/operator", "Operator", unquoted(name), unquoted(name));
  } else if (name == kNotRegistered) {
    report.add("/operator", "Operator", nullptr, "none (not registered)");
  } else {
    tool.fail(operator_.operation, operator_.value, "no answer to the operator query");
    report.add("/operator", "Operator", nullptr, "not available");
  }

  mnc = mcc = -1;
  const Result serving = QUORVEL_CALL(tool, quorvel_getMNC_MCC_wRetry, &mnc, &mcc, tool.count());
  if (!tool.expect(serving, "no serving cell in the module's answer")) {
    report.add("/serving_network", "Serving network", nullptr, "not available");
  } else if (mcc == -1 && mnc == -1) {
    report.add("/serving_network", "Serving network", nullptr,
               "none (searching or limited service)");
  } else {
    network_codes(tool, "/serving_network", "Serving network", mcc, mnc);
  }
}

}  // namespace

void add_identity(Commands &commands, CLI::App &app) {
  commands.command(app, "info",
                   "Identity of the module and the SIM (IMEI, serial number, firmware revision, "
                   "ICCID, own number, home network), the operator and the serving network",
                   info);
}

}  // namespace quorvel::cli
