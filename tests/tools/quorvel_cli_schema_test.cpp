// The JSON Schema installed with the tool, read by the tests' validator:
// it holds the documents of the convention and refuses what breaks it.
#include <gtest/gtest.h>

#include <fstream>

#include "json_schema.hpp"

namespace {

using nlohmann::json;
using quorvel::testing::SchemaValidator;

SchemaValidator installed_schema() {
  std::ifstream in(QUORVEL_SCHEMA_FILE);
  return SchemaValidator(json::parse(in));
}

TEST(Schema, HoldsTheConvention) {
  const SchemaValidator schema = installed_schema();
  const json good[] = {
      json::object(),
      {{"level_dbm", -95}, {"quality_db", nullptr}, {"csq", {{"rssi_dbm", -73}, {"ber", nullptr}}}},
      {{"voltage_v", 3.67}, {"temperatures_celsius", {36, 35, 37}}, {"ok", true}},
      {{"lte", {{"ul_bandwidth_mhz", 1.4}, {"band_number", 7}}}, {"nv_5280", "0102"}},
      {{"messages", {{{"index", 1}, {"time", "2024-01-05T10:00:00-03:00"}}}}},
      {{"errors", {{{"export", "quorvel_getIMEI_wRetry"}, {"result", -1}, {"message", "x"}}}},
       {"error", {{"cause", "no_port"}, {"message", "cannot open"}, {"exit_status", 3}}}},
      {{"error",
        {{"cause", "usage"}, {"message", "m"}, {"argument", nullptr}, {"exit_status", 2}}}},
      {{"time", "2026-12-26T00:30:17Z"}, {"sent_bytes", 5368709120u}},
  };
  for (const json &document : good)
    EXPECT_EQ(schema.check(document), "") << document.dump();

  const json bad[] = {
      json::array(),
      {{"cellId", 1}},                   // camelCase
      {{"lte", {{"freqBandInd", 7}}}},   // nested too
      {{"messages", {{{"Index", 1}}}}},  // and in arrays
      {{"rsrp_dbm", "-95"}},             // a number as text
      {{"voltage_v", "3.67"}},
      {{"sent_bytes", -1}},
      {{"errors", {{{"operation", "quorvel_x"}, {"result", -1}, {"message", ""}}}}},
      {{"errors", {{{"export", "getIMEI"}, {"result", -1}, {"message", ""}}}}},
      {{"error", {{"cause", "failure"}, {"message", "m"}, {"exit_status", 1}}}},
      {{"error", {{"cause", "usage"}, {"exit_status", 2}}}},
      {{"error", {{"cause", "usage"}, {"message", "m"}, {"exit_status", 0}}}},
      {{"time", "00:30:17"}},
  };
  for (const json &document : bad)
    EXPECT_NE(schema.check(document), "") << document.dump();
}

TEST(Schema, ValidatorRefusesWhatItDoesNotKnow) {
  // A keyword the validator does not check must not pass for checked.
  const SchemaValidator unknown(json{{"type", "object"}, {"minProperties", 1}});
  EXPECT_THROW(unknown.check(json::object()), std::runtime_error);
}

}  // namespace
