#pragma once
// The body of Keccak-f[1600], included by keccak.cpp (portable) and keccak_bmi2.cpp (compiled
// with BMI1/BMI2, whose andn and rorx shorten every round). It lives in an unnamed namespace on
// purpose: each including file gets its own copy built for its own instruction set.

#include <cstdint>

namespace quellmar::kem::detail {
namespace {

// Not std::rotl: a library template could be shared between the two builds of this body.
inline std::uint64_t rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// Straight-line rounds on 25 local lanes: theta, then rho and pi together (lane i moves to
// (y, 2x + 3y) rotated by its rho offset), then chi and iota.
inline void keccak_f1600_rounds(std::uint64_t a[25]) {
  std::uint64_t s0 = a[0];
  std::uint64_t s1 = a[1];
  std::uint64_t s2 = a[2];
  std::uint64_t s3 = a[3];
  std::uint64_t s4 = a[4];
  std::uint64_t s5 = a[5];
  std::uint64_t s6 = a[6];
  std::uint64_t s7 = a[7];
  std::uint64_t s8 = a[8];
  std::uint64_t s9 = a[9];
  std::uint64_t s10 = a[10];
  std::uint64_t s11 = a[11];
  std::uint64_t s12 = a[12];
  std::uint64_t s13 = a[13];
  std::uint64_t s14 = a[14];
  std::uint64_t s15 = a[15];
  std::uint64_t s16 = a[16];
  std::uint64_t s17 = a[17];
  std::uint64_t s18 = a[18];
  std::uint64_t s19 = a[19];
  std::uint64_t s20 = a[20];
  std::uint64_t s21 = a[21];
  std::uint64_t s22 = a[22];
  std::uint64_t s23 = a[23];
  std::uint64_t s24 = a[24];
  for (int round = 0; round < 24; ++round) {
    const std::uint64_t c0 = s0 ^ s5 ^ s10 ^ s15 ^ s20, c1 = s1 ^ s6 ^ s11 ^ s16 ^ s21,
                        c2 = s2 ^ s7 ^ s12 ^ s17 ^ s22, c3 = s3 ^ s8 ^ s13 ^ s18 ^ s23,
                        c4 = s4 ^ s9 ^ s14 ^ s19 ^ s24;
    const std::uint64_t d0 = c4 ^ rotl(c1, 1), d1 = c0 ^ rotl(c2, 1), d2 = c1 ^ rotl(c3, 1),
                        d3 = c2 ^ rotl(c4, 1), d4 = c3 ^ rotl(c0, 1);
    const std::uint64_t b0 = (s0 ^ d0);
    const std::uint64_t b1 = rotl(s6 ^ d1, 44);
    const std::uint64_t b2 = rotl(s12 ^ d2, 43);
    const std::uint64_t b3 = rotl(s18 ^ d3, 21);
    const std::uint64_t b4 = rotl(s24 ^ d4, 14);
    const std::uint64_t b5 = rotl(s3 ^ d3, 28);
    const std::uint64_t b6 = rotl(s9 ^ d4, 20);
    const std::uint64_t b7 = rotl(s10 ^ d0, 3);
    const std::uint64_t b8 = rotl(s16 ^ d1, 45);
    const std::uint64_t b9 = rotl(s22 ^ d2, 61);
    const std::uint64_t b10 = rotl(s1 ^ d1, 1);
    const std::uint64_t b11 = rotl(s7 ^ d2, 6);
    const std::uint64_t b12 = rotl(s13 ^ d3, 25);
    const std::uint64_t b13 = rotl(s19 ^ d4, 8);
    const std::uint64_t b14 = rotl(s20 ^ d0, 18);
    const std::uint64_t b15 = rotl(s4 ^ d4, 27);
    const std::uint64_t b16 = rotl(s5 ^ d0, 36);
    const std::uint64_t b17 = rotl(s11 ^ d1, 10);
    const std::uint64_t b18 = rotl(s17 ^ d2, 15);
    const std::uint64_t b19 = rotl(s23 ^ d3, 56);
    const std::uint64_t b20 = rotl(s2 ^ d2, 62);
    const std::uint64_t b21 = rotl(s8 ^ d3, 55);
    const std::uint64_t b22 = rotl(s14 ^ d4, 39);
    const std::uint64_t b23 = rotl(s15 ^ d0, 41);
    const std::uint64_t b24 = rotl(s21 ^ d1, 2);
    s0 = b0 ^ (~b1 & b2);
    s1 = b1 ^ (~b2 & b3);
    s2 = b2 ^ (~b3 & b4);
    s3 = b3 ^ (~b4 & b0);
    s4 = b4 ^ (~b0 & b1);
    s5 = b5 ^ (~b6 & b7);
    s6 = b6 ^ (~b7 & b8);
    s7 = b7 ^ (~b8 & b9);
    s8 = b8 ^ (~b9 & b5);
    s9 = b9 ^ (~b5 & b6);
    s10 = b10 ^ (~b11 & b12);
    s11 = b11 ^ (~b12 & b13);
    s12 = b12 ^ (~b13 & b14);
    s13 = b13 ^ (~b14 & b10);
    s14 = b14 ^ (~b10 & b11);
    s15 = b15 ^ (~b16 & b17);
    s16 = b16 ^ (~b17 & b18);
    s17 = b17 ^ (~b18 & b19);
    s18 = b18 ^ (~b19 & b15);
    s19 = b19 ^ (~b15 & b16);
    s20 = b20 ^ (~b21 & b22);
    s21 = b21 ^ (~b22 & b23);
    s22 = b22 ^ (~b23 & b24);
    s23 = b23 ^ (~b24 & b20);
    s24 = b24 ^ (~b20 & b21);
    s0 ^= kRoundConstants[round];
  }
  a[0] = s0;
  a[1] = s1;
  a[2] = s2;
  a[3] = s3;
  a[4] = s4;
  a[5] = s5;
  a[6] = s6;
  a[7] = s7;
  a[8] = s8;
  a[9] = s9;
  a[10] = s10;
  a[11] = s11;
  a[12] = s12;
  a[13] = s13;
  a[14] = s14;
  a[15] = s15;
  a[16] = s16;
  a[17] = s17;
  a[18] = s18;
  a[19] = s19;
  a[20] = s20;
  a[21] = s21;
  a[22] = s22;
  a[23] = s23;
  a[24] = s24;
}

}  // namespace
}  // namespace quellmar::kem::detail
