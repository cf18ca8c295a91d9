/*
 * Declares the vector counterparts of the poly routines, each working entry by entry over kK
 * polynomials, plus the 10-bit compressed encoding.
 */
#pragma once
// Vectors of kK polynomials: encodings, compression and sums.

#include <cstdint>

#include "core/crypto/kem/params.hpp"

namespace quellmar::kem::detail {

void polyvec_compress(std::uint8_t r[kPolyVecCompressedBytes], const PolyVec& a) noexcept;
void polyvec_decompress(PolyVec& r, const std::uint8_t a[kPolyVecCompressedBytes]) noexcept;
void polyvec_tobytes(std::uint8_t r[kPolyVecBytes], const PolyVec& a) noexcept;
void polyvec_frombytes(PolyVec& r, const std::uint8_t a[kPolyVecBytes]) noexcept;
void polyvec_add(PolyVec& r, const PolyVec& a, const PolyVec& b) noexcept;
void polyvec_reduce(PolyVec& r) noexcept;

// Writes the sum of a[i] times b[i] in the NTT domain into r, Barrett-reduced; r's old contents
// are discarded.
void polyvec_basemul_acc_portable(Poly& r, const PolyVec& a, const PolyVec& b) noexcept;

}  // namespace quellmar::kem::detail
