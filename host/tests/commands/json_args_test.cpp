/*
 * Checks JsonArgs, the argument reader: parse returns an error text on refusal and nothing on
 * success, and find looks up a top-level member. Acceptance is compared case by case with
 * nlohmann::json::accept, covering overflowing numbers, bad escapes, lone surrogates, invalid
 * UTF-8 and trailing data. Parsed members hold strings with escapes decoded, numbers in their
 * written form, and other kinds with empty text, the last of duplicate names winning. Further
 * tests cover non-object inputs, the nesting limit kMaxJsonDepth, and faults inside long strings.
 */
#include "core/commands/json_args.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace quellmar::commands {
namespace {

// Accepts exactly what a standard JSON reader accepts.
TEST(JsonArgs, AcceptsAndRefusesLikeAStandardReader) {
  // The expected answer for each text comes from the reference reader, not from its place in the
  // list; numbers far beyond double range must still be accepted.
  const std::string texts[] = {
      "{}", " { } ", "[]", "null", "true", "0", "-0", "1.5e-3", "\"x\"", "{\"a\":1}",
      "{\"a\":[1,{\"b\":[]}],\"c\":{\"d\":null}}", "{\"a\":\"\\u00e9\\ud83c\\udf89\\n\\/\"}",
      "{\"a\":1e400}", "{\"a\":-1e400}", "{\"a\":1e-400}", "{\"a\":1" + std::string(400, '0') + "}",
      "{\"a\":0." + std::string(400, '0') + "1}",
      "", " ", "{", "}", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{,}", "[1,]", "[1 2]", "{\"a\":01}", "{\"a\":1.}",
      "{\"a\":.5}", "{\"a\":+1}", "{\"a\":1e}", "{\"a\":1e+}", "{\"a\":-}", "{\"a\":NaN}", "{\"a\":tru}",
      "{\"a\":truex}", "{'a':1}", "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\ud800\"}",
      "{\"a\":\"\\udc00\"}", "{\"a\":\"\\ud800\\u0041\"}", "{\"a\":\"tab\there\"}", "{\"a\":\"\xff\"}",
      "{\"a\":\"\xc3\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"unterminated}", "{} {}", "{}x",
      "{\"a\":1}\n", "\t{\"a\" : [ ] }\r\n", std::string("{\"a\":\"\0\"}", 8),
  };
  for (const auto& text : texts) {
    JsonArgs args;
    const auto error = args.parse(text);
    // A falsy error means parse accepted the text.
    EXPECT_EQ(!error, nlohmann::json::accept(text)) << text << (error ? " -> " + *error : std::string());
  }
}

TEST(JsonArgs, KeepsTopLevelMembersWithDecodedTextsAndRawNumbers) {
  const std::string text =
      R"({"plain":"abc","escaped":"a\"b\\c\u00e9\ud83c\udf89\t","num":1.50,"int":42,"neg":-7,)"
      R"("yes":true,"nothing":null,"list":[1],"obj":{"plain":"inner"},"k\u0065y":"named by escape",)"
      R"("dup":1,"dup":"last"})";
  JsonArgs args;
  ASSERT_FALSE(args.parse(text));

  struct Expect {
    std::string_view key;
    JsonType type;
    std::string_view text;
  };
  const Expect expected[] = {
      {"plain", JsonType::String, "abc"},
      {"escaped", JsonType::String, "a\"b\\c\xc3\xa9\xf0\x9f\x8e\x89\t"},
      {"num", JsonType::Number, "1.50"},
      {"int", JsonType::Number, "42"},
      {"neg", JsonType::Number, "-7"},
      {"yes", JsonType::Boolean, "true"},
      {"nothing", JsonType::Null, ""},
      {"list", JsonType::Array, ""},
      {"obj", JsonType::Object, ""},
      {"key", JsonType::String, "named by escape"},
      {"dup", JsonType::String, "last"},
  };
  for (const auto& e : expected) {
    const JsonValue* value = args.find(e.key);
    ASSERT_NE(value, nullptr) << e.key;
    EXPECT_EQ(value->type, e.type) << e.key;
    EXPECT_EQ(value->text, e.text) << e.key;
  }
  EXPECT_EQ(args.find("Plain"), nullptr) << "names are case-sensitive";
  // Lookup uses decoded names only, so the escaped spelling is not a key.
  EXPECT_EQ(args.find("k\\u0065y"), nullptr);
}

TEST(JsonArgs, NonObjectsHaveNoMembers) {
  // Each parses, but find gives null, even for an array whose object holds the key.
  for (const std::string_view text : {"[{\"a\":1}]", "\"a\"", "null", "3"}) {
    JsonArgs args;
    ASSERT_FALSE(args.parse(text)) << text;
    EXPECT_EQ(args.find("a"), nullptr) << text;
  }
}

TEST(JsonArgs, LimitsNestingDepth) {
  // kMaxJsonDepth nested arrays parse; one more level returns an error.
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const std::string allowed = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  JsonArgs args;
  EXPECT_TRUE(args.parse(deep));
  EXPECT_FALSE(args.parse(allowed));
}

TEST(JsonArgs, LongStringsWithFaultsBeyondTheFastPath) {
  // The scanner skips plain text in 8-byte steps; faults at every offset within a
  // step must still be found.
  for (std::size_t at = 0; at < 17; ++at) {
    for (const char bad : {'\x01', '\x1f', '"'}) {
      // 24 characters with a fault at offsets 0 to 16 put the fault in each position of two 8-byte
      // steps and at the start of the third.
      std::string body(24, 'x');
      body[at] = bad;
      const std::string text = "{\"a\":\"" + body + "\"}";
      JsonArgs args;
      EXPECT_EQ(!args.parse(text), nlohmann::json::accept(text)) << at << " " << int(bad);
    }
    std::string body(24, 'x');
    // é inserted at every offset checks that a multibyte character is kept whole across a step
    // boundary.
    body.insert(at, "\xc3\xa9");
    const std::string text = "{\"a\":\"" + body + "\"}";
    JsonArgs args;
    ASSERT_FALSE(args.parse(text)) << at;
    EXPECT_EQ(args.find("a")->text, body);
  }
}

}  // namespace
}  // namespace quellmar::commands
