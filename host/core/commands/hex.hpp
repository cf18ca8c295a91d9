#pragma once
// Hex text <-> bytes. Output is lower case; input takes either case.

#include "core/crypto/secure_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellmar::commands {

// Writes 2 * bytes.size() lower-case digits to `out`.
void hex_encode_into(std::span<const std::uint8_t> bytes, char* out) noexcept;

[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes);

// Decodes `text` into `out` (resized to fit). On failure returns the error text,
// "Odd number of digits" or "Invalid character 'c' at position i", where the
// length and the position count characters (code points), not bytes; `out` is
// then empty.
[[nodiscard]] std::optional<std::string> hex_decode(std::string_view text, crypto::SecureBuffer& out);

}  // namespace quellmar::commands
