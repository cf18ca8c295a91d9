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

// Rho offsets and pi source lanes: output lane i of a round's rho-pi step is lane kPi[i] of
// the input rotated by kRho[i].
constexpr int kPi[25] = {0, 6, 12, 18, 24, 3, 9, 10, 16, 22, 1, 7, 13, 19, 20, 4, 5, 11, 17, 23, 2, 8, 14, 15, 21};
constexpr int kRho[25] = {0, 44, 43, 21, 14, 28, 20, 3, 45, 61, 1, 6, 25, 8, 18, 27, 36, 10, 15, 56, 62, 55, 39, 41, 2};

// One round from a into e: theta, then rho, pi and chi one output row at a time, so that only
// the five column parities and one row live in registers (the whole state does not fit).
inline void keccak_round(const std::uint64_t a[25], std::uint64_t e[25], std::uint64_t rc) {
  const std::uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20], c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21],
                      c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22], c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23],
                      c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
  const std::uint64_t d[5] = {c4 ^ rotl(c1, 1), c0 ^ rotl(c2, 1), c1 ^ rotl(c3, 1), c2 ^ rotl(c4, 1),
                              c3 ^ rotl(c0, 1)};
  for (int y = 0; y < 5; ++y) {
    std::uint64_t b[5];
    for (int x = 0; x < 5; ++x) {
      const int i = 5 * y + x;
      const std::uint64_t v = a[kPi[i]] ^ d[kPi[i] % 5];
      b[x] = kRho[i] == 0 ? v : rotl(v, kRho[i]);
    }
    for (int x = 0; x < 5; ++x) e[5 * y + x] = b[x] ^ (~b[(x + 1) % 5] & b[(x + 2) % 5]);
  }
  e[0] ^= rc;
}

inline void keccak_f1600_rounds(std::uint64_t a[25]) {
  std::uint64_t e[25];
  for (int round = 0; round < 24; round += 2) {
    keccak_round(a, e, kRoundConstants[round]);
    keccak_round(e, a, kRoundConstants[round + 1]);
  }
}

}  // namespace
}  // namespace quellmar::kem::detail
