// Why a run did not succeed, as scripts are told it: one cause per exit
// status, and the module's error code when its answer carried one. The
// table of codes that mean the network is the one the Python package
// carries too (bindings/python/quorvel/_causes.py); a test holds the two
// together.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "output.hpp"

namespace quorvel::cli {

// The causes, each with its exit status; `interrupted` is 128 + the signal.
enum class Cause { usage, no_port, no_answer, module, network, interrupted };

const char *cause_name(Cause cause);
// The cause a run that ends with `status` gives (kSignalBase and above:
// interrupted; kRefused, or a status of no cause: the module).
Cause cause_of(Exit status);

// An error result code of the module: "+CME ERROR: <n>" (3GPP TS 27.007
// clause 9.2) or "+CMS ERROR: <n>" (TS 27.005 clause 3.2.5).
struct ModuleCode {
  enum class Kind { cme, cms } kind;
  int code;
  bool operator==(const ModuleCode &) const = default;
};

// "+CME ERROR" or "+CMS ERROR".
const char *kind_text(ModuleCode::Kind kind);
// The JSON key that carries such a code: "cme_error" or "cms_error".
const char *kind_key(ModuleCode::Kind kind);
// The code's meaning as its clause names it, or nullptr for one the table
// does not name.
const char *code_name(const ModuleCode &code);
// Whether the code says the network refused: +CMS ERROR 0 to 255 (the
// network's own causes, TS 24.011 E.2 and TS 23.040 9.2.3.22), 331 and
// 332; +CME ERROR 30 to 32.
bool means_network(const ModuleCode &code);
// "+CMS ERROR: 331 (no network service)".
std::string code_text(const ModuleCode &code);
// {"code": 331, "name": "no network service"}.
nlohmann::ordered_json code_json(const ModuleCode &code);

// The last error result code in what the library printed during a call
// (its trace lines show the module's answers: "lBuffer: ...", "Buffer
// Returned: ...").
std::optional<ModuleCode> code_in(std::string_view messages);
// A final result code of a dial command that is the network's ("NO
// CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"), when the messages hold one.
std::optional<std::string> network_result_in(std::string_view messages);

// What a text of the library's own stands for: its USSD error texts name
// the +CME ERROR code they were made from ("Sem conexão com a operadora."
// is 30); "Sua sessão expirou." is the network ending the session.
struct LibraryText {
  std::optional<ModuleCode> code;
  bool network = false;
};
std::optional<LibraryText> library_text(std::string_view text);

// The library's message for a port it could not open, and the path it
// names ("Erro ao abrir a porta: /dev/ttyUSB2").
std::optional<std::string> port_failure_in(std::string_view messages);

// The whole table as data, for the test that holds the Python package's
// copy to it.
nlohmann::ordered_json causes_table();

}  // namespace quorvel::cli
