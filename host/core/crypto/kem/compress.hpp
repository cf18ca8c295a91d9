#pragma once
// Coefficient compression, inline for the packing loops. Portable translation units only.

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

// round(2^d * x / q) mod 2^d for x in [0, q), without a division instruction: floor(v / q) =
// (v * m) >> 35 for every v < 2^23 with m = ceil(2^35 / q). A division would take time that
// depends on the secret value.
inline std::uint16_t compress_coeff(std::uint16_t x, unsigned d) noexcept {
  constexpr std::uint64_t m = ((std::uint64_t{1} << 35) + kQ - 1) / kQ;
  const std::uint64_t v = (static_cast<std::uint64_t>(x) << d) + kQ / 2;
  return static_cast<std::uint16_t>(((v * m) >> 35) & ((1u << d) - 1));
}

// round(q * y / 2^d).
inline std::int16_t decompress_coeff(std::uint16_t y, unsigned d) noexcept {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(y) * kQ + (1u << (d - 1))) >> d);
}

}  // namespace quellmar::kem::detail
