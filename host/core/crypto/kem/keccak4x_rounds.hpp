/*
 * Applies 24 Keccak rounds to four sponges at once. The 25 lanes are loaded from Keccak4x into 25
 * vectors, so vector i carries lane i of sponges 0 to 3. Each round runs theta, rho and pi, chi
 * and iota on whole vectors, and the result is stored back in the same layout. Every operation
 * works lane-wise, so the four sponges never mix. rotl, xor3 and chi choose their instructions by
 * whether __AVX512VL__ is defined, and both builds must compute the same functions.
 */
#pragma once
// The body of four Keccak-f[1600] permutations side by side, one per 64-bit lane of the vector
// registers. Included by keccak4x_avx2.cpp (AVX2) and keccak4x_avx512.cpp (AVX-512VL, whose
// rotate and ternary-logic instructions and 32 registers shorten every round); each gets its
// own copy built for its own instruction set, hence the unnamed namespace.

#include <immintrin.h>

#include <cstdint>

#include "core/crypto/kem/keccak4x.hpp"

namespace quellmar::kem::detail {
namespace {

// One constant per round, indexed by the loop counter. It has to match the table in
// keccak_rounds.hpp, or the single and four-way permutations disagree.
constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

#ifdef __AVX512VL__
// One rotate instruction, and one ternary-logic instruction for chi and for three-way xors.
template <int N>
inline __m256i rotl(__m256i v) {
  // N is a template argument because the rotate intrinsic takes an immediate. The rounds use only
  // amounts from 1 to 62.
  return _mm256_rol_epi64(v, N);
}
// A five-way column parity becomes two instructions here instead of four xors.
inline __m256i xor3(__m256i a, __m256i b, __m256i c) { return _mm256_ternarylogic_epi64(a, b, c, 0x96); }
// Must give the same result as the fallback chi below, in one instruction instead of two.
inline __m256i chi(__m256i a, __m256i b, __m256i c) { return _mm256_ternarylogic_epi64(a, b, c, 0xd2); }
#else
template <int N>
inline __m256i rotl(__m256i v) {
  // 8 and 56 are the only rotation amounts in the rounds that are whole bytes.
  if constexpr (N == 8) {
    // Rotations by whole bytes are one byte shuffle instead of two shifts and an or.
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14, 7, 0, 1,
                                                   2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14));
  } else if constexpr (N == 56) {
    // A left rotation by 56 is a right rotation by 8.
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4,
                                                   5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8));
  } else {
    // AVX2 has no 64-bit rotate. For N = 44 this is a left shift by 44 or-ed with a right shift by
    // 20. N = 0 would need a shift by 64, and that never occurs.
    return _mm256_or_si256(_mm256_slli_epi64(v, N), _mm256_srli_epi64(v, 64 - N));
  }
}
inline __m256i xor3(__m256i a, __m256i b, __m256i c) { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
// _mm256_andnot_si256 complements its first operand, so this is a ^ (~b & c), with the middle
// argument the negated one.
inline __m256i chi(__m256i a, __m256i b, __m256i c) { return _mm256_xor_si256(a, _mm256_andnot_si256(b, c)); }
#endif

// Same round structure as the single permutation in keccak_rounds.hpp.
inline void permute_rounds(Keccak4x& st) {
  // Aligned loads need 32-byte alignment, which alignas(32) on Keccak4x provides. lanes[4i] to
  // lanes[4i+3] are lane i of sponges 0 to 3.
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
  // Each pass is one full round, and the state goes back to memory only after the last round.
  for (int round = 0; round < 24; ++round) {
    // Theta: c_x is the parity of column x, that is, of lanes x, x+5, x+10, x+15 and x+20.
    const __m256i c0 = xor3(xor3(s0, s5, s10), s15, s20);
    const __m256i c1 = xor3(xor3(s1, s6, s11), s16, s21);
    const __m256i c2 = xor3(xor3(s2, s7, s12), s17, s22);
    const __m256i c3 = xor3(xor3(s3, s8, s13), s18, s23);
    const __m256i c4 = xor3(xor3(s4, s9, s14), s19, s24);
    // d_x = c_(x-1) ^ rotl1(c_(x+1)) with indices taken mod 5, so d0 uses c4 and c1.
    const __m256i d0 = _mm256_xor_si256(c4, rotl<1>(c1));
    const __m256i d1 = _mm256_xor_si256(c0, rotl<1>(c2));
    const __m256i d2 = _mm256_xor_si256(c1, rotl<1>(c3));
    const __m256i d3 = _mm256_xor_si256(c2, rotl<1>(c4));
    const __m256i d4 = _mm256_xor_si256(c3, rotl<1>(c0));
    // Theta, rho and pi together: b_i is lane kPi[i] xored with the d of its column and rotated by
    // kRho[i], as in keccak_rounds.hpp. For example, b1 takes s6, column 6 mod 5 = 1, rotated by
    // 44. b0 is not rotated because its offset is 0.
    const __m256i b0 = _mm256_xor_si256(s0, d0);
    const __m256i b1 = rotl<44>(_mm256_xor_si256(s6, d1));
    const __m256i b2 = rotl<43>(_mm256_xor_si256(s12, d2));
    const __m256i b3 = rotl<21>(_mm256_xor_si256(s18, d3));
    const __m256i b4 = rotl<14>(_mm256_xor_si256(s24, d4));
    const __m256i b5 = rotl<28>(_mm256_xor_si256(s3, d3));
    const __m256i b6 = rotl<20>(_mm256_xor_si256(s9, d4));
    const __m256i b7 = rotl<3>(_mm256_xor_si256(s10, d0));
    const __m256i b8 = rotl<45>(_mm256_xor_si256(s16, d1));
    const __m256i b9 = rotl<61>(_mm256_xor_si256(s22, d2));
    const __m256i b10 = rotl<1>(_mm256_xor_si256(s1, d1));
    const __m256i b11 = rotl<6>(_mm256_xor_si256(s7, d2));
    const __m256i b12 = rotl<25>(_mm256_xor_si256(s13, d3));
    const __m256i b13 = rotl<8>(_mm256_xor_si256(s19, d4));
    const __m256i b14 = rotl<18>(_mm256_xor_si256(s20, d0));
    const __m256i b15 = rotl<27>(_mm256_xor_si256(s4, d4));
    const __m256i b16 = rotl<36>(_mm256_xor_si256(s5, d0));
    const __m256i b17 = rotl<10>(_mm256_xor_si256(s11, d1));
    const __m256i b18 = rotl<15>(_mm256_xor_si256(s17, d2));
    const __m256i b19 = rotl<56>(_mm256_xor_si256(s23, d3));
    const __m256i b20 = rotl<62>(_mm256_xor_si256(s2, d2));
    const __m256i b21 = rotl<55>(_mm256_xor_si256(s8, d3));
    const __m256i b22 = rotl<39>(_mm256_xor_si256(s14, d4));
    const __m256i b23 = rotl<41>(_mm256_xor_si256(s15, d0));
    const __m256i b24 = rotl<2>(_mm256_xor_si256(s21, d1));
    // Chi on each row of five: s[5y+x] = chi(b[5y+x], b[5y+(x+1)%5], b[5y+(x+2)%5]), so s3 wraps
    // around to b4 and b0. All b values are taken before any s is overwritten, which keeps a new
    // row from feeding itself.
    s0 = chi(b0, b1, b2);
    s1 = chi(b1, b2, b3);
    s2 = chi(b2, b3, b4);
    s3 = chi(b3, b4, b0);
    s4 = chi(b4, b0, b1);
    s5 = chi(b5, b6, b7);
    s6 = chi(b6, b7, b8);
    s7 = chi(b7, b8, b9);
    s8 = chi(b8, b9, b5);
    s9 = chi(b9, b5, b6);
    s10 = chi(b10, b11, b12);
    s11 = chi(b11, b12, b13);
    s12 = chi(b12, b13, b14);
    s13 = chi(b13, b14, b10);
    s14 = chi(b14, b10, b11);
    s15 = chi(b15, b16, b17);
    s16 = chi(b16, b17, b18);
    s17 = chi(b17, b18, b19);
    s18 = chi(b18, b19, b15);
    s19 = chi(b19, b15, b16);
    s20 = chi(b20, b21, b22);
    s21 = chi(b21, b22, b23);
    s22 = chi(b22, b23, b24);
    s23 = chi(b23, b24, b20);
    s24 = chi(b24, b20, b21);
    // Iota touches lane 0 only. set1 places the constant in all four sponges, since they are all
    // on the same round.
    s0 = _mm256_xor_si256(s0, _mm256_set1_epi64x(static_cast<long long>(kRoundConstants[round])));
  }
  // Stored in the loaded layout, so callers read output lane i of sponge k at lanes[4 * i + k].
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

}  // namespace
}  // namespace quellmar::kem::detail
