// Four Keccak-f[1600] permutations side by side, one per 64-bit lane of the AVX2 registers.
// Compiled with -mavx2; reached only through the AVX2 backend.

#include <immintrin.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "core/crypto/kem/keccak4x.hpp"

namespace quellmar::kem::detail {

namespace {

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

inline __m256i rotl(__m256i v, int n) {
  return _mm256_or_si256(_mm256_slli_epi64(v, n), _mm256_srli_epi64(v, 64 - n));
}

// Rotations by whole bytes are one byte shuffle instead of two shifts and an or.
inline __m256i rotl8(__m256i v) {
  const __m256i r = _mm256_setr_epi8(7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14,
                                     7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14);
  return _mm256_shuffle_epi8(v, r);
}

inline __m256i rotl56(__m256i v) {
  const __m256i r = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                     1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
  return _mm256_shuffle_epi8(v, r);
}

// Same round structure as the single permutation in keccak.cpp.
void permute(Keccak4x& st) {
  __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 0));
  __m256i s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 1));
  __m256i s2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 2));
  __m256i s3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 3));
  __m256i s4 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 4));
  __m256i s5 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 5));
  __m256i s6 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 6));
  __m256i s7 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 7));
  __m256i s8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 8));
  __m256i s9 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 9));
  __m256i s10 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 10));
  __m256i s11 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 11));
  __m256i s12 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 12));
  __m256i s13 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 13));
  __m256i s14 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 14));
  __m256i s15 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 15));
  __m256i s16 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 16));
  __m256i s17 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 17));
  __m256i s18 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 18));
  __m256i s19 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 19));
  __m256i s20 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 20));
  __m256i s21 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 21));
  __m256i s22 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 22));
  __m256i s23 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 23));
  __m256i s24 = _mm256_load_si256(reinterpret_cast<const __m256i*>(st.lanes + 4 * 24));
  for (int round = 0; round < 24; ++round) {
    const __m256i c0 = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(s0, s5), s10), s15), s20);
    const __m256i c1 = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(s1, s6), s11), s16), s21);
    const __m256i c2 = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(s2, s7), s12), s17), s22);
    const __m256i c3 = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(s3, s8), s13), s18), s23);
    const __m256i c4 = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(s4, s9), s14), s19), s24);
    const __m256i d0 = _mm256_xor_si256(c4, rotl(c1, 1));
    const __m256i d1 = _mm256_xor_si256(c0, rotl(c2, 1));
    const __m256i d2 = _mm256_xor_si256(c1, rotl(c3, 1));
    const __m256i d3 = _mm256_xor_si256(c2, rotl(c4, 1));
    const __m256i d4 = _mm256_xor_si256(c3, rotl(c0, 1));
    const __m256i b0 = _mm256_xor_si256(s0, d0);
    const __m256i b1 = rotl(_mm256_xor_si256(s6, d1), 44);
    const __m256i b2 = rotl(_mm256_xor_si256(s12, d2), 43);
    const __m256i b3 = rotl(_mm256_xor_si256(s18, d3), 21);
    const __m256i b4 = rotl(_mm256_xor_si256(s24, d4), 14);
    const __m256i b5 = rotl(_mm256_xor_si256(s3, d3), 28);
    const __m256i b6 = rotl(_mm256_xor_si256(s9, d4), 20);
    const __m256i b7 = rotl(_mm256_xor_si256(s10, d0), 3);
    const __m256i b8 = rotl(_mm256_xor_si256(s16, d1), 45);
    const __m256i b9 = rotl(_mm256_xor_si256(s22, d2), 61);
    const __m256i b10 = rotl(_mm256_xor_si256(s1, d1), 1);
    const __m256i b11 = rotl(_mm256_xor_si256(s7, d2), 6);
    const __m256i b12 = rotl(_mm256_xor_si256(s13, d3), 25);
    const __m256i b13 = rotl8(_mm256_xor_si256(s19, d4));
    const __m256i b14 = rotl(_mm256_xor_si256(s20, d0), 18);
    const __m256i b15 = rotl(_mm256_xor_si256(s4, d4), 27);
    const __m256i b16 = rotl(_mm256_xor_si256(s5, d0), 36);
    const __m256i b17 = rotl(_mm256_xor_si256(s11, d1), 10);
    const __m256i b18 = rotl(_mm256_xor_si256(s17, d2), 15);
    const __m256i b19 = rotl56(_mm256_xor_si256(s23, d3));
    const __m256i b20 = rotl(_mm256_xor_si256(s2, d2), 62);
    const __m256i b21 = rotl(_mm256_xor_si256(s8, d3), 55);
    const __m256i b22 = rotl(_mm256_xor_si256(s14, d4), 39);
    const __m256i b23 = rotl(_mm256_xor_si256(s15, d0), 41);
    const __m256i b24 = rotl(_mm256_xor_si256(s21, d1), 2);
    s0 = _mm256_xor_si256(b0, _mm256_andnot_si256(b1, b2));
    s1 = _mm256_xor_si256(b1, _mm256_andnot_si256(b2, b3));
    s2 = _mm256_xor_si256(b2, _mm256_andnot_si256(b3, b4));
    s3 = _mm256_xor_si256(b3, _mm256_andnot_si256(b4, b0));
    s4 = _mm256_xor_si256(b4, _mm256_andnot_si256(b0, b1));
    s5 = _mm256_xor_si256(b5, _mm256_andnot_si256(b6, b7));
    s6 = _mm256_xor_si256(b6, _mm256_andnot_si256(b7, b8));
    s7 = _mm256_xor_si256(b7, _mm256_andnot_si256(b8, b9));
    s8 = _mm256_xor_si256(b8, _mm256_andnot_si256(b9, b5));
    s9 = _mm256_xor_si256(b9, _mm256_andnot_si256(b5, b6));
    s10 = _mm256_xor_si256(b10, _mm256_andnot_si256(b11, b12));
    s11 = _mm256_xor_si256(b11, _mm256_andnot_si256(b12, b13));
    s12 = _mm256_xor_si256(b12, _mm256_andnot_si256(b13, b14));
    s13 = _mm256_xor_si256(b13, _mm256_andnot_si256(b14, b10));
    s14 = _mm256_xor_si256(b14, _mm256_andnot_si256(b10, b11));
    s15 = _mm256_xor_si256(b15, _mm256_andnot_si256(b16, b17));
    s16 = _mm256_xor_si256(b16, _mm256_andnot_si256(b17, b18));
    s17 = _mm256_xor_si256(b17, _mm256_andnot_si256(b18, b19));
    s18 = _mm256_xor_si256(b18, _mm256_andnot_si256(b19, b15));
    s19 = _mm256_xor_si256(b19, _mm256_andnot_si256(b15, b16));
    s20 = _mm256_xor_si256(b20, _mm256_andnot_si256(b21, b22));
    s21 = _mm256_xor_si256(b21, _mm256_andnot_si256(b22, b23));
    s22 = _mm256_xor_si256(b22, _mm256_andnot_si256(b23, b24));
    s23 = _mm256_xor_si256(b23, _mm256_andnot_si256(b24, b20));
    s24 = _mm256_xor_si256(b24, _mm256_andnot_si256(b20, b21));
    s0 = _mm256_xor_si256(s0, _mm256_set1_epi64x(static_cast<long long>(kRoundConstants[round])));
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 0), s0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 1), s1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 2), s2);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 3), s3);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 4), s4);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 5), s5);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 6), s6);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 7), s7);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 8), s8);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 9), s9);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 10), s10);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 11), s11);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 12), s12);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 13), s13);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 14), s14);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 15), s15);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 16), s16);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 17), s17);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 18), s18);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 19), s19);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 20), s20);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 21), s21);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 22), s22);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 23), s23);
  _mm256_store_si256(reinterpret_cast<__m256i*>(st.lanes + 4 * 24), s24);
}

