// Packing of polynomials into 12-bit bytes and back, 16 coefficients (24 bytes) per step; the
// results are those of poly_tobytes and poly_frombytes.

#include <immintrin.h>

#include <cstring>

#include "core/crypto/kem/avx2.hpp"

namespace quellmar::kem::detail {

namespace {

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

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

void poly_frombytes_avx2(Poly& r, const std::uint8_t a[kPolyBytes]) noexcept {
  // Each 3-byte group to its own 32-bit lane, low byte first.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i even = _mm256_set1_epi32(0x00000fff), odd = _mm256_set1_epi32(0x0fff0000);
  for (int i = 0; i < kN / 16; ++i) {
    // 12 bytes per half, read exactly: the polynomial may end its buffer.
    const std::uint8_t* const in = a + 24 * i;
    const __m128i lo = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
                                        static_cast<int>(load32(in + 8)), 2);
    const __m128i hi = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 12)),
                                        static_cast<int>(load32(in + 20)), 2);
    const __m256i t = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
    // Low 12 bits to the even coefficient, the next 12 to the odd one.
    const __m256i f = _mm256_or_si256(_mm256_and_si256(t, even), _mm256_and_si256(_mm256_slli_epi32(t, 4), odd));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.coeffs + 16 * i), f);
  }
}

}  // namespace quellmar::kem::detail
