#pragma once
// Number-theoretic transform over Z_q[X]/(X^256 + 1), in the bit-reversed order of the
// reference Kyber code, so that every implementation gives the same coefficients.

#include <array>
#include <cstdint>

namespace quellmar::kem::detail {

// Powers of the root of unity 17 in Montgomery form, indexed in bit-reversed order.
extern const std::array<std::int16_t, 128> kZetas;

void ntt_portable(std::int16_t r[256]) noexcept;
void invntt_portable(std::int16_t r[256]) noexcept;  // includes the factor mont^2/128
// Product in the NTT domain of one pair of degree-1 factors modulo X^2 - zeta.
void basemul(std::int16_t r[2], const std::int16_t a[2], const std::int16_t b[2], std::int16_t zeta) noexcept;

}  // namespace quellmar::kem::detail
