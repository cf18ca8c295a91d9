#include "core/crypto/kem/keccak.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quellmar::kem::detail {

// The sponge reads and writes the state as bytes in lane order, which is the memory order
// of the lanes only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the sponge assumes little-endian lanes");

namespace {

constexpr std::array<std::uint64_t, 24> kRoundConstants = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

}  // namespace

// Straight-line rounds on 25 local lanes: theta, then rho and pi together (lane i moves to
// (y, 2x + 3y) rotated by its rho offset), then chi and iota.
void keccak_f1600(std::uint64_t a[25]) noexcept {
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
    const std::uint64_t d0 = c4 ^ std::rotl(c1, 1), d1 = c0 ^ std::rotl(c2, 1), d2 = c1 ^ std::rotl(c3, 1),
                        d3 = c2 ^ std::rotl(c4, 1), d4 = c3 ^ std::rotl(c0, 1);
    const std::uint64_t b0 = (s0 ^ d0);
    const std::uint64_t b1 = std::rotl(s6 ^ d1, 44);
    const std::uint64_t b2 = std::rotl(s12 ^ d2, 43);
    const std::uint64_t b3 = std::rotl(s18 ^ d3, 21);
    const std::uint64_t b4 = std::rotl(s24 ^ d4, 14);
    const std::uint64_t b5 = std::rotl(s3 ^ d3, 28);
    const std::uint64_t b6 = std::rotl(s9 ^ d4, 20);
    const std::uint64_t b7 = std::rotl(s10 ^ d0, 3);
    const std::uint64_t b8 = std::rotl(s16 ^ d1, 45);
    const std::uint64_t b9 = std::rotl(s22 ^ d2, 61);
    const std::uint64_t b10 = std::rotl(s1 ^ d1, 1);
    const std::uint64_t b11 = std::rotl(s7 ^ d2, 6);
    const std::uint64_t b12 = std::rotl(s13 ^ d3, 25);
    const std::uint64_t b13 = std::rotl(s19 ^ d4, 8);
    const std::uint64_t b14 = std::rotl(s20 ^ d0, 18);
    const std::uint64_t b15 = std::rotl(s4 ^ d4, 27);
    const std::uint64_t b16 = std::rotl(s5 ^ d0, 36);
    const std::uint64_t b17 = std::rotl(s11 ^ d1, 10);
    const std::uint64_t b18 = std::rotl(s17 ^ d2, 15);
    const std::uint64_t b19 = std::rotl(s23 ^ d3, 56);
    const std::uint64_t b20 = std::rotl(s2 ^ d2, 62);
    const std::uint64_t b21 = std::rotl(s8 ^ d3, 55);
    const std::uint64_t b22 = std::rotl(s14 ^ d4, 39);
    const std::uint64_t b23 = std::rotl(s15 ^ d0, 41);
    const std::uint64_t b24 = std::rotl(s21 ^ d1, 2);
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

Sponge::Sponge(unsigned rate, std::uint8_t domain) noexcept : rate_(rate), domain_(domain) {}

Sponge::~Sponge() { OPENSSL_cleanse(state_, sizeof state_); }

void Sponge::absorb(std::span<const std::uint8_t> in) noexcept {
  auto* bytes = reinterpret_cast<std::uint8_t*>(state_);
  std::size_t i = 0;
  while (i < in.size()) {
    if (pos_ == 0 && in.size() - i >= rate_) {
      for (unsigned lane = 0; lane < rate_ / 8; ++lane) {
        std::uint64_t v;
        std::memcpy(&v, in.data() + i + 8 * lane, 8);
        state_[lane] ^= v;
      }
      i += rate_;
      keccak_f1600(state_);
      continue;
    }
    bytes[pos_++] ^= in[i++];
    if (pos_ == rate_) {
      keccak_f1600(state_);
      pos_ = 0;
    }
  }
}

void Sponge::finish() noexcept {
  auto* bytes = reinterpret_cast<std::uint8_t*>(state_);
  bytes[pos_] ^= domain_;
  bytes[rate_ - 1] ^= 0x80;
  keccak_f1600(state_);
  pos_ = 0;
  squeezing_ = true;
}

void Sponge::squeeze(std::span<std::uint8_t> out) noexcept {
  if (!squeezing_) finish();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(state_);
  std::size_t i = 0;
  while (i < out.size()) {
    if (pos_ == rate_) {
      keccak_f1600(state_);
      pos_ = 0;
    }
    const std::size_t take = std::min<std::size_t>(rate_ - pos_, out.size() - i);
    std::memcpy(out.data() + i, bytes + pos_, take);
    pos_ += static_cast<unsigned>(take);
    i += take;
  }
}

void Sponge::squeeze_blocks(std::uint8_t* out, std::size_t blocks) noexcept {
  squeeze({out, blocks * rate_});
}

void sha3_256(std::span<std::uint8_t, 32> out, std::span<const std::uint8_t> in) noexcept {
  Sponge sponge(kSha3_256Rate, 0x06);
  sponge.absorb(in);
  sponge.squeeze(out);
}

void sha3_512(std::span<std::uint8_t, 64> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b) noexcept {
  Sponge sponge(kSha3_512Rate, 0x06);
  sponge.absorb(a);
  sponge.absorb(b);
  sponge.squeeze(out);
}

void shake256(std::span<std::uint8_t> out, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b) noexcept {
  Shake256 sponge;
  sponge.absorb(a);
  sponge.absorb(b);
  sponge.squeeze(out);
}

}  // namespace quellmar::kem::detail
