#pragma once
// Compact JSON output for command results. Members are written in the order the
// caller adds them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quellmar::commands {

// Appends `text` (valid UTF-8) as a JSON string: quotes, backslashes and control
// characters escaped, everything else copied as is.
void append_json_string(std::string& out, std::string_view text);

[[nodiscard]] std::string json_string(std::string_view text);

// A JSON string holding the lower-case hex of `bytes`.
[[nodiscard]] std::string json_hex_string(std::span<const std::uint8_t> bytes);

class JsonObjectWriter {
public:
  // `expected_size` is a hint to allocate once for large members.
  explicit JsonObjectWriter(std::size_t expected_size = 64);

  JsonObjectWriter& string(std::string_view name, std::string_view value);
  JsonObjectWriter& hex(std::string_view name, std::span<const std::uint8_t> bytes);
  JsonObjectWriter& number(std::string_view name, std::uint64_t value);

  // The finished object text; the writer is empty afterwards.
  [[nodiscard]] std::string finish();

private:
  void begin_member(std::string_view name);
  std::string out_;
};

}  // namespace quellmar::commands
