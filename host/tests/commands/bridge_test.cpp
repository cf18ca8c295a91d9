// Answers given before any command runs: unknown names and undecodable arguments.

#include "command_test_support.hpp"
#include "core/deployment_config.hpp"

namespace quellmar::commands::testing {
namespace {

// 64 hex digits decode to a 32-byte key; cases that must fail on a later key pass this one so
// keyHex never ends the check early.
const std::string kKey(64, '1');

TEST(Bridge, UnknownNamesAreNotFound) {
  // Names match only as written: a different case, a trailing space or a newline each make a
  // different name, and the empty name is refused too. The error embeds the name unchanged, so the
  // newline case expects a newline inside the message.
  for (const std::string_view name : {"", "nope", "SHA256_HASH", "sha256_hash ", "aes_encrypt\n", "Get_relay_config"}) {
    const CommandOutcome outcome = handle_command(name, "{}");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "Command " + std::string(name) + " not found");
  }
}

// The expected key is the first absent one in the command's own order, not in the JSON's order.
// Names are case-sensitive, so theirpublichex does not count. The string seq in the aes_encrypt
// case shows presence of plaintext is checked before seq's type is decoded.
TEST(Bridge, MissingArgumentsNameTheFirstOneInListedOrder) {
  struct Case {
    std::string_view command;
    Json args;
    std::string_view missing;
  };
  const Case cases[] = {
      {"kem_encapsulate", Json::object(), "publicKeyHex"},
      {"kem_decapsulate", Json::object(), "secretKeyHex"},
      {"kem_decapsulate", {{"secretKeyHex", ""}}, "ciphertextHex"},
      {"ecdh_exchange", {{"theirpublichex", "04"}}, "theirPublicHex"},
      {"hkdf_derive", {{"ikmHex", ""}, {"length", 1}}, "info"},
      {"hkdf_derive", {{"ikmHex", ""}, {"info", ""}}, "length"},
      {"derive_master_key", {{"kemHex", ""}}, "ecdhHex"},
      {"derive_master_key", {{"ecdhHex", ""}}, "kemHex"},
      {"sha256_hash", {{"data", ""}}, "dataHex"},
      {"aes_encrypt", Json::object(), "keyHex"},
      {"aes_encrypt", {{"keyHex", kKey}, {"seq", "wrong type, but decoded later"}}, "plaintext"},
      {"aes_encrypt", {{"keyHex", kKey}, {"plaintext", ""}, {"msgType", "t"}}, "seq"},
      {"aes_encrypt", {{"keyHex", kKey}, {"plaintext", ""}, {"seq", 1}}, "msgType"},
      {"aes_decrypt", {{"keyHex", kKey}, {"ciphertext", ""}, {"seq", 1}, {"msgType", "t"}}, "nonce"},
      {"aes_decrypt", {{"keyHex", kKey}, {"nonce", ""}, {"seq", 1}, {"msgType", "t"}}, "ciphertext"},
      {"aes_decrypt", {{"keyHex", kKey}, {"nonce", ""}, {"ciphertext", ""}, {"msgType", "t"}}, "seq"},
  };
  for (const auto& c : cases) {
    const std::string command(c.command), key(c.missing);
    // The key appears twice, once in backticks beside the command and once in the inner reason;
    // streaming the args dump shows which case failed.
    EXPECT_EQ(call_error(c.command, c.args),
              "invalid args `" + key + "` for command `" + command + "`: command " + command +
                  " missing required key " + key)
        << c.args.dump();
  }
}

// An array, null, a bare string and an array wrapping the right object all parse as JSON but have
// no top-level members, so each is treated like an empty object and dataHex is reported missing.
TEST(Bridge, ArgumentsThatAreNotAnObjectMissEveryKey) {
  for (const std::string_view args : {"[]", "null", "\"dataHex\"", "[{\"dataHex\":\"\"}]"}) {
    const CommandOutcome outcome = handle_command("sha256_hash", args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text,
              "invalid args `dataHex` for command `sha256_hash`: command sha256_hash missing required key dataHex");
  }
}

// Text that is not JSON at all fails on the first argument read. Only the prefix is compared
// (rfind at 0 is a starts-with test), leaving the parser's own reason after it free.
TEST(Bridge, UnreadableArgumentsFailOnTheFirstArgument) {
  for (const std::string_view args : {"", "{", "{\"dataHex\":\"\",}", "{\"dataHex\":'00'}"}) {
    const CommandOutcome outcome = handle_command("sha256_hash", args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text.rfind("invalid args `dataHex` for command `sha256_hash`: ", 0), 0u) << outcome.text;
  }
}

// get_relay_config reads no keys, so it succeeds whatever args text it is given, even text that is
// not JSON.
TEST(Bridge, CommandsWithoutArgumentsIgnoreWhatTheyAreGiven) {
  for (const std::string_view args : {"{}", "{\"x\":1}", "null", "not json"}) {
    EXPECT_TRUE(handle_command("get_relay_config", args).ok) << args;
  }
}

// The digest expected is the one sha256_hash gives for empty dataHex, so neither the unknown key
// nor DATAHEX with bad hex was read.
TEST(Bridge, ExtraKeysAreIgnored) {
  EXPECT_EQ(call_ok("sha256_hash", {{"dataHex", ""}, {"other", 1}, {"DATAHEX", "zz"}}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Bridge, TextArgumentsOfAnotherTypeAreRefused) {
  struct Case {
    std::string_view json_value;
    std::string_view reason;
  };
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected a string"},
      {"-2.5e1", "invalid type: floating point `-2.5e1`, expected a string"},
      {"true", "invalid type: boolean `true`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"[\"00\"]", "invalid type: sequence, expected a string"},
      {"{\"a\":\"00\"}", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    const CommandOutcome outcome = handle_command("sha256_hash", "{\"dataHex\":" + std::string(c.json_value) + "}");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "invalid args `dataHex` for command `sha256_hash`: " + std::string(c.reason));
  }
}

// Integer arguments: JSON numbers written as whole numbers from 0 to 2^64 - 1.
TEST(Bridge, IntegerArguments) {
  struct Case {
    std::string_view written;
    bool accepted;
    std::string_view reason_or_echo;
  };
  // Accepted: -0 and 2^64 - 1. Refused as an invalid value: one past the maximum, a far larger
  // integer, and negatives. Refused as an invalid type: any fraction or exponent, even 1.0 and
  // 1e3, which equal whole numbers, plus strings, booleans and null.
  const Case cases[] = {
      {"0", true, "0"},
      {"-0", true, "0"},
      {"41", true, "41"},
      {"18446744073709551615", true, "18446744073709551615"},
      {"18446744073709551616", false,
       "invalid value: integer `18446744073709551616`, expected a whole number from 0 to 18446744073709551615"},
      {"99999999999999999999999", false,
       "invalid value: integer `99999999999999999999999`, expected a whole number from 0 to 18446744073709551615"},
      {"-1", false, "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"1.0", false, "invalid type: floating point `1.0`, expected a whole number from 0 to 18446744073709551615"},
      {"0.5", false, "invalid type: floating point `0.5`, expected a whole number from 0 to 18446744073709551615"},
      {"1e3", false, "invalid type: floating point `1e3`, expected a whole number from 0 to 18446744073709551615"},
      {"1E+2", false, "invalid type: floating point `1E+2`, expected a whole number from 0 to 18446744073709551615"},
      {"\"5\"", false, "invalid type: string \"5\", expected a whole number from 0 to 18446744073709551615"},
      {"true", false, "invalid type: boolean `true`, expected a whole number from 0 to 18446744073709551615"},
      {"null", false, "invalid type: null, expected a whole number from 0 to 18446744073709551615"},
  };
  for (const auto& c : cases) {
    // seq is spliced in raw as the last member, so the parser sees exactly the written text; the
    // other keys are valid, so seq alone decides the outcome.
    const std::string args = R"({"keyHex":")" + kKey + R"(","plaintext":"x","msgType":"t","seq":)" +
                             std::string(c.written) + "}";
    const CommandOutcome outcome = handle_command("aes_encrypt", args);
    // ASSERT stops the test at the first wrong acceptance, since the following checks depend on
    // which branch applies.
    ASSERT_EQ(outcome.ok, c.accepted) << c.written << ": " << outcome.text;
    if (c.accepted) {
      // The echo is the number's value, written plainly.
      EXPECT_NE(outcome.text.find(",\"seq\":" + std::string(c.reason_or_echo) + "}"), std::string::npos)
          << outcome.text;
    } else {
      EXPECT_EQ(outcome.text, "invalid args `seq` for command `aes_encrypt`: " + std::string(c.reason_or_echo));
    }
  }
}

TEST(Bridge, ArgumentErrorsComeBeforeHexAndLengthErrors) {
  // keyHex is bad hex, but the missing seq is reported first.
  EXPECT_EQ(call_error("aes_encrypt", {{"keyHex", "zz"}, {"plaintext", ""}, {"msgType", ""}}),
            "invalid args `seq` for command `aes_encrypt`: command aes_encrypt missing required key seq");
  // The odd-length ikmHex "0" would fail hex decoding, but a negative length is an argument
  // decoding error and is reported first.
  EXPECT_EQ(call_error("hkdf_derive", {{"ikmHex", "0"}, {"info", ""}, {"length", -1}}),
            "invalid args `length` for command `hkdf_derive`: invalid value: integer `-1`, expected a whole number "
            "from 0 to 18446744073709551615");
}

TEST(Bridge, ArgumentNamesWrittenWithEscapesStillMatch) {
  EXPECT_TRUE(handle_command("sha256_hash", R"({"data\u0048ex":"00"})").ok);
}

// The result members must appear as relay_url, relay_onion, version, app_identifier; comparing
// with an ordered_json dump checks both that order and the compact formatting. The onion entry
// must be a ws URL ending in .onion.
TEST(Bridge, RelayConfigurationInMemberOrder) {
  const CommandOutcome outcome = call("get_relay_config");
  ASSERT_TRUE(outcome.ok);
  const Json expected = {{"relay_url", std::string(config::kRelayUrl)},
                         {"relay_onion", std::string(config::kRelayOnion)},
                         {"version", "0.2.0"},
                         {"app_identifier", "app.quellmar.messenger"}};
  EXPECT_EQ(outcome.text, expected.dump());
  EXPECT_TRUE(config::kRelayOnion.starts_with("ws://"));
  EXPECT_TRUE(config::kRelayOnion.ends_with(".onion"));
}

}  // namespace
}  // namespace quellmar::commands::testing
