#pragma once
// HKDF with SHA-256 (RFC 5869), extract and expand in one call.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::crypto {

// 255 blocks of 32 bytes: the most one expand step can give.
inline constexpr std::size_t kHkdfSha256MaxOutput = 255 * 32;

// Fills `out` (0 to kHkdfSha256MaxOutput bytes). An empty salt means "no salt",
// which HMAC treats exactly like 32 zero bytes. False when `out` is too long or
// the library fails; `out` is then zeroed.
[[nodiscard]] bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                               std::span<const std::uint8_t> info, std::span<std::uint8_t> out) noexcept;

}  // namespace quellmar::crypto
