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

// Rotation offsets of rho, indexed by lane x + 5y.
constexpr std::array<int, 25> kRho = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                                      25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// pi moves lane (x, y) to (y, 2x + 3y).
constexpr std::array<int, 25> make_pi() {
  std::array<int, 25> to{};
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) to[x + 5 * y] = y + 5 * ((2 * x + 3 * y) % 5);
  return to;
}
constexpr std::array<int, 25> kPi = make_pi();

}  // namespace

void keccak_f1600(std::uint64_t a[25]) noexcept {
  std::uint64_t s[25];
  std::memcpy(s, a, sizeof s);
  for (int round = 0; round < 24; ++round) {
    std::uint64_t c[5], d[5], b[25];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) c[x] = s[x] ^ s[x + 5] ^ s[x + 10] ^ s[x + 15] ^ s[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
#pragma GCC unroll 25
    for (int i = 0; i < 25; ++i) b[kPi[i]] = std::rotl(s[i] ^ d[i % 5], kRho[i]);
#pragma GCC unroll 5
    for (int y = 0; y < 25; y += 5) {
#pragma GCC unroll 5
      for (int x = 0; x < 5; ++x) s[y + x] = b[y + x] ^ (~b[y + (x + 1) % 5] & b[y + (x + 2) % 5]);
    }
    s[0] ^= kRoundConstants[round];
  }
  std::memcpy(a, s, sizeof s);
  OPENSSL_cleanse(s, sizeof s);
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