inline std::uint8_t* lane_bytes(Keccak4x& st, unsigned lane, unsigned k) {
  return reinterpret_cast<std::uint8_t*>(&st.lanes[4 * lane + k]);
}

}  // namespace

Keccak4x::~Keccak4x() { OPENSSL_cleanse(lanes, sizeof lanes); }

void keccak4x_absorb_once(Keccak4x& st, unsigned rate, std::uint8_t domain, const std::uint8_t* const in[4],
                          std::size_t inlen) noexcept {
  std::memset(st.lanes, 0, sizeof st.lanes);
  std::size_t pos = 0;
  while (inlen - pos >= rate) {
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < rate; ++i) lane_bytes(st, i / 8, k)[i % 8] ^= in[k][pos + i];
    pos += rate;
    permute(st);
  }
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned i = 0; i < inlen - pos; ++i) lane_bytes(st, i / 8, k)[i % 8] ^= in[k][pos + i];
    const auto tail = static_cast<unsigned>(inlen - pos);
    lane_bytes(st, tail / 8, k)[tail % 8] ^= domain;
    lane_bytes(st, (rate - 1) / 8, k)[(rate - 1) % 8] ^= 0x80;
  }
}

void keccak4x_squeeze_blocks(std::uint8_t* const out[4], std::size_t blocks, unsigned rate, Keccak4x& st) noexcept {
  for (std::size_t b = 0; b < blocks; ++b) {
    permute(st);
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < rate / 8; ++i) std::memcpy(out[k] + b * rate + 8 * i, &st.lanes[4 * i + k], 8);
  }
}

