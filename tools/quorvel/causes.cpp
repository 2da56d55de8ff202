#include "causes.hpp"

#include <charconv>
#include <utility>

namespace quorvel::cli {
namespace {

struct Named {
  int code;
  const char *name;
};

// 3GPP TS 27.007 clause 9.2.1, the general errors a module reports.
constexpr Named kCmeNames[] = {
    {0, "phone failure"},
    {1, "no connection to phone"},
    {2, "phone adaptor link reserved"},
    {3, "operation not allowed"},
    {4, "operation not supported"},
    {5, "PH-SIM PIN required"},
    {10, "SIM not inserted"},
    {11, "SIM PIN required"},
    {12, "SIM PUK required"},
    {13, "SIM failure"},
    {14, "SIM busy"},
    {15, "SIM wrong"},
    {16, "incorrect password"},
    {17, "SIM PIN2 required"},
    {18, "SIM PUK2 required"},
    {20, "memory full"},
    {21, "invalid index"},
    {22, "not found"},
    {23, "memory failure"},
    {24, "text string too long"},
    {25, "invalid characters in text string"},
    {26, "dial string too long"},
    {27, "invalid characters in dial string"},
    {30, "no network service"},
    {31, "network timeout"},
    {32, "network not allowed, emergency calls only"},
    {100, "unknown"},
};

// 3GPP TS 27.005 clause 3.2.5: 0 to 127 are the network's causes of TS
// 24.011 annex E.2, 128 to 255 those of TS 23.040 clause 9.2.3.22, from
// 300 on the module's own.
constexpr Named kCmsNames[] = {
    {1, "unassigned number"},
    {8, "operator determined barring"},
    {10, "call barred"},
    {21, "short message transfer rejected"},
    {27, "destination out of service"},
    {28, "unidentified subscriber"},
    {29, "facility rejected"},
    {30, "unknown subscriber"},
    {38, "network out of order"},
    {41, "temporary failure"},
    {42, "congestion"},
    {47, "resources unavailable"},
    {50, "requested facility not subscribed"},
    {69, "requested facility not implemented"},
    {81, "invalid short message transfer reference value"},
    {95, "invalid message"},
    {96, "invalid mandatory information"},
    {97, "message type not implemented"},
    {98, "message not compatible with the protocol state"},
    {99, "information element not implemented"},
    {111, "protocol error"},
    {127, "interworking error"},
    {128, "telematic interworking not supported"},
    {129, "short message type 0 not supported"},
    {130, "cannot replace short message"},
    {143, "unspecified protocol identifier error"},
    {144, "data coding scheme not supported"},
    {145, "message class not supported"},
    {159, "unspecified data coding scheme error"},
    {192, "service centre busy"},
    {193, "no service centre subscription"},
    {194, "service centre system failure"},
    {195, "invalid destination address"},
    {196, "destination barred"},
    {197, "duplicate message rejected"},
    {208, "SIM message storage full"},
    {255, "unspecified error"},
    {300, "ME failure"},
    {301, "SMS service of ME reserved"},
    {302, "operation not allowed"},
    {303, "operation not supported"},
    {304, "invalid PDU mode parameter"},
    {305, "invalid text mode parameter"},
    {310, "SIM not inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "memory failure"},
    {321, "invalid memory index"},
    {322, "memory full"},
    {330, "SMSC address unknown"},
    {331, "no network service"},
    {332, "network timeout"},
    {340, "no acknowledgement expected"},
    {500, "unknown error"},
};

// The codes that mean the network, as ranges of each kind.
struct Range {
  ModuleCode::Kind kind;
  int first, last;
  const char *clause;
};
constexpr Range kNetworkCodes[] = {
    {ModuleCode::Kind::cms, 0, 255, "TS 27.005 3.2.5: the network's causes (TS 24.011, TS 23.040)"},
    {ModuleCode::Kind::cms, 331, 332, "TS 27.005 3.2.5: no network service, network timeout"},
    {ModuleCode::Kind::cme, 30, 32, "TS 27.007 9.2.1: no network service, timeout, not allowed"},
};

// The final result codes of a dial command that the network gives
// (TS 27.007 clause 6.3, V.250).
constexpr const char *kNetworkResults[] = {"NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"};

// The library's USSD texts and the answers they were made from.
struct Text {
  const char *text;
  int cme;  // -1: none
  bool network;
};
constexpr Text kLibraryTexts[] = {
    {"Sem conexão com a operadora.", 30, true},
    {"Erro desconhecido. Verifique se o menu escolhido era válido.", 100, false},
    {"Erro desconhecido. Verifique o número USSD escolhido.", 258, false},
    {"Erro desconhecido.", -1, false},
    {"Sua sessão expirou.", -1, true},
};

// The library's open-failure messages, before the port's path.
constexpr std::string_view kPortFailures[] = {"Erro ao abrir a porta: ",
                                              "Error: Unable to open port: "};

constexpr struct {
  Cause cause;
  const char *name;
  int status;
} kCauses[] = {
    {Cause::usage, "usage", kUsage},
    {Cause::no_port, "no_port", kNoPort},
    {Cause::no_answer, "no_answer", kNoAnswer},
    {Cause::module, "module", kRefused},
    {Cause::network, "network", kNetwork},
    {Cause::interrupted, "interrupted", kSignalBase},
};

template <std::size_t N>
const char *find_name(const Named (&names)[N], int code) {
  for (const Named &named : names) {
    if (named.code == code) return named.name;
  }
  return nullptr;
}

}  // namespace

const char *cause_name(Cause cause) {
  for (const auto &row : kCauses) {
    if (row.cause == cause) return row.name;
  }
  return "module";
}

Cause cause_of(Exit status) {
  if (status >= kSignalBase) return Cause::interrupted;
  for (const auto &row : kCauses) {
    if (row.status == status) return row.cause;
  }
  return Cause::module;
}

const char *kind_text(ModuleCode::Kind kind) {
  return kind == ModuleCode::Kind::cme ? "+CME ERROR" : "+CMS ERROR";
}

const char *kind_key(ModuleCode::Kind kind) {
  return kind == ModuleCode::Kind::cme ? "cme_error" : "cms_error";
}

const char *code_name(const ModuleCode &code) {
  return code.kind == ModuleCode::Kind::cme ? find_name(kCmeNames, code.code)
                                            : find_name(kCmsNames, code.code);
}

bool means_network(const ModuleCode &code) {
  for (const Range &range : kNetworkCodes) {
    if (range.kind == code.kind && code.code >= range.first && code.code <= range.last) return true;
  }
  return false;
}

std::string code_text(const ModuleCode &code) {
  std::string text = std::string(kind_text(code.kind)) + ": " + std::to_string(code.code);
  if (const char *name = code_name(code)) text += std::string(" (") + name + ")";
  return text;
}

nlohmann::ordered_json code_json(const ModuleCode &code) {
  const char *name = code_name(code);
  return {{"code", code.code}, {"name", name ? nlohmann::ordered_json(name) : nullptr}};
}

std::optional<ModuleCode> code_in(std::string_view messages) {
  // The last one in the messages is the module's last word.
  std::optional<ModuleCode> last;
  std::size_t last_at = 0;
  for (const auto kind : {ModuleCode::Kind::cme, ModuleCode::Kind::cms}) {
    const std::string key = std::string(kind_text(kind)) + ":";
    for (std::size_t at = messages.find(key); at != std::string_view::npos;
         at = messages.find(key, at + 1)) {
      std::string_view rest = messages.substr(at + key.size());
      while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
      int number = 0;
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
      if (error != std::errc() || end == rest.data() || number < 0) continue;
      if (!last || at >= last_at) {
        last = ModuleCode{kind, number};
        last_at = at;
      }
    }
  }
  return last;
}

std::optional<std::string> network_result_in(std::string_view messages) {
  for (const char *result : kNetworkResults) {
    if (messages.find(result) != std::string_view::npos) return std::string(result);
  }
  return std::nullopt;
}

std::optional<LibraryText> library_text(std::string_view text) {
  for (const Text &known : kLibraryTexts) {
    if (text != known.text) continue;
    LibraryText meaning;
    if (known.cme >= 0) meaning.code = ModuleCode{ModuleCode::Kind::cme, known.cme};
    meaning.network = known.network || (meaning.code && means_network(*meaning.code));
    return meaning;
  }
  return std::nullopt;
}

std::optional<std::string> port_failure_in(std::string_view messages) {
  for (const std::string_view prefix : kPortFailures) {
    const std::size_t at = messages.find(prefix);
    if (at == std::string_view::npos) continue;
    std::string_view path = messages.substr(at + prefix.size());
    path = path.substr(0, path.find_first_of("\n"));
    if (!path.empty() && path.back() == '.') path.remove_suffix(1);
    return std::string(path);
  }
  return std::nullopt;
}

nlohmann::ordered_json causes_table() {
  using Json = nlohmann::ordered_json;
  Json table;
  for (const auto &row : kCauses)
    table["causes"][row.name] = row.status;
  for (const Range &range : kNetworkCodes) {
    table["network_codes"].push_back({{"kind", kind_text(range.kind)},
                                      {"first", range.first},
                                      {"last", range.last},
                                      {"clause", range.clause}});
  }
  for (const Named &named : kCmeNames)
    table["names"]["+CME ERROR"][std::to_string(named.code)] = named.name;
  for (const Named &named : kCmsNames)
    table["names"]["+CMS ERROR"][std::to_string(named.code)] = named.name;
  for (const char *result : kNetworkResults)
    table["network_results"].push_back(result);
  for (const Text &known : kLibraryTexts) {
    table["library_texts"].push_back(
        {{"text", known.text},
         {"cme_error", known.cme < 0 ? Json(nullptr) : Json(known.cme)},
         {"network", known.network}});
  }
  for (const std::string_view prefix : kPortFailures)
    table["port_failures"].push_back(std::string(prefix));
  return table;
}

}  // namespace quorvel::cli
