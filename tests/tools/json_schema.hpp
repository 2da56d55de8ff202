// A validator for the part of JSON Schema (2020-12) that the tool's schema
// uses: $ref to its own $defs, allOf, anyOf, type, enum, properties,
// required, additionalProperties, patternProperties, propertyNames, items,
// pattern, minimum, maximum. A keyword it does not know fails the
// validation, so that the schema cannot say more than is checked.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

namespace quorvel::testing {

// Walks a schema and a document side by side and returns the first fault it meets, with a path
// such as /ports/0 in front. The public check starts at root_ with an empty path; the private one
// goes through the keywords of one schema object, calls itself for nested schemas and leaves
// object members to check_members. An empty string means valid; a fault is handed straight up,
// except within anyOf, where it is only one reason among others. root_ is not changed after
// construction, so $ref can be resolved from it at any depth. An unsupported schema ends in an
// exception, not in a returned message.
class SchemaValidator {
 public:
  explicit SchemaValidator(nlohmann::json schema) : root_(std::move(schema)) {}

  // "" when `document` is valid, otherwise where and why it is not.
  std::string check(const nlohmann::json &document) const { return check(root_, document, ""); }

 private:
  using json = nlohmann::json;

  const json &resolve(const std::string &ref) const {
    static const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0) throw std::runtime_error("unsupported $ref " + ref);
    // "#/$defs/port" looks up "port"; a missing definition makes at() throw. The reference points
    // into root_, so nothing is copied.
    return root_.at("$defs").at(ref.substr(prefix.size()));
  }

  static bool has_type(const json &value, const std::string &type) {
    if (type == "null") return value.is_null();
    if (type == "boolean") return value.is_boolean();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "string") return value.is_string();
    if (type == "array") return value.is_array();
    if (type == "object") return value.is_object();
    throw std::runtime_error("unknown type " + type);
  }

  static bool matches(const std::string &pattern, const std::string &text) {
    // A search, not a full match: the pattern b accepts abc, and it takes ^ and $ to tie it to the
    // whole text.
    return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
  }

  std::string check(const json &schema, const json &value, const std::string &at) const {
    // $defs is skipped here because its definitions take effect only through a $ref.
    static const std::set<std::string> annotations = {"$schema", "$id", "title", "description",
                                                      "$defs"};
    // nlohmann::json keeps object keys sorted, so with several faults the one under the
    // alphabetically first keyword is reported: enum before type.
    for (const auto &[keyword, rule] : schema.items()) {
      std::string error;
      if (annotations.count(keyword)) continue;
      if (keyword == "$ref") {
        error = check(resolve(rule.get<std::string>()), value, at);
      } else if (keyword == "allOf") {
        for (const json &part : rule)
          if (error.empty()) error = check(part, value, at);
      } else if (keyword == "anyOf") {
        bool any = false;
        std::string reasons;
        for (const json &part : rule) {
          // The parts are all tried even after one fits; the reasons are used only if none does.
          const std::string why = check(part, value, at);
          any = any || why.empty();
          reasons += " [" + why + "]";
        }
        if (!any) error = at + ": matches none of anyOf:" + reasons;
      } else if (keyword == "type") {
        bool any = false;
        // A single type name is wrapped in an array so that one loop serves both forms.
        for (const json &type : rule.is_array() ? rule : json::array({rule}))
          any = any || has_type(value, type.get<std::string>());
        if (!any) error = at + ": not of type " + rule.dump() + ": " + value.dump();
      } else if (keyword == "enum") {
        if (std::find(rule.begin(), rule.end(), value) == rule.end())
          error = at + ": not one of " + rule.dump();
      } else if (keyword == "pattern") {
        // Values that are not strings pass, so the number 5 meets any pattern; minimum and maximum
        // likewise pass what is not a number.
        if (value.is_string() && !matches(rule.get<std::string>(), value.get<std::string>()))
          error = at + ": " + value.dump() + " does not match " + rule.get<std::string>();
      } else if (keyword == "minimum") {
        if (value.is_number() && value.get<double>() < rule.get<double>())
          error = at + ": below " + rule.dump();
      } else if (keyword == "maximum") {
        if (value.is_number() && value.get<double>() > rule.get<double>())
          error = at + ": above " + rule.dump();
      } else if (keyword == "required") {
        // The loop does not stop at the first gap, so with several names missing the last one is
        // reported.
        for (const json &name : rule)
          if (value.is_object() && !value.contains(name.get<std::string>()))
            error = at + ": lacks " + name.get<std::string>();
      } else if (keyword == "items") {
        if (value.is_array()) {
          for (std::size_t i = 0; i < value.size() && error.empty(); ++i)
            error = check(rule, value[i], at + "/" + std::to_string(i));
        }
      } else if (keyword == "propertyNames") {
        if (value.is_object()) {
          for (const auto &[name, member] : value.items())
            if (error.empty()) error = check(rule, json(name), at + "/" + name + " (its name)");
        }
      } else if (keyword == "properties" || keyword == "patternProperties" ||
                 keyword == "additionalProperties") {
        if (value.is_object()) error = check_members(schema, keyword, value, at);
      } else {
        throw std::runtime_error("the validator does not know the keyword " + keyword);
      }
      if (!error.empty()) return error;
    }
    return "";
  }

  // properties, patternProperties and additionalProperties, each member
  // checked by the one that names it.
  std::string check_members(const json &schema, const std::string &keyword, const json &value,
                            const std::string &at) const {
    for (const auto &[name, member] : value.items()) {
      const std::string where = at + "/" + name;
      bool named = false;
      if (schema.contains("properties") && schema["properties"].contains(name)) {
        // Noted under each of the three keywords, not just properties, because
        // additionalProperties must know which members are already spoken for.
        named = true;
        if (keyword == "properties") {
          const std::string error = check(schema["properties"][name], member, where);
          if (!error.empty()) return error;
        }
      }
      if (schema.contains("patternProperties")) {
        for (const auto &[pattern, rule] : schema["patternProperties"].items()) {
          // A member may match several patterns and be listed in properties too; each rule that
          // names it is applied.
          if (!matches(pattern, name)) continue;
          named = true;
          if (keyword == "patternProperties") {
            const std::string error = check(rule, member, where);
            if (!error.empty()) return error;
          }
        }
      }
      if (!named && keyword == "additionalProperties") {
        const json &rule = schema["additionalProperties"];
        // true lets the remaining members in, false refuses them, and a schema is applied to each.
        if (rule.is_boolean()) {
          if (!rule.get<bool>()) return where + ": not allowed";
        } else {
          const std::string error = check(rule, member, where);
          if (!error.empty()) return error;
        }
      }
    }
    return "";
  }

  json root_;
};

}  // namespace quorvel::testing
