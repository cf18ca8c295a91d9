#pragma once
// Strict UTF-8 checking (no overlong forms, no surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmar::commands {

struct Utf8Fault {
  std::size_t index = 0;      // first byte of the bad sequence
  std::size_t length = 0;     // 1 to 3: bytes of the bad sequence; 0: input ends inside it
};

// Length (1-4) of the well-formed sequence that starts at `bytes[at]`; nothing if
// the sequence is broken or cut off. `bad_length` (if given) receives the fault's
// length as Utf8Fault counts it.
[[nodiscard]] std::optional<std::size_t> utf8_sequence(std::span<const std::uint8_t> bytes, std::size_t at,
                                                       std::size_t* bad_length = nullptr) noexcept;

// The first fault in `bytes`, if any.
[[nodiscard]] std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) noexcept;

// "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
[[nodiscard]] std::string describe_utf8_fault(const Utf8Fault& fault);

[[nodiscard]] inline std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quellmar::commands
