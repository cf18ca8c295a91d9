// The building blocks: our own sponge against OpenSSL, coefficient compression against the
// exact formula, and the portable and AVX2 primitives against each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "core/crypto/kem/backend.hpp"
#include "core/crypto/kem/kem.hpp"
#include "core/crypto/kem/keccak.hpp"
#include "core/crypto/kem/keccak4x.hpp"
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

// The AVX2 primitives must equal the portable ones bit for bit, on random inputs and on
// the extremes each one is specified for.
class BackendEquivalence : public ::testing::Test {
protected:
  void SetUp() override {
    if (!quellmar::kem::implementation_available(quellmar::kem::Implementation::Avx2))
      GTEST_SKIP() << "AVX2 not available on this CPU";
  }
  static const d::Backend& portable() { return d::kPortableBackend; }
  static const d::Backend& avx2() { return d::kAvx2Backend; }

  std::mt19937 rng{20240813};

  // Coefficients in [lo, hi], with the bounds themselves planted at the ends.
  d::Poly random_poly(int lo, int hi) {
    std::uniform_int_distribution<int> dist(lo, hi);
    d::Poly p{};
    for (auto& c : p.coeffs) c = static_cast<std::int16_t>(dist(rng));
    p.coeffs[0] = static_cast<std::int16_t>(lo);
    p.coeffs[255] = static_cast<std::int16_t>(hi);
    return p;
  }
};

bool same(const d::Poly& a, const d::Poly& b) { return std::equal(a.coeffs, a.coeffs + 256, b.coeffs); }

TEST_F(BackendEquivalence, NttAndInverse) {
  struct Range { int lo, hi; };
  // Forward input: reduced coefficients (as from frombytes or cbd); inverse input: |x| < q.
  const Range ranges[] = {{0, 3328}, {-3328, 3328}, {-2, 2}, {0, 0}, {4095, 4095}};
  for (const auto& range : ranges) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("range " + std::to_string(range.lo) + ".." + std::to_string(range.hi));
      d::Poly a = random_poly(range.lo, range.hi), b = a;
      portable().poly_ntt(a);
      avx2().poly_ntt(b);
      ASSERT_TRUE(same(a, b)) << "forward";
      a = random_poly(range.lo, range.hi);
      b = a;
      portable().poly_invntt_tomont(a);
      avx2().poly_invntt_tomont(b);
      ASSERT_TRUE(same(a, b)) << "inverse";
    }
  }
}

TEST_F(BackendEquivalence, BaseMultiplyAccumulate) {
  for (int round = 0; round < 50; ++round) {
    d::PolyVec x, y;
    for (int i = 0; i < 3; ++i) {
      x.vec[i] = random_poly(-3328, 3328);
      y.vec[i] = random_poly(round % 2 ? -3328 : 0, round % 2 ? 3328 : 4095);
    }
    d::Poly a{}, b{};
    portable().polyvec_basemul_acc(a, x, y);
    avx2().polyvec_basemul_acc(b, x, y);
    ASSERT_TRUE(same(a, b)) << "round " << round;
  }
}

TEST_F(BackendEquivalence, TwelveBitPacking) {
  // Input range (-q, q), with both ends and zero planted by random_poly.
  const int ranges[][2] = {{-3328, 3328}, {0, 3328}, {-3328, -1}, {0, 0}};
  for (const auto& range : ranges) {
    for (int round = 0; round < 20; ++round) {
      const d::Poly p = random_poly(range[0], range[1]);
      std::uint8_t a[385], b[385];
      a[384] = b[384] = 0xa5;  // must stay untouched
      portable().poly_tobytes(a, p);
      avx2().poly_tobytes(b, p);
      ASSERT_TRUE(std::equal(a, a + 385, b)) << "range " << range[0] << ".." << range[1];
      ASSERT_EQ(b[384], 0xa5);
    }
  }
}

TEST_F(BackendEquivalence, TwelveBitUnpacking) {
  // Every byte value in every position, including values above q that only a range check rejects.
  for (int round = 0; round < 64; ++round) {
    std::uint8_t bytes[384];
    for (int i = 0; i < 384; ++i)
      bytes[i] = round < 2 ? static_cast<std::uint8_t>(round ? 0xff : 0) : static_cast<std::uint8_t>(rng());
    d::Poly a{}, b{};
    portable().poly_frombytes(a, bytes);
    avx2().poly_frombytes(b, bytes);
    ASSERT_TRUE(same(a, b)) << "round " << round;
  }
}

TEST_F(BackendEquivalence, MatrixAndNoiseSampling) {
  std::uint8_t seed[32];
  for (int round = 0; round < 30; ++round) {
    for (auto& byte : seed) byte = static_cast<std::uint8_t>(rng());
    for (const bool transposed : {false, true}) {
      d::PolyVec a[3], b[3];
      portable().gen_matrix(a, seed, transposed);
      avx2().gen_matrix(b, seed, transposed);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ASSERT_TRUE(same(a[i].vec[j], b[i].vec[j])) << i << "," << j;
    }
    // Every batch size the KEM uses (6 and 7) and the partial ones around them.
    for (unsigned count = 1; count <= 8; ++count) {
      d::Poly pa[8], pb[8];
      d::Poly* ra[8];
      d::Poly* rb[8];
      for (unsigned i = 0; i < 8; ++i) {
        ra[i] = &pa[i];
        rb[i] = &pb[i];
      }
      const auto nonce = static_cast<std::uint8_t>(250 + round % 3);  // wraps past 255
      portable().getnoise(ra, count, seed, nonce);
      avx2().getnoise(rb, count, seed, nonce);
      for (unsigned i = 0; i < count; ++i) ASSERT_TRUE(same(pa[i], pb[i])) << "count " << count << " poly " << i;
    }
  }
}

