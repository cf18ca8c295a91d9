// The KEM against the public ML-KEM-768 vectors, once per implementation.

#include <array>
#include <span>

#include "core/crypto/kem/kem.hpp"
#include "implementation_fixture.hpp"
#include "vector_files.hpp"

namespace {

namespace kem = quellmar::kem;
using kem_test::has_flag;
using kem_test::load_tests;
using kem_test::unhex;
using Bytes = std::vector<std::uint8_t>;

// The empty subclass gives the TEST_P cases below their own suite name, which the shared macro
// then registers.
class KemVectors : public kem_test::PerImplementation {};
KEM_FOR_EACH_IMPLEMENTATION(KemVectors);

// Key generation from d ‖ z in the final form; the pre-final form must give another key.
TEST_P(KemVectors, KeygenFromSeedFinalForm) {
  // Must run before load_tests: with the folder absent this skips, or fails under CI=true, where
  // load_tests would throw instead.
  KEM_REQUIRE_VECTORS();
  for (const auto& t : load_tests("mlkem_768_keygen_seed_test.json")) {
    // Tags every failure inside this iteration with the vector's tcId, so the failing case can be
    // found in the JSON file.
    SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()));
    const Bytes seed = unhex(t.at("seed")), ek = unhex(t.at("ek")), dk = unhex(t.at("dk"));
    // The fixed 64-byte span below is built from seed.data() alone, so a shorter seed would be
    // read past its end; the size is asserted first.
    ASSERT_EQ(seed.size(), kem::kKeygenSeedBytes);
    std::array<std::uint8_t, kem::kPublicKeyBytes> pk{};
    std::array<std::uint8_t, kem::kSecretKeyBytes> sk{};
    kem::keypair_derand(pk, sk, std::span<const std::uint8_t, 64>(seed.data(), 64), kem::KeygenForm::Final);
    EXPECT_EQ(Bytes(pk.begin(), pk.end()), ek);
    EXPECT_EQ(Bytes(sk.begin(), sk.end()), dk);

    // Reuses the same buffers and the same seed, so the checks that follow see only the pre-final
    // output.
    kem::keypair_derand(pk, sk, std::span<const std::uint8_t, 64>(seed.data(), 64), kem::KeygenForm::PreFinal);
    EXPECT_NE(Bytes(pk.begin(), pk.end()), ek);
    // Only the seeds differ: z still ends the secret key.
    EXPECT_TRUE(std::equal(sk.end() - 32, sk.end(), dk.end() - 32));
  }
}

TEST_P(KemVectors, Encapsulation) {
  KEM_REQUIRE_VECTORS();
  for (const auto& t : load_tests("mlkem_768_encaps_test.json")) {
    SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()) + " " + t.value("comment", ""));
    const Bytes ek = unhex(t.at("ek")), m = unhex(t.at("m"));
    // Asserted for every case, invalid ones included, because the fixed 32-byte span is built from
    // m.data().
    ASSERT_EQ(m.size(), kem::kEncapsSeedBytes);
    // Invalid vectors only exercise public_key_valid; no encapsulation is attempted with them.
    if (t.at("result") == "invalid") {
      // Wrong lengths and unreduced coefficients are what the input check must refuse.
      EXPECT_FALSE(kem::public_key_valid(ek));
      continue;
    }
    // The span below takes ek.size() as its fixed extent, which must equal kPublicKeyBytes.
    ASSERT_TRUE(kem::public_key_valid(ek));
    std::array<std::uint8_t, kem::kCiphertextBytes> ct{};
    std::array<std::uint8_t, kem::kSharedSecretBytes> ss{};
    // With m fixed, encapsulation is deterministic, so both ct and ss can be compared byte for
    // byte with the vector's c and K.
    kem::encapsulate_derand(ct, ss, std::span<const std::uint8_t, kem::kPublicKeyBytes>(ek.data(), ek.size()),
                            std::span<const std::uint8_t, 32>(m.data(), 32));
    EXPECT_EQ(Bytes(ct.begin(), ct.end()), unhex(t.at("c")));
    EXPECT_EQ(Bytes(ss.begin(), ss.end()), unhex(t.at("K")));
  }
}

