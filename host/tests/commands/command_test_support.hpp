#pragma once
// Helpers shared by the command tests: calling the handler with JSON built in the
// test, reading results, and locating the public test vectors.

#include "core/commands/command_handler.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar::commands::testing {

using Json = nlohmann::ordered_json;

inline CommandOutcome call(std::string_view name, const Json& args = Json::object()) {
  return handle_command(name, args.dump());
}

// The result parsed as JSON; fails the test if the call failed or the text is not JSON.
inline Json result_of(const CommandOutcome& outcome) {
  EXPECT_TRUE(outcome.ok) << outcome.text;
  if (!outcome.ok) return Json();
  return Json::parse(outcome.text);
}

inline std::string call_ok(std::string_view name, const Json& args = Json::object()) {
  const Json result = result_of(call(name, args));
  return result.is_string() ? result.get<std::string>() : std::string();
}

inline std::string call_error(std::string_view name, const Json& args) {
  const CommandOutcome outcome = call(name, args);
  EXPECT_FALSE(outcome.ok) << outcome.text;
  return outcome.text;
}

inline std::string hex_of_size(std::size_t bytes, char digit = 'a') { return std::string(2 * bytes, digit); }

// The parsed vector file, or nothing when the vector folder is absent (and CI is
// not set, where a missing folder is a failure).
inline std::optional<nlohmann::json> load_wycheproof(const std::string& name) {
  const auto dir = std::filesystem::path(QUELLMAR_SOURCE_DIR) / ".." / "shared" / "vectors" / "wycheproof";
  const auto file = dir / name;
  if (!std::filesystem::exists(file)) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") {
      ADD_FAILURE() << "test vectors missing under CI: " << file;
    }
    return std::nullopt;
  }
  std::ifstream in(file);
  nlohmann::json data = nlohmann::json::parse(in);
  std::size_t count = 0;
  for (const auto& group : data.at("testGroups")) count += group.at("tests").size();
  EXPECT_GT(count, 0u) << "no test cases in " << file;
  return data;
}

}  // namespace quellmar::commands::testing
