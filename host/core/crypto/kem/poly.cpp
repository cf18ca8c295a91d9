/*
 * Portable single-polynomial code: 12-bit and 4-bit encodings, the 1-bit message mapping, centred
 * binomial sampling, Montgomery scaling and the NTT-domain product. Encoders first map each
 * coefficient into [0, q) with canonical, so inputs in (-q, q) are accepted; decoders check no
 * ranges. Add and sub do no reduction, which is left to poly_reduce or a later Barrett step.
 */
#include "core/crypto/kem/poly.hpp"

#include <cstring>

#include "core/crypto/kem/compress.hpp"
#include "core/crypto/kem/ntt.hpp"
#include "core/crypto/kem/reduce.hpp"
#include "core/crypto/kem/verify.hpp"

namespace quellmar::kem::detail {

namespace {

// Maps a coefficient in (-q, q) to [0, q).
inline std::uint16_t canonical(std::int16_t a) {
  // a >> 15 is all ones only for negative a, so q is added without a branch: -5 becomes 3324.
  a = static_cast<std::int16_t>(a + ((a >> 15) & kQ));
  return static_cast<std::uint16_t>(a);
}

}  // namespace

void poly_compress(std::uint8_t r[kPolyCompressedBytes], const Poly& a) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    const auto t0 = compress_coeff(canonical(a.coeffs[2 * i]), 4);
    const auto t1 = compress_coeff(canonical(a.coeffs[2 * i + 1]), 4);
    // Low nibble holds the even coefficient; 256 coefficients give 128 bytes.
    r[i] = static_cast<std::uint8_t>(t0 | (t1 << 4));
  }
}

void poly_decompress(Poly& r, const std::uint8_t a[kPolyCompressedBytes]) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    r.coeffs[2 * i] = decompress_coeff(a[i] & 15, 4);
    r.coeffs[2 * i + 1] = decompress_coeff(a[i] >> 4, 4);
  }
}

void poly_tobytes(std::uint8_t r[kPolyBytes], const Poly& a) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    const std::uint16_t t0 = canonical(a.coeffs[2 * i]);
    const std::uint16_t t1 = canonical(a.coeffs[2 * i + 1]);
    // Two coefficients share three bytes: t0 = 0xABC, t1 = 0xDEF give 0xBC, 0xFA, 0xDE.
    r[3 * i] = static_cast<std::uint8_t>(t0);
    r[3 * i + 1] = static_cast<std::uint8_t>((t0 >> 8) | (t1 << 4));
    r[3 * i + 2] = static_cast<std::uint8_t>(t1 >> 4);
  }
}

void poly_frombytes(Poly& r, const std::uint8_t a[kPolyBytes]) noexcept {
  for (int i = 0; i < kN / 2; ++i) {
    // Reverses that layout; the 0xfff masks keep 12 bits, so 0xBC, 0xFA, 0xDE yield 0xABC, 0xDEF
    // again.
    r.coeffs[2 * i] = static_cast<std::int16_t>((a[3 * i] | (a[3 * i + 1] << 8)) & 0xfff);
    r.coeffs[2 * i + 1] = static_cast<std::int16_t>(((a[3 * i + 1] >> 4) | (a[3 * i + 2] << 4)) & 0xfff);
  }
}

void poly_frommsg(Poly& r, const std::uint8_t msg[kSymBytes]) noexcept {
  for (int i = 0; i < kN / 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const std::uint8_t bit = value_barrier(static_cast<std::uint8_t>((msg[i] >> j) & 1));
      // mask is all ones for bit 1 and zero for bit 0, so the coefficient is 1665 or 0 without a
      // branch.
      const auto mask = static_cast<std::int16_t>(-static_cast<std::int16_t>(bit));
      r.coeffs[8 * i + j] = static_cast<std::int16_t>(mask & ((kQ + 1) / 2));
    }
  }
}

void poly_tomsg(std::uint8_t msg[kSymBytes], const Poly& a) noexcept {
  for (int i = 0; i < kN / 8; ++i) {
    std::uint8_t byte = 0;
    for (int j = 0; j < 8; ++j)
      byte = static_cast<std::uint8_t>(byte | (compress_coeff(canonical(a.coeffs[8 * i + j]), 1) << j));
    msg[i] = byte;
  }
}

void poly_cbd2(Poly& r, const std::uint8_t buf[128]) noexcept {
  for (int i = 0; i < kN / 8; ++i) {
    std::uint32_t t;
    std::memcpy(&t, buf + 4 * i, 4);  // little-endian, as the sponge
    // Adds each pair of adjacent bits, so every 4-bit group holds two counts a and b in [0, 2];
    // low nibble 0111 gives d = 0110, a = 2, b = 1, coefficient 1. Each word gives 8 coefficients
    // in [-2, 2], 32 words use all 128 bytes.
    std::uint32_t d = t & 0x55555555u;
    d += (t >> 1) & 0x55555555u;
    for (int j = 0; j < 8; ++j) {
      const auto a = static_cast<std::int16_t>((d >> (4 * j)) & 3);
      const auto b = static_cast<std::int16_t>((d >> (4 * j + 2)) & 3);
      r.coeffs[8 * i + j] = static_cast<std::int16_t>(a - b);
    }
  }
}

void poly_tomont(Poly& r) noexcept {
  // fqmul divides by 2^16, so multiplying by 2^32 mod q leaves c times 2^16, the Montgomery form.
  constexpr std::int16_t f = static_cast<std::int16_t>((1ULL << 32) % kQ);
  for (auto& c : r.coeffs) c = fqmul(c, f);
}

void poly_reduce(Poly& r) noexcept {
  for (auto& c : r.coeffs) c = barrett_reduce(c);
}

void poly_add(Poly& r, const Poly& a, const Poly& b) noexcept {
  for (int i = 0; i < kN; ++i) r.coeffs[i] = static_cast<std::int16_t>(a.coeffs[i] + b.coeffs[i]);
}

void poly_sub(Poly& r, const Poly& a, const Poly& b) noexcept {
  for (int i = 0; i < kN; ++i) r.coeffs[i] = static_cast<std::int16_t>(a.coeffs[i] - b.coeffs[i]);
}

void poly_ntt_portable(Poly& r) noexcept {
  ntt_portable(r.coeffs);
  // ntt_portable leaves coefficients unreduced; this brings them back to the centred range.
  poly_reduce(r);
}

void poly_invntt_tomont_portable(Poly& r) noexcept { invntt_portable(r.coeffs); }

void poly_basemul_montgomery(Poly& r, const Poly& a, const Poly& b) noexcept {
  for (int i = 0; i < kN / 4; ++i) {
    // Pairs 4i, 4i+1 use zeta[64 + i] and pairs 4i+2, 4i+3 its negative, so 64 entries cover all
    // 128 degree-1 factors.
    const std::int16_t zeta = kZetas[64 + i];
    basemul(&r.coeffs[4 * i], &a.coeffs[4 * i], &b.coeffs[4 * i], zeta);
    basemul(&r.coeffs[4 * i + 2], &a.coeffs[4 * i + 2], &b.coeffs[4 * i + 2], static_cast<std::int16_t>(-zeta));
  }
}

}  // namespace quellmar::kem::detail
