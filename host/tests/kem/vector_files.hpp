#pragma once
// Loads the public Wycheproof vectors from <repo>/../shared/vectors at test time.
// A missing folder skips the vector tests, except under CI=true where it is a failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace kem_test {

inline std::filesystem::path vectors_dir() { return std::filesystem::path(QUELLMAR_VECTORS_DIR) / "wycheproof"; }

inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

inline std::vector<std::uint8_t> unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

// All tests of all groups in one file; an empty file is an error, not a pass.
inline std::vector<nlohmann::json> load_tests(const std::string& file) {
  std::ifstream in(vectors_dir() / file);
  if (!in) throw std::runtime_error("cannot open " + (vectors_dir() / file).string());
  const auto doc = nlohmann::json::parse(in);
  std::vector<nlohmann::json> tests;
  for (const auto& group : doc.at("testGroups")) {
    if (group.value("parameterSet", "ML-KEM-768") != "ML-KEM-768") continue;
    for (const auto& t : group.at("tests")) tests.push_back(t);
  }
  if (tests.empty()) throw std::runtime_error(file + " holds no ML-KEM-768 tests");
  return tests;
}

inline bool has_flag(const nlohmann::json& t, const std::string& flag) {
  if (!t.contains("flags")) return false;
  for (const auto& f : t.at("flags"))
    if (f == flag) return true;
  return false;
}

}  // namespace kem_test

// Skips the current test when the vectors are absent (fails instead under CI=true).
#define KEM_REQUIRE_VECTORS()                                                              \
  do {                                                                                     \
    if (!std::filesystem::is_directory(kem_test::vectors_dir())) {                         \
      if (kem_test::running_in_ci()) FAIL() << "missing " << kem_test::vectors_dir();     \
      GTEST_SKIP() << "vectors not found at " << kem_test::vectors_dir();                 \
    }                                                                                      \
  } while (0)
