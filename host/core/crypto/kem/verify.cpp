/*
 * Constant-time compare and conditional copy: each loop touches every byte without data-dependent
 * branches, so ct_differ's 0 or 1 can feed ct_cmov's b directly.
 */
#include "core/crypto/kem/verify.hpp"

namespace quellmar::kem::detail {

std::uint8_t ct_differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t len) noexcept {
  std::uint8_t acc = 0;
  for (std::size_t i = 0; i < len; ++i) acc |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  // (0 - acc) has its top bit set exactly when acc != 0.
  return static_cast<std::uint8_t>((0u - static_cast<std::uint32_t>(value_barrier(acc))) >> 31);
}

void ct_cmov(std::uint8_t* r, const std::uint8_t* x, std::size_t len, std::uint8_t b) noexcept {
  // b = 1 gives mask 0xff, so r[i] ^ (r[i] ^ x[i]) = x[i]; b = 0 gives mask 0 and leaves r
  // unchanged.
  const auto mask = static_cast<std::uint8_t>(-static_cast<int>(value_barrier(b)));
  for (std::size_t i = 0; i < len; ++i) r[i] ^= static_cast<std::uint8_t>(mask & (r[i] ^ x[i]));
}

}  // namespace quellmar::kem::detail
