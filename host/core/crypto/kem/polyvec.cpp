/*
 * Extends the polynomial routines to vectors of kK polynomials and packs vectors into the 10-bit
 * compressed form. The byte encodings call the poly versions per entry at kPolyBytes offsets;
 * compression is done here, four coefficients in five bytes. The portable accumulate writes the
 * first product straight into r, adds the others and reduces once at the end.
 */
#include "core/crypto/kem/polyvec.hpp"

#include <openssl/crypto.h>

#include "core/crypto/kem/compress.hpp"
#include "core/crypto/kem/poly.hpp"

namespace quellmar::kem::detail {

void polyvec_compress(std::uint8_t r[kPolyVecCompressedBytes], const PolyVec& a) noexcept {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN / 4; ++j) {
      std::uint16_t t[4];
      for (int k = 0; k < 4; ++k) {
        auto c = a.vec[i].coeffs[4 * j + k];
        // Same branch-free shift of negatives into [0, q) as canonical in poly.cpp.
        c = static_cast<std::int16_t>(c + ((c >> 15) & kQ));
        t[k] = compress_coeff(static_cast<std::uint16_t>(c), 10);
      }
      // Four 10-bit values fill 40 bits: 64 groups of 5 bytes give 320 bytes per polynomial, 960
      // for kK = 3.
      r[0] = static_cast<std::uint8_t>(t[0]);
      r[1] = static_cast<std::uint8_t>((t[0] >> 8) | (t[1] << 2));
      r[2] = static_cast<std::uint8_t>((t[1] >> 6) | (t[2] << 4));
      r[3] = static_cast<std::uint8_t>((t[2] >> 4) | (t[3] << 6));
      r[4] = static_cast<std::uint8_t>(t[3] >> 2);
      r += 5;
    }
  }
}

void polyvec_decompress(PolyVec& r, const std::uint8_t a[kPolyVecCompressedBytes]) noexcept {
  for (int i = 0; i < kK; ++i) {
    for (int j = 0; j < kN / 4; ++j) {
      // Reverses that packing; each 0x3ff mask keeps the 10 bits of one value.
      const std::uint16_t t[4] = {
          static_cast<std::uint16_t>((a[0] | (a[1] << 8)) & 0x3ff),
          static_cast<std::uint16_t>(((a[1] >> 2) | (a[2] << 6)) & 0x3ff),
          static_cast<std::uint16_t>(((a[2] >> 4) | (a[3] << 4)) & 0x3ff),
          static_cast<std::uint16_t>(((a[3] >> 6) | (a[4] << 2)) & 0x3ff),
      };
      for (int k = 0; k < 4; ++k) r.vec[i].coeffs[4 * j + k] = decompress_coeff(t[k], 10);
      a += 5;
    }
  }
}

void polyvec_tobytes(std::uint8_t r[kPolyVecBytes], const PolyVec& a) noexcept {
  for (int i = 0; i < kK; ++i) poly_tobytes(r + i * kPolyBytes, a.vec[i]);
}

void polyvec_frombytes(PolyVec& r, const std::uint8_t a[kPolyVecBytes]) noexcept {
  for (int i = 0; i < kK; ++i) poly_frombytes(r.vec[i], a + i * kPolyBytes);
}

void polyvec_add(PolyVec& r, const PolyVec& a, const PolyVec& b) noexcept {
  for (int i = 0; i < kK; ++i) poly_add(r.vec[i], a.vec[i], b.vec[i]);
}

void polyvec_reduce(PolyVec& r) noexcept {
  for (auto& p : r.vec) poly_reduce(p);
}

void polyvec_basemul_acc_portable(Poly& r, const PolyVec& a, const PolyVec& b) noexcept {
  Poly t;
  // r is overwritten, not added to; t takes the remaining products.
  poly_basemul_montgomery(r, a.vec[0], b.vec[0]);
  for (int i = 1; i < kK; ++i) {
    poly_basemul_montgomery(t, a.vec[i], b.vec[i]);
    poly_add(r, r, t);
  }
  // The sums of kK products are reduced only here, once.
  poly_reduce(r);
  OPENSSL_cleanse(&t, sizeof t);  // a product with the secret vector
}

}  // namespace quellmar::kem::detail