TEST_P(KemVectors, DecapsulationWithExpandedKey) {
  KEM_REQUIRE_VECTORS();
  for (const auto& t : load_tests("mlkem_768_semi_expanded_decaps_test.json")) {
    SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()) + " " + t.value("comment", ""));
    const Bytes dk = unhex(t.at("dk")), c = unhex(t.at("c"));
    // Computed for every case but used only for valid ones.
    const bool sizes_ok = dk.size() == kem::kSecretKeyBytes && c.size() == kem::kCiphertextBytes;
    if (t.at("result") == "invalid") {
      // A case flagged IncorrectCiphertextLength only confirms the length is wrong and never
      // checks the key; every other invalid case must have its secret key refused.
      if (has_flag(t, "IncorrectCiphertextLength")) EXPECT_NE(c.size(), kem::kCiphertextBytes);
      else EXPECT_FALSE(kem::secret_key_valid(dk));
      continue;
    }
    // Both fixed-extent spans below take their extent from the vector sizes, so the sizes must
    // match exactly.
    ASSERT_TRUE(sizes_ok);
    EXPECT_TRUE(kem::secret_key_valid(dk));
    std::array<std::uint8_t, kem::kSharedSecretBytes> ss{};
    kem::decapsulate(ss, std::span<const std::uint8_t, kem::kCiphertextBytes>(c.data(), c.size()),
                     std::span<const std::uint8_t, kem::kSecretKeyBytes>(dk.data(), dk.size()));
    EXPECT_EQ(Bytes(ss.begin(), ss.end()), unhex(t.at("K")));
  }
}

// Key generation from a seed, then decapsulation of a given ciphertext: honest ones,
// random and bit-flipped ones (implicit rejection) and the strcmp trap.
TEST_P(KemVectors, KeygenThenDecapsulation) {
  KEM_REQUIRE_VECTORS();
  for (const auto& t : load_tests("mlkem_768_test.json")) {
    SCOPED_TRACE("tcId " + std::to_string(t.at("tcId").get<int>()) + " " + t.value("comment", ""));
    const Bytes seed = unhex(t.at("seed")), c = unhex(t.at("c"));
    // Invalid cases in this file are length errors only: the seed, the ciphertext, or both have
    // the wrong size, and nothing is computed.
    if (t.at("result") == "invalid") {
      EXPECT_TRUE(seed.size() != kem::kKeygenSeedBytes || c.size() != kem::kCiphertextBytes);
      continue;
    }
    ASSERT_EQ(seed.size(), kem::kKeygenSeedBytes);
    ASSERT_EQ(c.size(), kem::kCiphertextBytes);
    std::array<std::uint8_t, kem::kPublicKeyBytes> pk{};
    std::array<std::uint8_t, kem::kSecretKeyBytes> sk{};
    // The ek check separates a wrong key from a wrong decapsulation when K differs.
    kem::keypair_derand(pk, sk, std::span<const std::uint8_t, 64>(seed.data(), 64), kem::KeygenForm::Final);
    EXPECT_EQ(Bytes(pk.begin(), pk.end()), unhex(t.at("ek")));
    std::array<std::uint8_t, kem::kSharedSecretBytes> ss{};
    kem::decapsulate(ss, std::span<const std::uint8_t, kem::kCiphertextBytes>(c.data(), c.size()), sk);
    // The same comparison covers honest and altered ciphertexts; for altered ones, K in the file
    // is the rejection secret derived from z.
    EXPECT_EQ(Bytes(ss.begin(), ss.end()), unhex(t.at("K")));
  }
}

}  // namespace
