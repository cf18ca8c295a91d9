#pragma once
// The NTT twiddle factors, computed at compile time only (consteval emits no code, so the
// AVX2 translation units can build their own tables from it safely).

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

consteval int bitrev7(int i) {
  int r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

// 2^16 * 17^bitrev7(i) mod q, centred: the powers of the root of unity 17 in Montgomery
// form, in the bit-reversed order the NTT visits them.
consteval std::int16_t zeta_at(int i) {
  std::int64_t v = (1 << 16) % kQ;
  for (int e = 0; e < bitrev7(i); ++e) v = v * 17 % kQ;
  if (v > kQ / 2) v -= kQ;
  return static_cast<std::int16_t>(v);
}

// b * q^-1 mod 2^16 as a signed 16-bit value: the second factor of a vector Montgomery product.
consteval std::int16_t times_qinv(std::int16_t b) {
  const std::uint32_t v = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) * 62209u) & 0xffffu;
  return static_cast<std::int16_t>(v >= 0x8000u ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v));
}

}  // namespace quellmar::kem::detail
