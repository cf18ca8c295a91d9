// sha256_hash, hkdf_derive and derive_master_key. Expected values were computed
// independently with Python's hashlib and hmac.

#include "command_test_support.hpp"

namespace quellmar::commands::testing {
namespace {

// Fixed 32-byte ECDH secret shared by the derive_master_key and hkdf_derive checks.
const std::string kEcdhSecret = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";
// derive_master_key's output for kEcdhSecret when kemHex is empty or undecodable.
const std::string kMasterKey = "65c1d11e583782a478d1c362a49131ea6c314c91131a58dd38c124724b7283be";

// One row: on success text is compared with the result parsed as JSON, on failure with the raw
// error text.
struct Expect {
  Json args;
  bool ok;
  std::string text;  // result string or error text
};

void run_table(std::string_view command, const std::vector<Expect>& cases) {
  for (const auto& c : cases) {
    const CommandOutcome outcome = call(command, c.args);
    // ASSERT stops before comparing a result text against an error text or the other way round.
    ASSERT_EQ(outcome.ok, c.ok) << c.args.dump() << " -> " << outcome.text;
    if (c.ok) {
      EXPECT_EQ(Json::parse(outcome.text), Json(c.text)) << c.args.dump();
    } else {
      EXPECT_EQ(outcome.text, c.text) << c.args.dump();
    }
  }
}

TEST(Sha256Hash, DigestsAndHexErrors) {
  // Upper and mixed case decode alike; odd length is judged before characters, so "ZZZ" gets the
  // odd-digit text.
  run_table("sha256_hash", {
      {{{"dataHex", ""}}, true, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{{"dataHex", "616263"}}, true, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{{"dataHex", "DEADbeef"}}, true, "5f78c33274e43fa9de5659265c1d917e25c03722dcb0b8d27db8d5feaa813953"},
      {{{"dataHex", "abc"}}, false, "Odd number of digits"},
      {{{"dataHex", "z1"}}, false, "Invalid character 'z' at position 0"},
      {{{"dataHex", "ZZZ"}}, false, "Odd number of digits"},
  });
}

TEST(HkdfDerive, LengthsInfoAndErrors) {
  const std::string ikm(44, 'b');  // 22 bytes of 0xbb
  const std::string long_info = [] {
    std::string info;
    for (int i = 0; i < 700; ++i) info += "\xc3\xa9";  // 1400 bytes, beyond OpenSSL's HKDF info limit
    return info;
  }();
  run_table("hkdf_derive", {
      // RFC 5869 test case 3: no salt, no info.
      {{{"ikmHex", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"}, {"info", ""}, {"length", 42}},
       true, "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
      {{{"ikmHex", "0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B"}, {"info", long_info}, {"length", 42}}, true,
       "54ffc41718b828d811d0775fb84321bcf9a226d0eeed51233895a505e74f5989010815c3b191f47878dc"},
      {{{"ikmHex", ikm}, {"info", "x"}, {"length", 0}}, true, ""},
      {{{"ikmHex", ikm}, {"info", "x"}, {"length", 8161}}, false, "HKDF expand failed"},
      {{{"ikmHex", ikm}, {"info", "x"}, {"length", 18446744073709551615ULL}}, false, "HKDF expand failed"},
      // Hex decoding is decided before the length.
      {{{"ikmHex", "0"}, {"info", "x"}, {"length", 9000}}, false, "Odd number of digits"},
      {{{"ikmHex", "0q"}, {"info", "x"}, {"length", 9000}}, false, "Invalid character 'q' at position 1"},
  });
}

// The maximum 8160 bytes become 16320 hex digits; the tail pins bytes of the last block.
TEST(HkdfDerive, LongestOutput) {
  const std::string okm = call_ok("hkdf_derive", {{"ikmHex", "01"}, {"info", "i"}, {"length", 8160}});
  ASSERT_EQ(okm.size(), 16320u);
  EXPECT_EQ(okm.substr(okm.size() - 16), "c42e11f26aff46eb");
}

// Empty, non-hex and odd-length kemHex all yield kMasterKey, so undecodable kemHex acts as no
// input; 64 'a' digits, 32 bytes of 0xaa, change the key.
TEST(DeriveMasterKey, MatchesThePageDerivationAndIgnoresBadHex) {
  run_table("derive_master_key", {
      {{{"ecdhHex", kEcdhSecret}, {"kemHex", ""}}, true, kMasterKey},
      // Undecodable hex counts as empty, never as an error.
      {{{"ecdhHex", kEcdhSecret}, {"kemHex", "not hex"}}, true, kMasterKey},
      {{{"ecdhHex", kEcdhSecret}, {"kemHex", "abc"}}, true, kMasterKey},
      {{{"ecdhHex", kEcdhSecret}, {"kemHex", std::string(64, 'a')}}, true,
       "0d96aabd656f8285b7da68cd766d93f161b9fa6f2a05c1d8bf03aa6ff72b5c6a"},
  });
  // The page's derivation: HKDF-SHA-256, zero salt, info "quellmar-master-v1", 32 bytes.
  EXPECT_EQ(call_ok("hkdf_derive", {{"ikmHex", kEcdhSecret}, {"info", "quellmar-master-v1"}, {"length", 32}}),
            kMasterKey);
  // Both inputs undecodable equal HKDF over empty input key material, so ecdhHex gets the same
  // leniency as kemHex.
  EXPECT_EQ(call_ok("derive_master_key", {{"ecdhHex", "zz"}, {"kemHex", "zz"}}),
            call_ok("hkdf_derive", {{"ikmHex", ""}, {"info", "quellmar-master-v1"}, {"length", 32}}));
}

}  // namespace
}  // namespace quellmar::commands::testing
