// NTT, inverse NTT and base multiplication on 16 coefficients per AVX2 register.
// Every step mirrors the portable code operation for operation, so the results are
// bit-identical. The layers with butterflies 16 or more coefficients apart work on whole
// registers; for the last three layers the 16x16 block is transposed so that they do too.

#include <immintrin.h>

#include "core/crypto/kem/avx2.hpp"
#include "core/crypto/kem/zetas.hpp"

namespace quellmar::kem::detail {

namespace {

constexpr std::int16_t kQinv16 = -3327;
constexpr std::int16_t kInvNttFactor = 1441;  // mont^2 / 128 mod q

// One register's worth of twiddle factors and their products with q^-1.
struct alignas(32) Lanes {
  std::int16_t v[16];
};
struct Twiddles {
  Lanes z, zq;
};

consteval Twiddles twiddles(const Lanes& z) {
  Twiddles t{z, {}};
  for (int i = 0; i < 16; ++i) t.zq.v[i] = times_qinv(z.v[i]);
  return t;
}

// All 128 factors with their q^-1 products, for the layers that broadcast one factor.
struct ZetaTable {
  std::int16_t z[128], zq[128];
};
consteval ZetaTable zeta_table() {
  ZetaTable t{};
  for (int k = 0; k < 128; ++k) {
    t.z[k] = zeta_at(k);
    t.zq[k] = times_qinv(t.z[k]);
  }
  return t;
}
constinit const ZetaTable kZ = zeta_table();

// Transposed layers: lane g of a register belongs to block g of 16 coefficients. The forward
// layer len 8 uses factor 16 + g, len 4 (half h) 32 + 2g + h, len 2 (quarter h) 64 + 4g + h;
// the inverse visits them backwards: 31 - g, 63 - 2g - h, 127 - 4g - h.
consteval Twiddles transposed(int first, int per_block, int h, int direction) {
  Lanes z{};
  for (int g = 0; g < 16; ++g) z.v[g] = zeta_at(first + direction * (per_block * g + h));
  return twiddles(z);
}

constinit const Twiddles kFwd8 = transposed(16, 1, 0, 1);
constinit const Twiddles kFwd4[2] = {transposed(32, 2, 0, 1), transposed(32, 2, 1, 1)};
constinit const Twiddles kFwd2[4] = {transposed(64, 4, 0, 1), transposed(64, 4, 1, 1), transposed(64, 4, 2, 1),
                                     transposed(64, 4, 3, 1)};
constinit const Twiddles kInv2[4] = {transposed(127, 4, 0, -1), transposed(127, 4, 1, -1),
                                     transposed(127, 4, 2, -1), transposed(127, 4, 3, -1)};
constinit const Twiddles kInv4[2] = {transposed(63, 2, 0, -1), transposed(63, 2, 1, -1)};
constinit const Twiddles kInv8 = transposed(31, 1, 0, -1);

// Base multiplication: the factor for coefficient pair p (lanes 2p, 2p+1 of register v) is
// +zeta[64 + p/2] for even p and -zeta[64 + p/2] for odd p; it sits in the odd lane.
consteval Twiddles basemul_twiddles(int v) {
  Lanes z{};
  for (int l = 0; l < 16; ++l) {
    const int p = 8 * v + l / 2;
    const std::int16_t zeta = zeta_at(64 + p / 2);
    z.v[l] = (l % 2 == 0) ? 0 : static_cast<std::int16_t>(p % 2 == 0 ? zeta : -zeta);
  }
  return twiddles(z);
}

consteval auto all_basemul_twiddles() {
  struct Table {
    Twiddles t[16];
  } table{};
  for (int v = 0; v < 16; ++v) table.t[v] = basemul_twiddles(v);
  return table;
}
constinit const auto kBasemul = all_basemul_twiddles();

inline __m256i load(const Lanes& l) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.v)); }

