// Public Wycheproof vectors through the internal crypto functions.

#include "command_test_support.hpp"
#include "core/commands/hex.hpp"
#include "core/crypto/aes_gcm.hpp"
#include "core/crypto/ecdh_p256.hpp"
#include "core/crypto/hkdf.hpp"

#include <vector>

namespace quellmar::commands::testing {
namespace {

// Decodes a hex JSON string. hex_decode returns a falsy value on success, so a malformed vector
// fails the test here. The decoded SecureBuffer is then copied into a plain vector for comparison.
std::vector<std::uint8_t> bytes_of(const nlohmann::json& hex) {
  crypto::SecureBuffer decoded;
  EXPECT_FALSE(hex_decode(hex.get<std::string>(), decoded));
  return {decoded.begin(), decoded.end()};
}

// Builds the failure label from the vector's tcId and comment so each failing case can be found in
// the vector file.
std::string label(const nlohmann::json& test) {
  return "tcId " + std::to_string(test.at("tcId").get<int>()) + " " + test.at("comment").get<std::string>();
}

TEST(Wycheproof, AesGcm256With96BitNonces) {
  const auto data = load_wycheproof("aes_gcm_test.json");
  // A missing vector file skips the test rather than failing it, so the suite still runs where the
  // files are not installed.
  if (!data) GTEST_SKIP() << "Wycheproof vectors not present";
  std::size_t checked = 0;
  for (const auto& group : data->at("testGroups")) {
    // Only groups with 256-bit keys, 96-bit nonces and 128-bit tags match the fixed-size spans and
    // the 16-byte tag used below; every other group is skipped.
    if (group.at("keySize") != 256 || group.at("ivSize") != 96 || group.at("tagSize") != 128) continue;
    for (const auto& test : group.at("tests")) {
      const auto key = bytes_of(test.at("key")), nonce = bytes_of(test.at("iv")), aad = bytes_of(test.at("aad"));
      const auto msg = bytes_of(test.at("msg"));
      auto sealed = bytes_of(test.at("ct"));
      const auto tag = bytes_of(test.at("tag"));
      // The open call takes ciphertext and tag as one buffer, so the tag is appended after ct.
      sealed.insert(sealed.end(), tag.begin(), tag.end());
      // These spans read exactly 32 and 12 bytes, which relies on the group filter above.
      const std::span<const std::uint8_t, 32> key_span(key.data(), 32);
      const std::span<const std::uint8_t, 12> nonce_span(nonce.data(), 12);
      const bool valid = test.at("result") == "valid";

      // Output is sized to the ciphertext without the 16-byte tag and prefilled with 0xEE. The
      // all-zero check below can therefore pass only if a failed open overwrote the whole buffer.
      std::vector<std::uint8_t> opened(sealed.size() - 16, 0xEE);
      EXPECT_EQ(crypto::aes256_gcm_open(key_span, nonce_span, aad, sealed, opened), valid) << label(test);
      if (valid) {
        EXPECT_EQ(opened, msg) << label(test);
        std::vector<std::uint8_t> resealed(msg.size() + 16);
        // Sealing with the same key, nonce, aad and message must reproduce ct followed by the tag
        // byte for byte.
        ASSERT_TRUE(crypto::aes256_gcm_seal(key_span, nonce_span, aad, msg, resealed)) << label(test);
        EXPECT_EQ(resealed, sealed) << label(test);
      } else {
        // Nothing unauthenticated is left in the output buffer.
        EXPECT_EQ(opened, std::vector<std::uint8_t>(opened.size(), 0)) << label(test);
      }
      ++checked;
    }
  }
  // Guards against the filters or a changed file layout silently skipping every vector.
  EXPECT_GT(checked, 0u);
}

TEST(Wycheproof, EcdhP256PointDecodingAndSharedSecret) {
  const auto data = load_wycheproof("ecdh_secp256r1_ecpoint_test.json");
  if (!data) GTEST_SKIP() << "Wycheproof vectors not present";
  std::size_t checked = 0;
  for (const auto& group : data->at("testGroups")) {
    for (const auto& test : group.at("tests")) {
      const auto encoded = bytes_of(test.at("public"));
      const auto scalar = bytes_of(test.at("private"));
      // "acceptable" cases here are compressed points, which we accept.
      const bool expect_valid = test.at("result") != "invalid";
      const auto point = crypto::p256_decode_point(encoded);
      std::array<std::uint8_t, 32> shared{};
      // A point that fails to decode counts as a failed derivation; the shared secret is computed
      // only for decoded points.
      const bool derived = point && crypto::p256_shared_secret(scalar, *point, shared);
      EXPECT_EQ(derived, expect_valid) << label(test);
      // The shared secret is compared only when the code and the vector both treat the case as
      // valid.
      if (derived && expect_valid) {
        EXPECT_EQ(hex_encode(shared), test.at("shared").get<std::string>()) << label(test);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(Wycheproof, HkdfSha256) {
  const auto data = load_wycheproof("hkdf_sha256_test.json");
  if (!data) GTEST_SKIP() << "Wycheproof vectors not present";
  std::size_t checked = 0;
  for (const auto& group : data->at("testGroups")) {
    for (const auto& test : group.at("tests")) {
      const auto ikm = bytes_of(test.at("ikm")), salt = bytes_of(test.at("salt")), info = bytes_of(test.at("info"));
      // Output length comes from the vector, so a case with a length the function refuses checks
      // that it returns false.
      std::vector<std::uint8_t> okm(test.at("size").get<std::size_t>());
      const bool valid = test.at("result") == "valid";
      EXPECT_EQ(crypto::hkdf_sha256(ikm, salt, info, okm), valid) << label(test);
      if (valid) {
        EXPECT_EQ(hex_encode(okm), test.at("okm").get<std::string>()) << label(test);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace quellmar::commands::testing
