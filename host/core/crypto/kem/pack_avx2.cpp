// Packing of polynomials into 12-bit bytes, 16 coefficients (24 bytes) per step; the bytes are
// those of poly_tobytes.

#include <immintrin.h>

#include "core/crypto/kem/avx2.hpp"

namespace quellmar::kem::detail {

void poly_tobytes_avx2(std::uint8_t r[kPolyBytes], const Poly& a) noexcept {
  const __m256i q = _mm256_set1_epi16(kQ);
  // Even coefficient in bits 0..11 of its 32-bit pair, odd one in bits 12..23.
  const __m256i shift = _mm256_set1_epi32(1 << 28 | 1);
  // Three low bytes of each 32-bit pair, 12 bytes at the front of each 128-bit half.
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int i = 0; i < kN / 16; ++i) {
    __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.coeffs + 16 * i));
    // (-q, q) to [0, q): add q where negative.
    f = _mm256_add_epi16(f, _mm256_and_si256(_mm256_srai_epi16(f, 15), q));
    // t0 + 4096 * t1 per pair; both in [0, q), so the sum is below 2^24.
    f = _mm256_madd_epi16(f, shift);
    f = _mm256_shuffle_epi8(f, gather);
    // Straight to the output, 8 + 4 bytes per half: no copy of secret bytes left on the stack.
    const __m128i lo = _mm256_castsi256_si128(f), hi = _mm256_extracti128_si256(f, 1);
    std::uint8_t* const out = r + 24 * i;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lo);
    _mm_storeu_si32(out + 8, _mm_srli_si128(lo, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), hi);
    _mm_storeu_si32(out + 20, _mm_srli_si128(hi, 8));
  }
}

}  // namespace quellmar::kem::detail
