/*
 * Finds an operator's name by searching the provider database as plain text, without an XML
 * parser. The file is read once into a static string, and each lookup walks its provider elements,
 * compares the network ids as numbers and decodes the name of the first provider that lists the
 * pair. A database that cannot be read is an empty text, so lookups then give "".
 */
#include "operators.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace quorvel::cli {
namespace {

constexpr const char *kDatabase = "/usr/share/mobile-broadband-provider-info/serviceproviders.xml";

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of attribute `name` in the tag `tag` ("mcc" in
// <network-id mcc="724" mnc="05"/>).
std::string_view attribute(std::string_view tag, std::string_view name) {
  // The leading space keeps the name from matching the end of a longer attribute name, and the
  // quote after = ties it to double-quoted values.
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return {};
  return tag.substr(start, end - start);
}

// A single pass: decoded characters are not looked at again, so "&amp;lt;" gives "&lt;" and not
// "<". An entity outside the table is copied as it stands.
std::string unescaped(std::string_view text) {
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto &[entity, c] : entities) {
      if (text.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

std::string operator_name_in(std::string_view database, int mcc, int mnc) {
  constexpr std::string_view kProvider = "<provider", kEnd = "</provider>", kName = "<name";
  for (std::size_t at = database.find(kProvider); at != std::string_view::npos;
       at = database.find(kProvider, at + 1)) {
    const std::size_t end = database.find(kEnd, at);
    if (end == std::string_view::npos) break;
    const std::string_view provider = database.substr(at, end - at);
    bool listed = false;
    for (std::size_t id = provider.find("<network-id"); id != std::string_view::npos && !listed;
         id = provider.find("<network-id", id + 1)) {
      const std::string_view tag = provider.substr(id, provider.find('>', id) - id);
      // An attribute that is missing or no number gives nullopt, which equals no int, so such a
      // tag never matches. As numbers, "05" and "5" are the same MNC.
      listed = number(attribute(tag, "mcc")) == mcc && number(attribute(tag, "mnc")) == mnc;
    }
    if (!listed) continue;
    // The provider's own name comes first, before those of its APNs.
    const std::size_t name = provider.find(kName);
    if (name == std::string_view::npos) continue;
    const std::size_t open = provider.find('>', name);
    const std::size_t close = provider.find("</name>", name);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
      continue;
    }
    return unescaped(provider.substr(open + 1, close - open - 1));
  }
  return "";
}

std::string operator_name(int mcc, int mnc) {
  // Read once per run: a scan looks up every station.
  static const std::string database = [] {
    // An empty variable counts as unset, so the installed path is used.
    const char *path = std::getenv("QUORVEL_PROVIDER_DATABASE");
    std::ifstream in(path != nullptr && *path != '\0' ? path : kDatabase);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
  }();
  return operator_name_in(database, mcc, mnc);
}

}  // namespace quorvel::cli
