#pragma once
// Single polynomials: encodings, compression, message mapping and coefficient-wise arithmetic.

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

void poly_compress(std::uint8_t r[kPolyCompressedBytes], const Poly& a) noexcept;
void poly_decompress(Poly& r, const std::uint8_t a[kPolyCompressedBytes]) noexcept;
void poly_tobytes(std::uint8_t r[kPolyBytes], const Poly& a) noexcept;
// Reads 12-bit values as they stand (up to 4095); see public_key_valid for the range check.
void poly_frombytes(Poly& r, const std::uint8_t a[kPolyBytes]) noexcept;
void poly_frommsg(Poly& r, const std::uint8_t msg[kSymBytes]) noexcept;
void poly_tomsg(std::uint8_t msg[kSymBytes], const Poly& a) noexcept;
// Centred binomial distribution with eta = 2 from 128 bytes.
void poly_cbd2(Poly& r, const std::uint8_t buf[128]) noexcept;

void poly_tomont(Poly& r) noexcept;
void poly_reduce(Poly& r) noexcept;
void poly_add(Poly& r, const Poly& a, const Poly& b) noexcept;
void poly_sub(Poly& r, const Poly& a, const Poly& b) noexcept;

// Portable forms of the backend operations.
void poly_ntt_portable(Poly& r) noexcept;
void poly_invntt_tomont_portable(Poly& r) noexcept;
void poly_basemul_montgomery(Poly& r, const Poly& a, const Poly& b) noexcept;

}  // namespace quellmar::kem::detail
