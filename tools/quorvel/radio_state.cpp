/*
 * Reads the module's two radio settings with AT queries, turns the numbers into words and puts
 * network codes into the report. Both settings go through query, which records a failure on the
 * Tool and gives nothing, so a caller has only the optional to test. The serving network is asked
 * of the library instead, and reaches report_network_codes once at least one code has left its
 * start value of -1.
 */
#include "radio_state.hpp"

#include "operators.hpp"
#include "parse.hpp"
#include "passthrough.hpp"
#include "quorvel.h"

namespace quorvel::cli {
namespace {

// Each way out with nothing records one failure: expect does it when the call fails, fail does it
// when the reply lacks the number.
std::optional<int> query(Tool &tool, const char *command, const char *prefix, const char *what) {
  const Passed passed = pass_through(tool, command, tool.count());
  if (!tool.expect(passed.result, std::string("no answer to ") + command)) return std::nullopt;
  const auto value = first_number(passed.reply, prefix);
  // A number found in a reply that is not ok is dropped too.
  if (!value || !passed.ok()) {
    tool.fail(passed.result, std::string("no ") + what + " in the module's answer to " + command);
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int> functionality_level(Tool &tool) {
  return query(tool, "AT+CFUN?", "+CFUN: ", "functionality level");
}

std::optional<int> selection_mode(Tool &tool) {
  return query(tool, "AT+COPS?", "+COPS: ", "operator selection mode");
}

std::string functionality_name(int level) {
  switch (level) {
    case 0:
      return "minimum functionality";
    case 1:
      return "full functionality";
    case 4:
      return "radio off";
  }
  return "level " + std::to_string(level);
}

std::string selection_mode_name(int mode) {
  static const char *const names[] = {"automatic", "manual", "deregistered", "format only",
                                      "manual, then automatic"};
  // The bounds match the five names, so 4 is the last index and 5 reads "mode 5".
  if (mode >= 0 && mode <= 4) return names[mode];
  return "mode " + std::to_string(mode);
}

void report_network_codes(Tool &tool, const Field &field, int mcc, int mnc) {
  const std::string name = operator_name(mcc, mnc);
  tool.report().add(
      field,
      {{"mcc", mcc}, {"mnc", mnc}, {"operator_name", name.empty() ? Json(nullptr) : Json(name)}},
      "MCC " + std::to_string(mcc) + ", MNC " + std::to_string(mnc) +
          (name.empty() ? "" : " (" + name + ")"));
}

void report_serving_network(Tool &tool, const Field &field, std::optional<bool> searching) {
  // -1 marks a code that was not filled in; the branches below depend on it.
  int mnc = -1, mcc = -1;
  const Result serving = QUORVEL_CALL(tool, quorvel_getMNC_MCC_wRetry, &mnc, &mcc, tool.count());
  if (!serving.ok() && mcc == -1 && mnc == -1) {
    // No technology in the report: "+QENG: "servingcell","SEARCH"".
    if (!searching) {
      char rat[QUORVEL_TECHNOLOGY_SIZE] = "";
      const Result technology = QUORVEL_CALL(tool, quorvel_getTechnology_wRetry, rat, 0);
      searching = technology.ok() && rat == std::string("buSc");
    }
    // Returning before expect keeps a searching module from being recorded as a failure.
    if (*searching) {
      tool.report().add(field, nullptr, "none (searching or limited service)");
      return;
    }
  }
  if (!tool.expect(serving, "no serving cell in the module's answer")) {
    tool.report().add(field, nullptr, "not available");
  } else if (mcc == -1 && mnc == -1) {
    tool.report().add(field, nullptr, "none (searching or limited service)");
  } else {
    report_network_codes(tool, field, mcc, mnc);
  }
}

}  // namespace quorvel::cli
