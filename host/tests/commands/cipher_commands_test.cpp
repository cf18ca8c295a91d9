// aes_encrypt and aes_decrypt.

#include "command_test_support.hpp"
#include "core/commands/hex.hpp"
#include "core/crypto/aes_gcm.hpp"

#include <array>

namespace quellmar::commands::testing {
namespace {

const std::string kKey(64, '1');  // 32 bytes of 0x11
// Every failed decryption, whatever its cause, yields this one text.
constexpr std::string_view kDecryptionFailed = "Decryption failed — wrong key or tampered message";
// 2^64 - 1, the top of the accepted seq range.
constexpr std::uint64_t kMaxSeq = 18446744073709551615ULL;

// The hex nonce and hex ciphertext exactly as aes_encrypt returns them.
struct Sealed {
  std::string nonce, ciphertext;
};

// On a failed call result_of has already recorded the failure and returns null JSON, so an empty
// Sealed is returned and the test carries on.
Sealed encrypt(const std::string& plaintext, std::uint64_t seq, const std::string& type, const std::string& key = kKey) {
  const Json result = result_of(call("aes_encrypt", {{"keyHex", key}, {"plaintext", plaintext}, {"seq", seq}, {"msgType", type}}));
  if (!result.is_object()) return {};
  return {result.at("nonce").get<std::string>(), result.at("ciphertext").get<std::string>()};
}

// seq and type must match the values used when sealing, since aes_decrypt rebuilds the associated
// data from them.
Json open_args(const Sealed& sealed, std::uint64_t seq, const std::string& type, const std::string& key = kKey) {
  return {{"keyHex", key}, {"nonce", sealed.nonce}, {"ciphertext", sealed.ciphertext}, {"seq", seq}, {"msgType", type}};
}

TEST(AesCommands, RoundTripsAnyTextSeqAndType) {
  struct Case {
    std::string plaintext;
    std::uint64_t seq;
    std::string type;
  };
  // Covers empty text, non-ASCII, JSON-special characters, an embedded NUL (the explicit length 10
  // keeps it), an empty type, and a 100000-byte text with the largest seq.
  const Case cases[] = {
      {"", 0, "text"},
      {"hallo", 41, "text"},
      {"héllo wörld — ✓ 🎉", 7, "bericht"},
      {"quotes \" and \\ backslashes, \n newlines, \t tabs, \x01 controls", 1, "a:b:c"},
      {std::string("nul\0inside", 10), 2, ""},
      {std::string(100000, 'x') + "é", kMaxSeq, "fïle"},
  };
  for (const auto& c : cases) {
    const Sealed sealed = encrypt(c.plaintext, c.seq, c.type);
    // 24 hex digits, a 12-byte nonce.
    EXPECT_EQ(sealed.nonce.size(), 24u);
    // For "hallo", 5 bytes, the ciphertext is 2 * (5 + 16) = 42 hex digits: the body is as long as
    // the plaintext, followed by the 16-byte tag.
    EXPECT_EQ(sealed.ciphertext.size(), 2 * (c.plaintext.size() + 16)) << "no padding, 16-byte tag";
    EXPECT_EQ(call_ok("aes_decrypt", open_args(sealed, c.seq, c.type)), c.plaintext);
    // No replay detection: the same message opens again.
    EXPECT_EQ(call_ok("aes_decrypt", open_args(sealed, c.seq, c.type)), c.plaintext);
  }
}

// Members are compared in iteration order, which ordered_json keeps as written in the text.
TEST(AesCommands, EncryptResultMembersInOrderWithSeqEchoed) {
  for (const std::uint64_t seq : {std::uint64_t{0}, std::uint64_t{41}, kMaxSeq}) {
    const CommandOutcome outcome =
        call("aes_encrypt", {{"keyHex", kKey}, {"plaintext", ""}, {"seq", seq}, {"msgType", "text"}});
    ASSERT_TRUE(outcome.ok) << outcome.text;
    const Json result = Json::parse(outcome.text);
    const std::vector<std::string> names = {"nonce", "ciphertext", "seq"};
    std::vector<std::string> got;
    for (auto it = result.begin(); it != result.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, names);
    EXPECT_EQ(result.at("seq").get<std::uint64_t>(), seq);
    // The raw text is checked as well, since parsing would hide whether seq was written as a plain
    // integer at the end.
    EXPECT_TRUE(outcome.text.ends_with(",\"seq\":" + std::to_string(seq) + "}"));
    EXPECT_EQ(result.at("ciphertext").get<std::string>().size(), 32u) << "empty plaintext: the tag alone";
  }
}

TEST(AesCommands, SameTextTwiceGivesDifferentNoncesAndCiphertexts) {
  // Identical inputs sealed twice differ, so the nonce is not derived from seq, type or text.
  const Sealed a = encrypt("same", 1, "text"), b = encrypt("same", 1, "text");
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.ciphertext, b.ciphertext);
}

// The associated data is "quellmar:{seq}:{type}": ciphertexts made by Node's
// crypto with that layout open here.
TEST(AesCommands, OpensIndependentlySealedMessages) {
  struct Case {
    std::string ciphertext;
    std::uint64_t seq;
    std::string type, plaintext;
  };
  const Case cases[] = {
      {"7b201f7f17cc15048b365a0ff1a2d066753d235444ef7a3a3ac171", 41, "text", "héllo 🎉"},
      {"6bd81513e1f7539d69b7dd7f431f885da2", kMaxSeq, "a:b", "x"},
  };
  for (const auto& c : cases) {
    // The nonce these vectors were sealed with; only the ciphertext, seq and type vary per case.
    const Sealed sealed{"000102030405060708090a0b", c.ciphertext};
    EXPECT_EQ(call_ok("aes_decrypt", open_args(sealed, c.seq, c.type)), c.plaintext);
  }
}

// Swaps one hex digit for another valid digit ('0' becomes '1', anything else '0'), so the text
// still decodes but one byte differs.
std::string flip(std::string hex, std::size_t at) {
  hex[at] = hex[at] == '0' ? '1' : '0';
  return hex;
}

TEST(AesCommands, AnyChangeFailsWithOneText) {
  const Sealed sealed = encrypt("geheim bericht", 41, "text");
  const std::size_t n = sealed.ciphertext.size();
  // Wrong seq or type (even a trailing space), another key, one changed digit in nonce, body or
  // tag, and a shortened or lengthened ciphertext must all give the same text. 30 'a' digits are
  // 15 bytes, one short of the tag.
  const Json cases[] = {
      open_args(sealed, 42, "text"),
      open_args(sealed, 40, "text"),
      open_args(sealed, 41, "file"),
      open_args(sealed, 41, "text "),
      open_args(sealed, 41, "text", std::string(64, '2')),
      open_args({flip(sealed.nonce, 0), sealed.ciphertext}, 41, "text"),
      open_args({sealed.nonce, flip(sealed.ciphertext, 0)}, 41, "text"),
      open_args({sealed.nonce, flip(sealed.ciphertext, n - 1)}, 41, "text"),  // the tag
      open_args({sealed.nonce, sealed.ciphertext.substr(0, n - 2)}, 41, "text"),
      open_args({sealed.nonce, sealed.ciphertext + "00"}, 41, "text"),
      // Malformed nonces: bad hex or not 12 bytes.
      open_args({"", sealed.ciphertext}, 41, "text"),
      open_args({sealed.nonce.substr(2), sealed.ciphertext}, 41, "text"),
      open_args({sealed.nonce + "00", sealed.ciphertext}, 41, "text"),
      open_args({sealed.nonce + "0", sealed.ciphertext}, 41, "text"),
      open_args({"g" + sealed.nonce.substr(1), sealed.ciphertext}, 41, "text"),
      // Malformed ciphertexts: bad hex, or shorter than the tag.
      open_args({sealed.nonce, ""}, 41, "text"),
      open_args({sealed.nonce, std::string(30, 'a')}, 41, "text"),
      open_args({sealed.nonce, sealed.ciphertext + "0"}, 41, "text"),
      open_args({sealed.nonce, "zz" + sealed.ciphertext.substr(2)}, 41, "text"),
  };
  for (const auto& args : cases) EXPECT_EQ(call_error("aes_decrypt", args), kDecryptionFailed) << args.dump();
}

// Key problems yield the bare hex decoder or size text, without the invalid args wrapper. 62 and
// 66 digits decode to 31 and 33 bytes and fail the size check; 63 digits fail as odd before any
// size check.
TEST(AesCommands, KeyErrorsAreBareAndComeFirst) {
  struct Case {
    std::string key;
    std::string_view error;
  };
  const Case cases[] = {
      {std::string(62, '1'), "Key moet 32 bytes zijn"},
      {std::string(66, '1'), "Key moet 32 bytes zijn"},
      {"", "Key moet 32 bytes zijn"},
      {std::string(63, '1'), "Odd number of digits"},
      {std::string(62, '1') + "x1", "Invalid character 'x' at position 62"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_error("aes_encrypt", {{"keyHex", c.key}, {"plaintext", "x"}, {"seq", 0}, {"msgType", "t"}}),
              c.error);
    // Checked before the (also malformed) nonce and ciphertext.
    EXPECT_EQ(call_error("aes_decrypt",
                         {{"keyHex", c.key}, {"nonce", "zz"}, {"ciphertext", "0"}, {"seq", 0}, {"msgType", "t"}}),
              c.error);
  }
}

// The tag verifies, but opened bytes that are not UTF-8 are refused. For 'o', 'k', 0xc3, 0x28:
// 0xc3 opens a two-byte sequence, 0x28 cannot continue it, so 1 byte from index 2 is reported.
TEST(AesCommands, PlaintextThatIsNotUtf8IsReported) {
  struct Case {
    std::vector<std::uint8_t> plaintext;
    std::string_view error;
  };
  const Case cases[] = {
      {{0xff}, "invalid utf-8 sequence of 1 bytes from index 0"},
      {{'o', 'k', 0xc3, 0x28}, "invalid utf-8 sequence of 1 bytes from index 2"},
      {{'a', 0xe2, 0x82, 0x28}, "invalid utf-8 sequence of 2 bytes from index 1"},
      {{0xf0, 0x9f, 0x8e, 0x28, 'z'}, "invalid utf-8 sequence of 3 bytes from index 0"},
      {{'a', 'b', 'c', 0xe2, 0x82}, "incomplete utf-8 byte sequence from index 3"},
  };
  // These messages are sealed with the crypto layer directly, since plaintext reaches aes_encrypt
  // as a JSON string, which cannot carry these bytes.
  crypto::SecureBuffer key;
  ASSERT_FALSE(hex_decode(kKey, key));
  const std::array<std::uint8_t, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The same associated data aes_decrypt builds from seq 5 and type text.
  const std::string aad = "quellmar:5:text";
  for (const auto& c : cases) {
    // Room for the ciphertext body plus the 16-byte tag.
    std::vector<std::uint8_t> sealed(c.plaintext.size() + 16);
    ASSERT_TRUE(crypto::aes256_gcm_seal(std::span<const std::uint8_t, 32>(key.span()), nonce,
                                        std::span(reinterpret_cast<const std::uint8_t*>(aad.data()), aad.size()),
                                        c.plaintext, sealed));
    const Sealed message{hex_encode(nonce), hex_encode(sealed)};
    EXPECT_EQ(call_error("aes_decrypt", open_args(message, 5, "text")), c.error);
  }
}

}  // namespace
}  // namespace quellmar::commands::testing