namespace {

constexpr unsigned kMaxRate = 168;  // SHAKE-128

// Where one lane stands in its current job.
struct LaneCursor {
  const LaneJob* job = nullptr;
  std::size_t absorbed = 0;  // input bytes taken
  std::size_t produced = 0;  // output bytes given
  bool squeezing = false;
};

std::size_t permutations(const LaneJob& j) {
  const std::size_t in = j.in_len[0] + j.in_len[1];
  const std::size_t out_blocks = (j.out_len + j.rate - 1) / j.rate;
  return in / j.rate + (out_blocks == 0 ? 1 : out_blocks);
}

// Bytes [from, from + len) of in[0] ‖ in[1].
void gather(std::uint8_t* dst, const LaneJob& j, std::size_t from, std::size_t len) {
  if (from < j.in_len[0]) {
    const std::size_t take = std::min(len, j.in_len[0] - from);
    std::memcpy(dst, j.in[0] + from, take);
    dst += take;
    from += take;
    len -= take;
  }
  if (len != 0) std::memcpy(dst, j.in[1] + (from - j.in_len[0]), len);
}

// Adds the next input block (or the padded last one) of the lane's job to its state.
void absorb_step(Keccak4x& st, unsigned k, LaneCursor& c, std::uint8_t block[kMaxRate]) {
  const LaneJob& j = *c.job;
  const std::size_t total = j.in_len[0] + j.in_len[1];
  const std::size_t left = total - c.absorbed;
  if (left >= j.rate) {
    gather(block, j, c.absorbed, j.rate);
    c.absorbed += j.rate;
  } else {
    std::memset(block, 0, j.rate);
    gather(block, j, c.absorbed, left);
    c.absorbed = total;
    block[left] ^= j.domain;
    block[j.rate - 1] ^= 0x80;
    c.squeezing = true;
  }
  for (unsigned i = 0; i < j.rate / 8; ++i) {
    std::uint64_t v;
    std::memcpy(&v, block + 8 * i, 8);
    st.lanes[4 * i + k] ^= v;
  }
}

// Copies the output the lane's state now holds; true when the job is complete.
bool squeeze_step(const Keccak4x& st, unsigned k, LaneCursor& c) {
  const LaneJob& j = *c.job;
  const std::size_t take = std::min<std::size_t>(j.rate, j.out_len - c.produced);
  std::uint8_t* out = j.out + c.produced;
  std::size_t i = 0;
  for (; i + 8 <= take; i += 8) std::memcpy(out + i, &st.lanes[4 * (i / 8) + k], 8);
  if (i < take) std::memcpy(out + i, &st.lanes[4 * (i / 8) + k], take - i);
  c.produced += take;
  return c.produced == j.out_len;
}

}  // namespace

void keccak4x_run(const LaneJob* jobs, unsigned count) noexcept {
  // Longest job first onto the least loaded lane.
  const LaneJob* queue[4][kMaxLaneJobs];
  unsigned queued[4] = {}, next[4] = {};
  std::size_t load[4] = {};
  bool placed[kMaxLaneJobs] = {};
  for (unsigned n = 0; n < count; ++n) {
    unsigned best = count;
    for (unsigned i = 0; i < count; ++i)
      if (!placed[i] && (best == count || permutations(jobs[i]) > permutations(jobs[best]))) best = i;
    placed[best] = true;
    unsigned lane = 0;
    for (unsigned k = 1; k < 4; ++k)
      if (load[k] < load[lane]) lane = k;
    queue[lane][queued[lane]++] = &jobs[best];
    load[lane] += permutations(jobs[best]);
  }

  Keccak4x st;
  std::memset(st.lanes, 0, sizeof st.lanes);
  alignas(8) std::uint8_t block[kMaxRate];
  LaneCursor cursor[4];
  for (unsigned k = 0; k < 4; ++k)
    if (queued[k] != 0) cursor[k].job = queue[k][next[k]++];
  for (;;) {
    bool busy = false;
    for (unsigned k = 0; k < 4; ++k) {
      if (cursor[k].job == nullptr) continue;
      busy = true;
      if (!cursor[k].squeezing) absorb_step(st, k, cursor[k], block);
    }
    if (!busy) break;
    permute(st);
    for (unsigned k = 0; k < 4; ++k) {
      if (cursor[k].job == nullptr || !cursor[k].squeezing || !squeeze_step(st, k, cursor[k])) continue;
      // Done: the lane starts its next job from the zero state.
      for (unsigned i = 0; i < 25; ++i) st.lanes[4 * i + k] = 0;
      cursor[k] = LaneCursor{};
      if (next[k] < queued[k]) cursor[k].job = queue[k][next[k]++];
    }
  }
  OPENSSL_cleanse(block, sizeof block);
}

}  // namespace quellmar::kem::detail
