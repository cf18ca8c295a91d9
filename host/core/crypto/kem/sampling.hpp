#pragma once
// Sampling: uniform coefficients by rejection (the public matrix) and the centred binomial
// noise polynomials.

#include <cstddef>
#include <cstdint>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

// Bytes of SHAKE-128 output that almost always give 256 coefficients below q.
inline constexpr unsigned kGenMatrixBlocks = 3;

// Appends to r[0..len) the 12-bit values below q read from buf; returns how many were taken.
unsigned rej_uniform(std::int16_t* r, unsigned len, const std::uint8_t* buf, std::size_t buflen) noexcept;

// One entry of the matrix: rejection sampling on SHAKE-128(seed ‖ x ‖ y).
void gen_matrix_entry_portable(Poly& r, const std::uint8_t seed[kSymBytes], std::uint8_t x, std::uint8_t y) noexcept;
void gen_matrix_portable(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed) noexcept;
void getnoise_portable(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes],
                       std::uint8_t nonce) noexcept;
void sample_portable(const SamplingJob& job) noexcept;

}  // namespace quellmar::kem::detail
