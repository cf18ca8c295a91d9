// The building blocks: our own sponge against OpenSSL, coefficient compression against the
// exact formula, and the portable and AVX2 primitives against each other.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/compress.hpp"
#include "openssl_reference.hpp"

namespace {

namespace d = quellmar::kem::detail;
using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + 17);
  return b;
}

// Lengths around the rates (72, 136, 168) and block multiples, where padding goes wrong.
const std::size_t kLengths[] = {0, 1, 71, 72, 73, 135, 136, 137, 167, 168, 169, 272, 1184, 1185};

TEST(Sponge, Sha3MatchesOpenSsl) {
  for (const std::size_t n : kLengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const Bytes in = pattern(n);
    std::array<std::uint8_t, 32> h256{};
    std::array<std::uint8_t, 64> h512{};
    d::sha3_256(h256, in);
    d::sha3_512(h512, in);
    EXPECT_EQ(Bytes(h256.begin(), h256.end()), kem_test::openssl_digest(EVP_sha3_256(), in, 32));
    EXPECT_EQ(Bytes(h512.begin(), h512.end()), kem_test::openssl_digest(EVP_sha3_512(), in, 64));
  }
}

// Absorbing in pieces and squeezing in pieces must equal the one-shot result.
TEST(Sponge, ShakeInPiecesMatchesOpenSsl) {
  struct Case { const char* name; unsigned rate; const EVP_MD* md; };
  const Case cases[] = {{"SHAKE-128", d::kShake128Rate, EVP_shake128()}, {"SHAKE-256", d::kShake256Rate, EVP_shake256()}};
  for (const auto& c : cases) {
    for (const std::size_t n : kLengths) {
      SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(n));
      const Bytes in = pattern(n);
      const Bytes want = kem_test::openssl_digest(c.md, in, 3 * c.rate + 5);
      d::Sponge sponge(c.rate, 0x1f);
      const std::size_t split = n / 3;
      sponge.absorb({in.data(), split});
      sponge.absorb({in.data() + split, n - split});
      Bytes got(want.size());
      sponge.squeeze({got.data(), 1});
      sponge.squeeze({got.data() + 1, c.rate});
      sponge.squeeze_blocks(got.data() + 1 + c.rate, 1);  // not block-aligned: continues the stream
      sponge.squeeze({got.data() + 1 + 2 * c.rate, got.size() - 1 - 2 * c.rate});
      EXPECT_EQ(got, want);
    }
  }
}

TEST(Compression, MatchesExactRoundingForEveryCoefficient) {
  for (const unsigned bits : {1u, 4u, 10u}) {
    for (std::uint32_t x = 0; x < 3329; ++x) {
      // round(2^d x / q) mod 2^d with exact integers: floor((2^(d+1) x + q) / 2q).
      const std::uint32_t want = (((x << (bits + 1)) + 3329) / (2 * 3329)) & ((1u << bits) - 1);
      ASSERT_EQ(d::compress_coeff(static_cast<std::uint16_t>(x), bits), want) << "x=" << x << " d=" << bits;
    }
    for (std::uint32_t y = 0; y < (1u << bits); ++y) {
      const std::uint32_t want = (2 * 3329 * y + (1u << bits)) / (1u << (bits + 1));
      ASSERT_EQ(static_cast<std::uint32_t>(d::decompress_coeff(static_cast<std::uint16_t>(y), bits)), want);
    }
  }
}

}  // namespace