// One sampling job as the KEM runs them: matrix, noise and a hash sharing the vector lanes.
// The hash covers both digests, inputs split at awkward points and lengths around the rate.
TEST_F(BackendEquivalence, CombinedSamplingWithSideHash) {
  struct HashCase { const char* name; unsigned rate; std::uint8_t domain; const EVP_MD* md; };
  const HashCase hashes[] = {{"SHA3-256", d::kSha3_256Rate, d::kSha3Domain, EVP_sha3_256()},
                             {"SHAKE-256", d::kShake256Rate, d::kShakeDomain, EVP_shake256()}};
  const std::size_t lengths[] = {0, 1, 135, 136, 137, 1120, 1184};
  std::uint8_t seed[32], noise_seed[32];
  int round = 0;
  for (const auto& h : hashes) {
    for (const std::size_t n : lengths) {
      for (const unsigned noise_count : {0u, 6u, 7u}) {
        SCOPED_TRACE(std::string(h.name) + " length " + std::to_string(n) + " noise " + std::to_string(noise_count));
        ++round;
        for (auto& byte : seed) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : noise_seed) byte = static_cast<std::uint8_t>(rng());
        const Bytes in = pattern(n);
        const std::size_t split = n < 32 ? n : 32;
        const Bytes want_hash = kem_test::openssl_digest(h.md, in, 32);

        struct Result {
          d::PolyVec a[3];
          d::Poly noise[7];
          std::array<std::uint8_t, 32> hash{};
        } res[2];
        const d::Backend* backends[2] = {&portable(), &avx2()};
        for (int impl = 0; impl < 2; ++impl) {
          Result& r = res[impl];
          d::Poly* noise[7];
          for (int i = 0; i < 7; ++i) noise[i] = &r.noise[i];
          const d::SideHash side{in.data(), split, in.data() + split, n - split, h.rate, h.domain, r.hash.data()};
          d::SamplingJob job;
          job.matrix = r.a;
          job.matrix_seed = seed;
          job.transposed = round % 2 == 0;
          job.noise = noise;
          job.noise_count = noise_count;
          job.noise_seed = noise_seed;
          job.nonce = static_cast<std::uint8_t>(round);
          job.side = &side;
          backends[impl]->sample(job);
        }
        EXPECT_EQ(Bytes(res[0].hash.begin(), res[0].hash.end()), want_hash);
        EXPECT_EQ(Bytes(res[1].hash.begin(), res[1].hash.end()), want_hash);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) ASSERT_TRUE(same(res[0].a[i].vec[j], res[1].a[i].vec[j])) << i << "," << j;
        for (unsigned i = 0; i < noise_count; ++i) ASSERT_TRUE(same(res[0].noise[i], res[1].noise[i])) << "poly " << i;

        // The separate calls give the same matrix.
        d::PolyVec alone[3];
        portable().gen_matrix(alone, seed, round % 2 == 0);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) ASSERT_TRUE(same(alone[i].vec[j], res[0].a[i].vec[j]));
      }
    }
  }
}

// Seeds (first byte, rest zero) where some entries get fewer than 256 values from the first
// three SHAKE-128 blocks, so sampling must squeeze a fourth: 165 for A[0][0] and A[0][1],
// 169 for A[0][2] and A[2][0].
TEST_F(BackendEquivalence, MatrixEntriesNeedingAFourthBlock) {
  for (const std::uint8_t first : {std::uint8_t{165}, std::uint8_t{169}}) {
    std::uint8_t seed[32] = {first};
    for (const bool transposed : {false, true}) {
      d::PolyVec a[3], b[3];
      portable().gen_matrix(a, seed, transposed);
      d::SamplingJob job;
      job.matrix = b;
      job.matrix_seed = seed;
      job.transposed = transposed;
      avx2().sample(job);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ASSERT_TRUE(same(a[i].vec[j], b[i].vec[j])) << int{first} << ": " << i << "," << j;
    }
  }
}

TEST_F(BackendEquivalence, KeccakPermutations) {
  std::uint64_t a[25], b[25];
  for (int i = 0; i < 25; ++i) a[i] = b[i] = rng() * 0x9e3779b97f4a7c15ULL;
  for (int round = 0; round < 10; ++round) {
    portable().keccak_f1600(a);
    avx2().keccak_f1600(b);
    ASSERT_TRUE(std::equal(a, a + 25, b));
  }
}

// Both builds of the four-way permutation equal four runs of the single one, lane by lane.
TEST_F(BackendEquivalence, FourWayPermutationBuilds) {
  struct Build { const char* name; void (*permute)(d::Keccak4x&) noexcept; bool available; };
  const Build builds[] = {{"AVX2", d::keccak4x_permute_avx2, true},
                          {"AVX-512VL", d::keccak4x_permute_avx512, d::keccak4x_avx512_available()}};
  for (const auto& build : builds) {
    if (!build.available) {
      std::cout << "[ SKIPPED  ] " << build.name << " four-way permutation: not available on this CPU\n";
      continue;
    }
    SCOPED_TRACE(build.name);
    std::uint64_t single[4][25];
    d::Keccak4x st{};
    for (int i = 0; i < 25; ++i)
      for (int k = 0; k < 4; ++k) st.lanes[4 * i + k] = single[k][i] = rng() * 0x9e3779b97f4a7c15ULL + k;
    for (int round = 0; round < 3; ++round) {
      build.permute(st);
      for (int k = 0; k < 4; ++k) {
        d::keccak_f1600(single[k]);
        for (int i = 0; i < 25; ++i) ASSERT_EQ(st.lanes[4 * i + k], single[k][i]) << "lane " << k << " word " << i;
      }
    }
  }
}

}  // namespace
