#pragma once
// Reads the JSON text of a command's argument object.
//
// A strict RFC 8259 reader written for this one job: it keeps the top-level
// members only, hands out strings without copying them when they hold no
// escapes, and keeps the raw text of numbers so that callers can tell 5 from
// 5.0 or 5e0. Large message texts pass through it at memory speed.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmar::commands {

enum class JsonType { Null, Boolean, Number, String, Array, Object };

struct JsonValue {
  JsonType type = JsonType::Null;
  // String: the decoded text. Number: the number exactly as written.
  // Boolean: "true" or "false". Otherwise empty.
  std::string_view text;
};

inline constexpr std::size_t kMaxJsonDepth = 512;

class JsonArgs {
public:
  JsonArgs() = default;
  JsonArgs(const JsonArgs&) = delete;
  JsonArgs& operator=(const JsonArgs&) = delete;
  ~JsonArgs();

  // Parses `json`, which must stay alive as long as this object is used. On a
  // syntax error returns its description. A valid text that is not an object has
  // no members.
  [[nodiscard]] std::optional<std::string> parse(std::string_view json);

  // The member named `key` (the last one if it occurs more than once).
  [[nodiscard]] const JsonValue* find(std::string_view key) const noexcept;

private:
  friend class JsonArgsReader;
  std::vector<std::pair<std::string_view, JsonValue>> members_;
  // Decoded copies of strings that held escapes; wiped on destruction since an
  // argument may carry key material.
  std::deque<std::string> decoded_;
};

}  // namespace quellmar::commands
