#pragma once
// Modular reduction for coefficients mod q = 3329 in 16-bit signed form.
// Only portable translation units include this header (see backend.hpp).

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

inline constexpr std::int16_t kMont = -1044;  // 2^16 mod q, centred
inline constexpr std::int16_t kQinv = -3327;  // q^-1 mod 2^16, signed

// For |a| < q * 2^15 returns a * 2^-16 mod q in (-q, q).
inline std::int16_t montgomery_reduce(std::int32_t a) {
  const auto t = static_cast<std::int16_t>(static_cast<std::int16_t>(a) * kQinv);
  return static_cast<std::int16_t>((a - static_cast<std::int32_t>(t) * kQ) >> 16);
}

// Centred representative of a mod q, in [-(q-1)/2, (q-1)/2].
inline std::int16_t barrett_reduce(std::int16_t a) {
  constexpr std::int32_t v = ((1 << 26) + kQ / 2) / kQ;
  const auto t = static_cast<std::int16_t>((v * a + (1 << 25)) >> 26);
  return static_cast<std::int16_t>(a - t * kQ);
}

inline std::int16_t fqmul(std::int16_t a, std::int16_t b) {
  return montgomery_reduce(static_cast<std::int32_t>(a) * b);
}

}  // namespace quellmar::kem::detail
