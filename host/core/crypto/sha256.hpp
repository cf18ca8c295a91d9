#pragma once
// SHA-256 (FIPS 180-4) over one byte string.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::crypto {

inline constexpr std::size_t kSha256Bytes = 32;

// False only if the library fails internally.
[[nodiscard]] bool sha256(std::span<const std::uint8_t> data, std::span<std::uint8_t, kSha256Bytes> digest) noexcept;

}  // namespace quellmar::crypto
