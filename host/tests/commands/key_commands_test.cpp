// KEM, ECDH and identity commands.

#include "command_test_support.hpp"
#include "core/commands/hex.hpp"
#include "core/crypto/ecdh_p256.hpp"

#include <array>
#include <set>

namespace quellmar::commands::testing {
namespace {

// The single text for every peer public key that decodes as hex but is refused as a point.
constexpr std::string_view kInvalidEcdhKey = "Invalid key: Ongeldige ECDH public key";

// True when text uses only lower-case hex digits; empty text also counts as true.
bool lower_hex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

// Swaps one hex digit for another valid one, so the text still decodes but one byte differs.
std::string flip_nibble(std::string hex, std::size_t at) {
  hex[at] = hex[at] == '0' ? '1' : '0';
  return hex;
}

TEST(KemCommands, GenerateGivesKeysOfTheRightSizeInOrder) {
  const Json keys = result_of(call("kem_generate"));
  ASSERT_TRUE(keys.is_object());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.begin().key(), "public_key");
  const auto public_key = keys.at("public_key").get<std::string>();
  const auto secret_key = keys.at("secret_key").get<std::string>();
  // 2368 and 4800 hex digits are a 1184-byte public key and a 2400-byte secret key.
  EXPECT_EQ(public_key.size(), 2368u);
  EXPECT_EQ(secret_key.size(), 4800u);
  EXPECT_TRUE(lower_hex(public_key) && lower_hex(secret_key));
  // The secret key embeds the public key after the 1152-byte secret vector.
  EXPECT_EQ(secret_key.substr(2304, 2368), public_key);
  // A second call gives another public key, so keys are drawn per call.
  EXPECT_NE(result_of(call("kem_generate")).at("public_key"), keys.at("public_key"));
}

TEST(KemCommands, EncapsulateAndDecapsulateAgree) {
  const Json keys = result_of(call("kem_generate"));
  const Json sealed = result_of(call("kem_encapsulate", {{"publicKeyHex", keys.at("public_key")}}));
  ASSERT_EQ(sealed.begin().key(), "ciphertext");
  const auto ciphertext = sealed.at("ciphertext").get<std::string>();
  const auto shared = sealed.at("shared_secret").get<std::string>();
  // 2176 hex digits are a 1088-byte ciphertext; the shared secret is 32 bytes.
  EXPECT_EQ(ciphertext.size(), 2176u);
  EXPECT_EQ(shared.size(), 64u);

  EXPECT_EQ(call_ok("kem_decapsulate", {{"secretKeyHex", keys.at("secret_key")}, {"ciphertextHex", ciphertext}}),
            shared);
  // Upper-case input hex is the same bytes.
  std::string upper = ciphertext;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(call_ok("kem_decapsulate", {{"secretKeyHex", keys.at("secret_key")}, {"ciphertextHex", upper}}), shared);

  // A tampered ciphertext is no error: implicit rejection gives another secret,
  // the same one every time.
  for (const std::size_t at : {std::size_t{0}, ciphertext.size() / 2, ciphertext.size() - 1}) {
    // flip_nibble at the first, middle and last digit changes one byte at the start, middle and
    // end.
    const Json args = {{"secretKeyHex", keys.at("secret_key")}, {"ciphertextHex", flip_nibble(ciphertext, at)}};
    const std::string rejected = call_ok("kem_decapsulate", args);
    EXPECT_EQ(rejected.size(), 64u);
    EXPECT_NE(rejected, shared);
    EXPECT_EQ(call_ok("kem_decapsulate", args), rejected);
  }
}

TEST(KemCommands, SizeAndHexChecksInTheirOrder) {
  struct Case {
    std::string_view command;
    Json args;
    std::string_view error;
  };
  // Exact sizes 2400 and 1088 bytes with arbitrary content, so only the check a case aims at can
  // fail. In the last case ct.substr(2) + "Z0" puts Z at 2174, the next-to-last of 2176 digits.
  const std::string sk = hex_of_size(2400), ct = hex_of_size(1088);
  const Case cases[] = {
      {"kem_encapsulate", {{"publicKeyHex", ""}}, "Invalid key: Ongeldige KEM public key"},
      {"kem_encapsulate", {{"publicKeyHex", hex_of_size(1183)}}, "Invalid key: Ongeldige KEM public key"},
      {"kem_encapsulate", {{"publicKeyHex", hex_of_size(1185)}}, "Invalid key: Ongeldige KEM public key"},
      {"kem_encapsulate", {{"publicKeyHex", hex_of_size(1184) + "0"}}, "Odd number of digits"},
      {"kem_encapsulate", {{"publicKeyHex", "0g" + hex_of_size(1183)}}, "Invalid character 'g' at position 1"},
      // The secret key's size is checked first, whatever the ciphertext.
      {"kem_decapsulate", {{"secretKeyHex", hex_of_size(2399)}, {"ciphertextHex", hex_of_size(10)}},
       "Invalid key: Ongeldige KEM secret key"},
      {"kem_decapsulate", {{"secretKeyHex", hex_of_size(2401)}, {"ciphertextHex", ct}},
       "Invalid key: Ongeldige KEM secret key"},
      {"kem_decapsulate", {{"secretKeyHex", sk}, {"ciphertextHex", hex_of_size(1087)}}, "KEM error: Ongeldige ciphertext"},
      {"kem_decapsulate", {{"secretKeyHex", sk}, {"ciphertextHex", ""}}, "KEM error: Ongeldige ciphertext"},
      // Hex decoding of both comes before any size check.
      {"kem_decapsulate", {{"secretKeyHex", hex_of_size(10)}, {"ciphertextHex", "abc"}}, "Odd number of digits"},
      {"kem_decapsulate", {{"secretKeyHex", "x0"}, {"ciphertextHex", "abc"}}, "Invalid character 'x' at position 0"},
      {"kem_decapsulate", {{"secretKeyHex", sk}, {"ciphertextHex", ct.substr(2) + "Z0"}},
       "Invalid character 'Z' at position 2174"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.command, c.args), c.error) << c.command;
}

// A peer key pair whose secret the test knows, to check the command's answer.
struct Peer {
  // A 32-byte secret scalar and a 65-byte uncompressed point: a prefix byte, then 32 bytes of x
  // and 32 of y, as compressed() reads it.
  std::array<std::uint8_t, 32> scalar{};
  std::array<std::uint8_t, 65> public_key{};
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value; a failure is
// recorded and the peer is still returned.
Peer make_peer() {
  Peer peer;
  EXPECT_TRUE(crypto::p256_random_scalar(peer.scalar));
  EXPECT_TRUE(crypto::p256_public_key(peer.scalar, peer.public_key));
  return peer;
}

std::string compressed(const std::array<std::uint8_t, 65>& point) {
  std::array<std::uint8_t, 33> out{};
  // Point compression: prefix 02 for even y and 03 for odd, judged by y's last byte, followed by
  // x.
  out[0] = (point[64] & 1) != 0 ? 0x03 : 0x02;
  std::copy_n(point.begin() + 1, 32, out.begin() + 1);
  return hex_encode(out);
}

// What the peer computes from the command's `our_public`.
std::string peer_view(const Peer& peer, const std::string& our_public_hex) {
  // Decodes the command's public key and combines it with the peer's scalar, as the other party
  // would.
  crypto::SecureBuffer ours;
  EXPECT_FALSE(hex_decode(our_public_hex, ours));
  const auto point = crypto::p256_decode_point(ours.span());
  EXPECT_TRUE(point);
  if (!point) return {};
  std::array<std::uint8_t, 32> shared{};
  EXPECT_TRUE(crypto::p256_shared_secret(peer.scalar, *point, shared));
  return hex_encode(shared);
}

TEST(EcdhExchange, BothSidesReachTheSameSecretFromEitherEncoding) {
  const Peer peer = make_peer();
  // Both the 65-byte uncompressed and the 33-byte compressed forms of the peer key must give a
  // secret the peer can reproduce.
  for (const std::string& their : {hex_encode(peer.public_key), compressed(peer.public_key)}) {
    const Json answer = result_of(call("ecdh_exchange", {{"theirPublicHex", their}}));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer.begin().key(), "our_public");
    const auto our_public = answer.at("our_public").get<std::string>();
    const auto shared = answer.at("shared").get<std::string>();
    // 130 hex digits with prefix 04: the command's own key is answered uncompressed whichever form
    // it was given.
    EXPECT_EQ(our_public.size(), 130u);
    EXPECT_EQ(our_public.substr(0, 2), "04");
    EXPECT_TRUE(lower_hex(our_public) && lower_hex(shared));
    EXPECT_EQ(shared, peer_view(peer, our_public)) << their;
  }
}

// Three calls with one peer key give three distinct public keys and secrets, so the command's key
// pair is made per call.
TEST(EcdhExchange, EveryCallUsesAFreshEphemeralKey) {
  const Json args = {{"theirPublicHex", hex_encode(make_peer().public_key)}};
  std::set<std::string> publics, secrets;
  for (int i = 0; i < 3; ++i) {
    const Json answer = result_of(call("ecdh_exchange", args));
    publics.insert(answer.at("our_public").get<std::string>());
    secrets.insert(answer.at("shared").get<std::string>());
  }
  EXPECT_EQ(publics.size(), 3u);
  EXPECT_EQ(secrets.size(), 3u);
}

TEST(EcdhExchange, RefusesWhatIsNotAPointOfTheCurve) {
  const std::string valid = hex_encode(make_peer().public_key);
  // x and y are the two 64-digit coordinate halves after the two-digit prefix.
  const std::string x = valid.substr(2, 64), y = valid.substr(66);
  const std::string field_prime = "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
  // Each case is valid hex, so each reaches the point check and gets the same text; the prefix
  // must match a 33- or 65-byte length.
  const std::string cases[] = {
      "",
      "00",                                   // the identity point
      "04" + std::string(128, '0'),           // (0, 0) is not on the curve
      "04" + x + flip_nibble(y, 63),          // off the curve
      "04" + field_prime + y,                 // x outside the field
      "03" + std::string(63, '0') + "1",      // no point has x = 1
      "02" + field_prime,
      "04" + x,                               // compressed length with the uncompressed prefix
      "02" + x + y,                           // uncompressed length with a compressed prefix
      "06" + x + y,                           // hybrid forms are not accepted
      "07" + x + y,
      valid + "00",
      valid.substr(0, 128),
  };
  for (const auto& hex : cases) {
    EXPECT_EQ(call_error("ecdh_exchange", {{"theirPublicHex", hex}}), kInvalidEcdhKey) << hex;
  }
  // Hex errors replace the point text: odd length, and '-' at position 66, the first digit of y
  // after 2 prefix digits and 64 for x.
  EXPECT_EQ(call_error("ecdh_exchange", {{"theirPublicHex", valid + "0"}}), "Odd number of digits");
  EXPECT_EQ(call_error("ecdh_exchange", {{"theirPublicHex", "04" + x + "-" + y.substr(1)}}),
            "Invalid character '-' at position 66");
}

// The result is a JSON string whose content is compact JSON with ecdh first, then kem; kem is a
// 1184-byte public key and ecdh decodes to a 65-byte point on the curve.
TEST(GenerateIdentity, ReturnsTextHoldingTheTwoPublicKeys) {
  const Json result = result_of(call("generate_identity"));
  ASSERT_TRUE(result.is_string()) << "the result is a JSON text, not an object";
  const auto text = result.get<std::string>();
  // No spaces, so the inner text is a compact dump.
  EXPECT_EQ(text.find(' '), std::string::npos);
  const Json identity = Json::parse(text);
  ASSERT_EQ(identity.size(), 2u);
  EXPECT_EQ(identity.begin().key(), "ecdh");
  const auto ecdh = identity.at("ecdh").get<std::string>();
  const auto kem = identity.at("kem").get<std::string>();
  EXPECT_EQ(kem.size(), 2368u);
  EXPECT_TRUE(lower_hex(ecdh) && lower_hex(kem));
  crypto::SecureBuffer point;
  ASSERT_FALSE(hex_decode(ecdh, point));
  EXPECT_EQ(point.size(), 65u);
  EXPECT_TRUE(crypto::p256_decode_point(point.span()));

  // A second identity differs in both keys, so neither key is reused between calls.
  const Json other = Json::parse(result_of(call("generate_identity")).get<std::string>());
  EXPECT_NE(other.at("ecdh"), identity.at("ecdh"));
  EXPECT_NE(other.at("kem"), identity.at("kem"));
}

}  // namespace
}  // namespace quellmar::commands::testing
