// Behaviour at the edges: implicit rejection, broken keys, input checks, random operations.

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <type_traits>
#include <vector>

#include "core/crypto/kem/kem.hpp"
#include "implementation_fixture.hpp"
#include "openssl_reference.hpp"

namespace {

namespace kem = quellmar::kem;
using Bytes = std::vector<std::uint8_t>;
using PublicKey = std::array<std::uint8_t, kem::kPublicKeyBytes>;
using SecretKey = std::array<std::uint8_t, kem::kSecretKeyBytes>;
using Ciphertext = std::array<std::uint8_t, kem::kCiphertextBytes>;
using Secret = std::array<std::uint8_t, kem::kSharedSecretBytes>;

// A fixed key pair and one honest encapsulation to it.
struct Exchange {
  PublicKey pk{};
  SecretKey sk{};
  Ciphertext ct{};
  Secret ss{};

  // Derives everything from fixed byte patterns (d_z[i] = 7i+1, m[i] = 0xa5 ^ i) through the
  // derandomized calls. Every Exchange of the same form therefore holds the same keys, ciphertext
  // and secret.
  explicit Exchange(kem::KeygenForm form = kem::KeygenForm::PreFinal) {
    std::array<std::uint8_t, 64> d_z{};
    for (std::size_t i = 0; i < d_z.size(); ++i) d_z[i] = static_cast<std::uint8_t>(7 * i + 1);
    std::array<std::uint8_t, 32> m{};
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(0xa5 ^ i);
    kem::keypair_derand(pk, sk, d_z, form);
    kem::encapsulate_derand(ct, ss, pk, m);
  }
};

// Wraps decapsulate so tests can compare secrets by value; out starts zeroed.
Secret decaps(const Ciphertext& ct, const SecretKey& sk) {
  Secret out{};
  kem::decapsulate(out, ct, sk);
  return out;
}

// The implicit-rejection secret: the first 32 bytes of SHAKE-256(z ‖ c).
Secret rejection_secret(const SecretKey& sk, const Ciphertext& ct) {
  // Takes the last 32 bytes of the secret key as z (bytes 2368 to 2399 of the 2400-byte key),
  // appends the whole ciphertext, and hashes the result with OpenSSL.
  Bytes in(sk.end() - 32, sk.end());
  in.insert(in.end(), ct.begin(), ct.end());
  const Bytes digest = kem_test::openssl_digest(EVP_shake256(), in, 32);
  Secret out{};
  std::copy(digest.begin(), digest.end(), out.begin());
  return out;
}

class KemBehaviour : public kem_test::PerImplementation {};
KEM_FOR_EACH_IMPLEMENTATION(KemBehaviour);

TEST_P(KemBehaviour, HonestExchangeAgreesInBothForms) {
  for (const auto form : {kem::KeygenForm::PreFinal, kem::KeygenForm::Final}) {
    const Exchange x(form);
    EXPECT_EQ(decaps(x.ct, x.sk), x.ss);
    // Also checks that the honest secret differs from the rejection secret, so the equality tests
    // elsewhere cannot pass by always rejecting.
    EXPECT_NE(decaps(x.ct, x.sk), rejection_secret(x.sk, x.ct));
  }
}

TEST_P(KemBehaviour, PreFinalAndFinalKeygenDifferOnlyInTheSeedExpansion) {
  const Exchange pre(kem::KeygenForm::PreFinal), fin(kem::KeygenForm::Final);
  EXPECT_NE(pre.pk, fin.pk);
  // Both forms take z from the same d_z input, so the last 32 bytes match even though the public
  // keys differ.
  EXPECT_TRUE(std::equal(pre.sk.end() - 32, pre.sk.end(), fin.sk.end() - 32));  // same z
  // The secret key embeds the public key and its hash.
  EXPECT_TRUE(std::equal(pre.pk.begin(), pre.pk.end(), pre.sk.begin() + 1152));
  EXPECT_TRUE(kem::secret_key_valid(pre.sk));
}

// Any change to the ciphertext must give the rejection secret, whichever part it hits.
TEST_P(KemBehaviour, AlteredCiphertextGivesTheRejectionSecret) {
  const Exchange x;
  struct Case { std::size_t byte; std::uint8_t mask; };
  // Bytes 0 to 959 hold the compressed u part and bytes 960 to 1087 the compressed v part. The
  // cases hit each end and the middle of both parts, flipping both low and high bits.
  const Case cases[] = {{0, 0x01}, {1, 0x80}, {500, 0x10}, {959, 0x80},   // compressed u
                        {960, 0x01}, {1000, 0x08}, {1087, 0x80}};          // compressed v
  for (const auto& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    Ciphertext bad = x.ct;
    bad[c.byte] ^= c.mask;
    const Secret got = decaps(bad, x.sk);
    EXPECT_NE(got, x.ss);
    // The rejection secret depends on the altered ciphertext, so it is recomputed from bad, not
    // from x.ct.
    EXPECT_EQ(got, rejection_secret(x.sk, bad));
  }
}

TEST_P(KemBehaviour, BrokenSecretKeyIsDetectedAndRejects) {
  const Exchange x;
  struct Case { const char* name; std::size_t byte; };
  // Offsets follow the layout above: bytes 2336 to 2367 hold the 32-byte public-key hash, 1152 is
  // the first byte of the embedded public key, and 2335 is its last byte, inside the seed.
  const Case cases[] = {{"stored public-key hash", 2336}, {"last hash byte", 2367},
                        {"embedded public key", 1152}, {"embedded matrix seed", 2335}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecretKey bad = x.sk;
    bad[c.byte] ^= 0x40;
    EXPECT_FALSE(kem::secret_key_valid(bad));
    // With the hash or the re-encryption key wrong, re-encryption cannot match.
    EXPECT_EQ(decaps(x.ct, bad), rejection_secret(bad, x.ct));
  }
  // Changing z alone keeps the honest secret: z is used only on rejection.
  SecretKey other_z = x.sk;
  // Byte 2399 is the last byte of z, and flipping it must leave the key valid.
  other_z[2399] ^= 1;
  EXPECT_TRUE(kem::secret_key_valid(other_z));
  EXPECT_EQ(decaps(x.ct, other_z), x.ss);
}

TEST_P(KemBehaviour, RandomOperationsAgreeAndDiffer) {
  PublicKey pk1{}, pk2{};
  SecretKey sk1{}, sk2{};
  ASSERT_TRUE(kem::keypair(pk1, sk1));
  // The second key pair uses the Final form, so the random key generation path is exercised in
  // both forms.
  ASSERT_TRUE(kem::keypair(pk2, sk2, kem::KeygenForm::Final));
  EXPECT_NE(pk1, pk2);
  EXPECT_TRUE(kem::public_key_valid(pk1));
  EXPECT_TRUE(kem::secret_key_valid(sk2));

  Ciphertext ct1{}, ct2{};
  Secret ss1{}, ss2{};
  ASSERT_TRUE(kem::encapsulate(ct1, ss1, pk1));
  ASSERT_TRUE(kem::encapsulate(ct2, ss2, pk1));
  // Two encapsulations to the same key must draw fresh randomness, giving different ciphertexts
  // and secrets.
  EXPECT_NE(ct1, ct2);
  EXPECT_NE(ss1, ss2);
  EXPECT_EQ(decaps(ct1, sk1), ss1);
  EXPECT_EQ(decaps(ct2, sk1), ss2);
  // The wrong key decapsulates to its own rejection secret.
  EXPECT_EQ(decaps(ct1, sk2), rejection_secret(sk2, ct1));
}

// Not parameterized, so it runs with whichever implementation is active.
TEST(KemInputChecks, LengthsAreCheckedAtTheEdge) {
  const Exchange x;
  struct Case { std::size_t size; bool pk_ok; bool sk_ok; };
  const Case cases[] = {{0, false, false}, {1183, false, false}, {1184, true, false}, {1185, false, false},
                        {2399, false, false}, {2400, false, true}, {2401, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    Bytes buf(c.size);
    // The buffer holds a prefix of the honest secret key, so only the 2400-byte case is a whole,
    // valid secret key. The 1184-byte case is overwritten with the public key, so the public check
    // sees a real key of the right length.
    std::copy_n(x.sk.begin(), std::min(c.size, x.sk.size()), buf.begin());
    if (c.size == kem::kPublicKeyBytes) std::copy(x.pk.begin(), x.pk.end(), buf.begin());
    EXPECT_EQ(kem::public_key_valid(buf), c.pk_ok);
    EXPECT_EQ(kem::secret_key_valid(buf), c.sk_ok);
  }
  // The operations take fixed-size spans, so a buffer of the wrong size does not compile.
  using Ss = std::span<std::uint8_t, 32>;
  // These static_asserts check the signatures at compile time. A span one byte short for the
  // ciphertext (1087), secret key (2399) or public key (1183) is not accepted, while the
  // exact-size arrays are.
  static_assert(!std::is_invocable_v<decltype(&kem::decapsulate), Ss, std::array<std::uint8_t, 1087>&, SecretKey&>);
  static_assert(!std::is_invocable_v<decltype(&kem::decapsulate), Ss, Ciphertext&, std::array<std::uint8_t, 2399>&>);
  static_assert(!std::is_invocable_v<decltype(&kem::encapsulate), std::span<std::uint8_t, 1088>, Ss,
                                     std::array<std::uint8_t, 1183>&>);
  static_assert(std::is_invocable_v<decltype(&kem::decapsulate), Ss, Ciphertext&, SecretKey&>);
}

// Every 12-bit coefficient of the public key must be below q = 3329.
TEST(KemInputChecks, PublicKeyCoefficientRange) {
  const Exchange x;
  auto with_coefficient = [&](std::size_t index, unsigned value) {
    PublicKey pk = x.pk;
    // Coefficients are packed two per three bytes, 12 bits each. An even index takes the whole
    // first byte and the low nibble of the second; an odd index takes the high nibble of the
    // second and the whole third. For index 767, byte is 383 * 3 = 1149, so bytes 1150 and 1151
    // are written, the last before the seed.
    const std::size_t byte = index / 2 * 3;
    if (index % 2 == 0) {
      pk[byte] = static_cast<std::uint8_t>(value);
      pk[byte + 1] = static_cast<std::uint8_t>((pk[byte + 1] & 0xf0) | (value >> 8));
    } else {
      pk[byte + 1] = static_cast<std::uint8_t>((pk[byte + 1] & 0x0f) | ((value & 0x0f) << 4));
      pk[byte + 2] = static_cast<std::uint8_t>(value >> 4);
    }
    return pk;
  };
  struct Case { std::size_t index; unsigned value; bool ok; };
  const Case cases[] = {{0, 3328, true}, {0, 3329, false}, {1, 3329, false}, {1, 4095, false},
                        {255, 3329, false}, {256, 0, true}, {767, 3329, false}, {767, 3328, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("coefficient " + std::to_string(c.index) + " = " + std::to_string(c.value));
    EXPECT_EQ(kem::public_key_valid(with_coefficient(c.index, c.value)), c.ok);
  }
  // The 32-byte matrix seed at the end is not range-checked.
  PublicKey seed_ff = x.pk;
  // As 12-bit values, 0xff bytes would exceed 3328, so this shows the range check stops at byte
  // 1152.
  std::fill(seed_ff.end() - 32, seed_ff.end(), 0xff);
  EXPECT_TRUE(kem::public_key_valid(seed_ff));
}

TEST(KemImplementation, SwitchingIsReportedHonestly) {
  // The active implementation is process-wide, so it is saved here and restored at the end for
  // later tests.
  const auto before = kem::active_implementation();
  EXPECT_TRUE(kem::implementation_available(kem::Implementation::Portable));
  EXPECT_TRUE(kem::set_implementation(kem::Implementation::Portable));
  EXPECT_EQ(kem::active_implementation(), kem::Implementation::Portable);
  const bool avx2 = kem::implementation_available(kem::Implementation::Avx2);
  // Switching to Avx2 returns whether it is available; when it is not, the active choice stays
  // Portable.
  EXPECT_EQ(kem::set_implementation(kem::Implementation::Avx2), avx2);
  EXPECT_EQ(kem::active_implementation(), avx2 ? kem::Implementation::Avx2 : kem::Implementation::Portable);
  kem::set_implementation(before);
}

}  // namespace