// Montgomery product a * b * 2^-16 mod q; bq = b * q^-1 mod 2^16 (montgomery_reduce exactly).
inline __m256i fqmul(__m256i a, __m256i b, __m256i bq) {
  const __m256i hi = _mm256_mulhi_epi16(a, b);
  const __m256i m = _mm256_mullo_epi16(a, bq);
  return _mm256_sub_epi16(hi, _mm256_mulhi_epi16(m, _mm256_set1_epi16(kQ)));
}

inline __m256i fqmul(__m256i a, const Twiddles& t) { return fqmul(a, load(t.z), load(t.zq)); }

inline __m256i fqmul_zeta(__m256i a, int k) {
  return fqmul(a, _mm256_set1_epi16(kZ.z[k]), _mm256_set1_epi16(kZ.zq[k]));
}

// barrett_reduce exactly: a - q * floor((20159 a + 2^25) / 2^26).
inline __m256i barrett(__m256i a) {
  __m256i t = _mm256_mulhi_epi16(a, _mm256_set1_epi16(20159));
  t = _mm256_srai_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(512)), 10);
  return _mm256_sub_epi16(a, _mm256_mullo_epi16(t, _mm256_set1_epi16(kQ)));
}

// a, b = a + t, a - t with t = zeta * b already formed.
inline void fwd_butterfly(__m256i& a, __m256i& b, __m256i t) {
  b = _mm256_sub_epi16(a, t);
  a = _mm256_add_epi16(a, t);
}

// a, b = barrett(a + b), (b - a) times the factor.
template <typename Mul>
inline void inv_butterfly(__m256i& a, __m256i& b, Mul mul) {
  const __m256i t = a;
  a = barrett(_mm256_add_epi16(t, b));
  b = mul(_mm256_sub_epi16(b, t));
}

