#pragma once
// AES-256-GCM (NIST SP 800-38D) with a 96-bit nonce and a 128-bit tag appended to
// the ciphertext.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quellmar::crypto {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;
// Longest plaintext and associated data we accept (2^36 bytes).
inline constexpr std::uint64_t kGcmMaxBytes = std::uint64_t{1} << 36;

// Seals `plaintext` into `sealed`, which must be plaintext.size() + kGcmTagBytes
// long: ciphertext followed by the tag. False on oversize input or library
// failure; `sealed` is then zeroed.
[[nodiscard]] bool aes256_gcm_seal(std::span<const std::uint8_t, kAesKeyBytes> key,
                                   std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                   std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
                                   std::span<std::uint8_t> sealed) noexcept;

// Opens ciphertext-and-tag `sealed` into `plaintext` (sealed.size() - kGcmTagBytes
// bytes). The tag is checked in constant time; on any failure `plaintext` is
// zeroed before returning false, so nothing unauthenticated leaves this call.
[[nodiscard]] bool aes256_gcm_open(std::span<const std::uint8_t, kAesKeyBytes> key,
                                   std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                   std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed,
                                   std::span<std::uint8_t> plaintext) noexcept;

}  // namespace quellmar::crypto
