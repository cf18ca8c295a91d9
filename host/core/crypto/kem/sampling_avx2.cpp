// Matrix and noise sampling with four SHAKE instances at once. The byte streams are the
// same as in sampling.cpp, so the coefficients are too.

#include <immintrin.h>
#include <openssl/crypto.h>

#include <cstring>

#include "core/crypto/kem/avx2.hpp"
#include "core/crypto/kem/keccak4x.hpp"
#include "core/crypto/kem/poly.hpp"
#include "core/crypto/kem/sampling.hpp"

namespace quellmar::kem::detail {

namespace {

constexpr unsigned kShake128Rate = 168;
constexpr unsigned kShake256Rate = 136;
constexpr std::uint8_t kShakeDomain = 0x1f;

// For each 8-bit mask of accepted values: byte indices that move the accepted 16-bit lanes
// to the front, and how many there are.
struct CompactTable {
  alignas(16) std::uint8_t shuffle[256][16];
  std::uint8_t count[256];
};

consteval CompactTable compact_table() {
  CompactTable t{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int j = 0; j < 8; ++j) {
      if ((m >> j) & 1) {
        t.shuffle[m][2 * n] = static_cast<std::uint8_t>(2 * j);
        t.shuffle[m][2 * n + 1] = static_cast<std::uint8_t>(2 * j + 1);
        ++n;
      }
    }
    for (int k = 2 * n; k < 16; ++k) t.shuffle[m][k] = 0x80;
    t.count[m] = static_cast<std::uint8_t>(n);
  }
  return t;
}
constinit const CompactTable kCompact = compact_table();

// rej_uniform on 16 candidates (24 bytes) per step; the scalar code finishes the tail, so the
// accepted values and their order are exactly those of rej_uniform.
unsigned rej_uniform_avx2(std::int16_t* r, const std::uint8_t* buf, std::size_t buflen) {
  const __m256i q = _mm256_set1_epi16(kQ);
  const __m256i low12 = _mm256_set1_epi16(0xfff);
  // Lane 0 reads bytes 0..11, lane 1 bytes 12..23 (at offset 4 after the qword permute).
  const __m256i spread = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11,
                                          4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11, 12, 13, 14, 14, 15);
  unsigned ctr = 0;
  std::size_t pos = 0;
  while (ctr <= kN - 16 && pos + 32 <= buflen) {
    __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos));
    f = _mm256_permute4x64_epi64(f, 0x94);
    f = _mm256_shuffle_epi8(f, spread);
    // Even values are the low 12 bits of their pair, odd ones the high 12 bits.
    f = _mm256_and_si256(_mm256_blend_epi16(f, _mm256_srli_epi16(f, 4), 0xaa), low12);
    const __m256i good = _mm256_cmpgt_epi16(q, f);
    const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(good, good)));
    const unsigned m0 = bits & 0xff, m1 = (bits >> 16) & 0xff;
    const __m128i lo = _mm256_castsi256_si128(f), hi = _mm256_extracti128_si256(f, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + ctr),
                     _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[m0]))));
    ctr += kCompact.count[m0];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + ctr),
                     _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[m1]))));
    ctr += kCompact.count[m1];
    pos += 24;
  }
  return ctr + rej_uniform(r + ctr, kN - ctr, buf + pos, buflen - pos);
}

}  // namespace

void sample_avx2(const SamplingJob& job) noexcept {
  constexpr unsigned kEntries = kK * kK;
  constexpr unsigned kMatrixBytes = kGenMatrixBlocks * kShake128Rate;
  alignas(32) std::uint8_t matrix_buf[kEntries][kMatrixBytes];
  alignas(32) std::uint8_t noise_buf[2 * kK + 1][kShake256Rate];
  std::uint8_t index[kEntries][2];
  std::uint8_t nonce[2 * kK + 1];
  LaneJob jobs[kEntries + 2 * kK + 2];
  unsigned count = 0;
  const unsigned entries = job.matrix != nullptr ? kEntries : 0;
  for (unsigned e = 0; e < entries; ++e) {
    const unsigned i = e / kK, j = e % kK;
    index[e][0] = static_cast<std::uint8_t>(job.transposed ? i : j);
    index[e][1] = static_cast<std::uint8_t>(job.transposed ? j : i);
    jobs[count++] = {{job.matrix_seed, index[e]}, {kSymBytes, 2}, kShake128Rate, kShakeDomain, matrix_buf[e], kMatrixBytes};
  }
  for (unsigned n = 0; n < job.noise_count; ++n) {
    nonce[n] = static_cast<std::uint8_t>(job.nonce + n);
    jobs[count++] = {{job.noise_seed, &nonce[n]}, {kSymBytes, 1}, kShake256Rate, kShakeDomain, noise_buf[n], 128};
  }
  if (job.side != nullptr) {
    const SideHash& h = *job.side;
    jobs[count++] = {{h.a, h.b}, {h.a_len, h.b_len}, h.rate, h.domain, h.out, kSymBytes};
  }
  keccak4x_run(jobs, count);

  for (unsigned e = 0; e < entries; ++e) {
    Poly& r = job.matrix[e / kK].vec[e % kK];
    // Rarely 504 bytes give fewer than 256 values; the single sponge then redoes this public entry.
    if (rej_uniform_avx2(r.coeffs, matrix_buf[e], kMatrixBytes) < kN)
      gen_matrix_entry_portable(r, job.matrix_seed, index[e][0], index[e][1]);
  }
  for (unsigned n = 0; n < job.noise_count; ++n) poly_cbd2(*job.noise[n], noise_buf[n]);
  if (job.noise_count != 0) OPENSSL_cleanse(noise_buf, sizeof noise_buf);
}

void gen_matrix_avx2(PolyVec a[kK], const std::uint8_t seed[kSymBytes], bool transposed) noexcept {
  SamplingJob job;
  job.matrix = a;
  job.matrix_seed = seed;
  job.transposed = transposed;
  sample_avx2(job);
}

void getnoise_avx2(Poly* const r[], unsigned count, const std::uint8_t seed[kSymBytes], std::uint8_t nonce) noexcept {
  // Seven at most per job; larger counts go in batches.
  for (unsigned first = 0; first < count; first += 2 * kK + 1) {
    SamplingJob job;
    job.noise = r + first;
    job.noise_count = count - first < 2 * kK + 1 ? count - first : 2 * kK + 1;
    job.noise_seed = seed;
    job.nonce = static_cast<std::uint8_t>(nonce + first);
    sample_avx2(job);
  }
}

}  // namespace quellmar::kem::detail