// 8x8 transpose of 16-bit values inside each 128-bit half.
inline void transpose8(__m256i x[8]) {
  const __m256i a0 = _mm256_unpacklo_epi16(x[0], x[1]), a1 = _mm256_unpackhi_epi16(x[0], x[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(x[2], x[3]), a3 = _mm256_unpackhi_epi16(x[2], x[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(x[4], x[5]), a5 = _mm256_unpackhi_epi16(x[4], x[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(x[6], x[7]), a7 = _mm256_unpackhi_epi16(x[6], x[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  x[0] = _mm256_unpacklo_epi64(b0, b4);
  x[1] = _mm256_unpackhi_epi64(b0, b4);
  x[2] = _mm256_unpacklo_epi64(b1, b5);
  x[3] = _mm256_unpackhi_epi64(b1, b5);
  x[4] = _mm256_unpacklo_epi64(b2, b6);
  x[5] = _mm256_unpackhi_epi64(b2, b6);
  x[6] = _mm256_unpacklo_epi64(b3, b7);
  x[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Full 16x16 transpose: afterwards v[c] lane g holds what was v[g] lane c. Its own inverse.
inline void transpose16(__m256i v[16]) {
  __m256i lo[8], hi[8];
  for (int i = 0; i < 8; ++i) {
    lo[i] = _mm256_permute2x128_si256(v[i], v[i + 8], 0x20);
    hi[i] = _mm256_permute2x128_si256(v[i], v[i + 8], 0x31);
  }
  transpose8(lo);
  transpose8(hi);
  for (int i = 0; i < 8; ++i) {
    v[i] = lo[i];
    v[i + 8] = hi[i];
  }
}

inline void load_poly(__m256i v[16], const Poly& p) {
  for (int i = 0; i < 16; ++i) v[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.coeffs + 16 * i));
}

inline void store_poly(Poly& p, const __m256i v[16]) {
  for (int i = 0; i < 16; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(p.coeffs + 16 * i), v[i]);
}

}  // namespace

void poly_ntt_avx2(Poly& r) noexcept {
  __m256i v[16];
  load_poly(v, r);
  // len 128 .. 16: butterflies `step` registers apart, one broadcast factor per block.
  int k = 1;
  for (int step = 8; step >= 1; step >>= 1) {
    for (int start = 0; start < 16; start += 2 * step, ++k) {
      for (int j = start; j < start + step; ++j) fwd_butterfly(v[j], v[j + step], fqmul_zeta(v[j + step], k));
    }
  }
  transpose16(v);
  for (int c = 0; c < 8; ++c) fwd_butterfly(v[c], v[c + 8], fqmul(v[c + 8], kFwd8));
  for (int h = 0; h < 2; ++h)
    for (int c = 8 * h; c < 8 * h + 4; ++c) fwd_butterfly(v[c], v[c + 4], fqmul(v[c + 4], kFwd4[h]));
  for (int h = 0; h < 4; ++h)
    for (int c = 4 * h; c < 4 * h + 2; ++c) fwd_butterfly(v[c], v[c + 2], fqmul(v[c + 2], kFwd2[h]));
  transpose16(v);
  for (auto& x : v) x = barrett(x);
  store_poly(r, v);
}

void poly_invntt_tomont_avx2(Poly& r) noexcept {
  __m256i v[16];
  load_poly(v, r);
  transpose16(v);
  for (int h = 0; h < 4; ++h)
    for (int c = 4 * h; c < 4 * h + 2; ++c)
      inv_butterfly(v[c], v[c + 2], [&](__m256i x) { return fqmul(x, kInv2[h]); });
  for (int h = 0; h < 2; ++h)
    for (int c = 8 * h; c < 8 * h + 4; ++c)
      inv_butterfly(v[c], v[c + 4], [&](__m256i x) { return fqmul(x, kInv4[h]); });
  for (int c = 0; c < 8; ++c) inv_butterfly(v[c], v[c + 8], [](__m256i x) { return fqmul(x, kInv8); });
  transpose16(v);
  // len 16 .. 128: block b of a layer with n blocks uses factor 2n - 1 - b.
  for (int step = 1; step <= 8; step <<= 1) {
    const int blocks = 8 / step;
    for (int b = 0; b < blocks; ++b) {
      const int k = 2 * blocks - 1 - b;
      for (int j = 2 * step * b; j < 2 * step * b + step; ++j)
        inv_butterfly(v[j], v[j + step], [k](__m256i x) { return fqmul_zeta(x, k); });
    }
  }
  const __m256i f = _mm256_set1_epi16(kInvNttFactor);
  const __m256i fq = _mm256_set1_epi16(static_cast<std::int16_t>(kInvNttFactor * kQinv16));
  for (auto& x : v) x = fqmul(x, f, fq);
  store_poly(r, v);
}

void polyvec_basemul_acc_avx2(Poly& r, const PolyVec& a, const PolyVec& b) noexcept {
  const __m256i qinv = _mm256_set1_epi16(kQinv16);
  // Swaps the two lanes of every coefficient pair.
  const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                        2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  for (int v = 0; v < 16; ++v) {
    __m256i acc = _mm256_setzero_si256();
    for (int i = 0; i < kK; ++i) {
      const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a.vec[i].coeffs + 16 * v));
      const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.vec[i].coeffs + 16 * v));
      const __m256i ys = _mm256_shuffle_epi8(y, swap);
      // Even lanes: a0 b0 and a0 b1; odd lanes: a1 b1 and a1 b0.
      const __m256i same = fqmul(x, y, _mm256_mullo_epi16(y, qinv));
      const __m256i cross = fqmul(x, ys, _mm256_mullo_epi16(ys, qinv));
      const __m256i twisted = fqmul(same, kBasemul.t[v]);  // odd lanes: a1 b1 zeta
      const __m256i r0 = _mm256_add_epi16(same, _mm256_shuffle_epi8(twisted, swap));
      const __m256i r1 = _mm256_add_epi16(cross, _mm256_shuffle_epi8(cross, swap));
      acc = _mm256_add_epi16(acc, _mm256_blend_epi16(r0, r1, 0xaa));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(r.coeffs + 16 * v), barrett(acc));
  }
}

}  // namespace quellmar::kem::detail
