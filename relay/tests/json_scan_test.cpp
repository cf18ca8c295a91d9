/*
 * Tests the JSON scanner. scan_object accepts exactly one object, with whitespace around it, and
 * returns each member's key, raw value text and kind, or nothing at all. find looks up a key,
 * decode_string turns a raw string token into its bytes, and append_quoted writes one. The last
 * test moves special bytes across every offset of a long string to exercise the word-at-a-time
 * skip over plain bytes.
 */
#include "json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmar::relay::json {
namespace {

TEST(JsonScan, AcceptsObjectsAndKeepsRawValueText) {
  // raw keeps each value exactly as written, without the whitespace around it: "1.5e3" comes back
  // unchanged, and the nested object keeps its escaped quote.
  const std::string text = R"( {"type":"packet", "seq" : 1.5e3 ,"payload":{"a":[1,{"b":null}],"c":"x\"y"}} )";
  const auto members = scan_object(text);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[1].key, "seq");
  EXPECT_EQ((*members)[1].raw, "1.5e3");
  EXPECT_EQ((*members)[1].kind, Kind::Number);
  EXPECT_EQ((*members)[2].raw, R"({"a":[1,{"b":null}],"c":"x\"y"})");
  EXPECT_EQ((*members)[2].kind, Kind::Object);
}

TEST(JsonScan, RejectsEverythingThatIsNotOneWellFormedObject) {
  // Covers trailing text and commas, unquoted or single-quoted keys, numbers JSON forbids, cut-off
  // literals, bad escapes, a raw tab inside a string, and NaN.
  const char* cases[] = {
      "",
      "[]",
      "\"str\"",
      "42",
      "{",
      "{}}",
      "{} {}",
      "{\"a\":}",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{a:1}",
      "{'a':1}",
      "{\"a\":01}",
      "{\"a\":1.}",
      "{\"a\":-}",
      "{\"a\":1e}",
      "{\"a\":+1}",
      "{\"a\":tru}",
      "{\"a\":nul}",
      "{\"a\":[1,]}",
      "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u12g4\"}",
      "{\"a\":\"unterminated}",
      "{\"a\":\"tab\there\"}",
      "{\"a\":NaN}",
  };
  for (const char* c : cases) EXPECT_FALSE(scan_object(c)) << c;
}

TEST(JsonScan, BoundsNestingDepth) {
  std::string deep = "{\"a\":";
  // 100,000 unclosed brackets must fail rather than be followed that deep.
  for (int i = 0; i < 100000; ++i) deep += "[";
  EXPECT_FALSE(scan_object(deep)) << "unterminated deep nesting";
  std::string ok = "{\"a\":[[[[1]]]]}";
  // The second argument limits nesting: 8 accepts four arrays inside the object, while 4 refuses
  // them.
  EXPECT_TRUE(scan_object(ok, 8));
  EXPECT_FALSE(scan_object(ok, 4));
}

TEST(JsonScan, FindTakesTheLastDuplicateLikeJsonParse) {
  const auto members = scan_object(R"({"type":"join","type":"packet"})");
  ASSERT_TRUE(members);
  // raw keeps the quotes; decoding is a separate step.
  EXPECT_EQ(find(*members, "type")->raw, "\"packet\"");
  EXPECT_EQ(find(*members, "none"), nullptr);
}

TEST(JsonScan, DecodeStringHandlesEscapesAndRejectsBrokenText) {
  struct Case {
    std::string raw;
    std::optional<std::string> want;
  };
  // Lone or unpaired escaped surrogates fail, as do raw bytes that are not valid UTF-8, unknown
  // escapes, and text without both quotes.
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c\/d\n")", "a\"b\\c/d\n"},
      {R"("\u0041\u00e9")", "A\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d")", std::nullopt},
      {R"("\ude00")", std::nullopt},
      {R"("\ud83dx")", std::nullopt},
      {"\"\xC3\"", std::nullopt},
      {"\"\xC0\xAF\"", std::nullopt},
      {"\"\xED\xA0\x80\"", std::nullopt},
      {R"("\q")", std::nullopt},
      {"no quotes", std::nullopt},
      {"\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_string(c.raw), c.want) << c.raw;
}

TEST(JsonScan, QuotedStringsRoundTrip) {
  // Includes an embedded NUL, built with the length-taking constructor, and control bytes, which
  // append_quoted must escape for scan_object to accept the result.
  const std::string texts[] = {"", "abc", "q\"uote", "back\\slash", std::string("nul\0x", 5),
                               "ctl\x01\x1f\x7f", "\xE2\x80\xA6"};
  for (const auto& t : texts) {
    std::string quoted;
    append_quoted(quoted, t);
    EXPECT_EQ(decode_string(quoted), t) << quoted;
    EXPECT_TRUE(scan_object("{\"k\":" + quoted + "}")) << quoted;
  }
}

}  // namespace
}  // namespace quellmar::relay::json

namespace quellmar::relay::json {
namespace {

// Plain string bytes are skipped a word at a time: a quote, backslash or
// control character must be seen at every position within a word.
TEST(JsonScan, SeesSpecialBytesAtEveryOffsetOfALongString) {
  // The padding always totals 24 bytes, so each special byte lands at every offset 0 to 23 and
  // thus at every position within a word.
  for (std::size_t at = 0; at < 24; ++at) {
    const std::string before(at, 'a');
    const std::string after(24 - at, 'z');
    std::vector<std::string> texts;  // the scanned text outlives the views into it
    auto value_of = [&](std::string_view middle) {
      // Five strings are pushed per pass, fewer than 8, so no reallocation moves the strings that
      // escaped and wide still view.
      texts.reserve(8);
      texts.push_back("{\"k\":\"" + before + std::string(middle) + after + "\"}");
      return scan_object(texts.back());
    };
    EXPECT_FALSE(value_of("\x01")) << "control byte at " << at;
    EXPECT_FALSE(value_of("\x1f")) << "control byte at " << at;
    EXPECT_FALSE(value_of("\"")) << "bare quote at " << at;
    const auto escaped = value_of("\\\"\\\\");
    ASSERT_TRUE(escaped) << "escapes at " << at;
    EXPECT_EQ(decode_string(escaped->front().raw), before + "\"\\" + after);
    const auto wide = value_of("\xc3\xa9 \x7f");
    ASSERT_TRUE(wide) << "non-ASCII at " << at;
    EXPECT_EQ(decode_string(wide->front().raw), before + "\xc3\xa9 \x7f" + after);
    std::string quoted;
    append_quoted(quoted, before + "\"\x01\x7f" + after);
    EXPECT_EQ(quoted, "\"" + before + "\\\"\\u0001\\u007f" + after + "\"");
  }
}

}  // namespace
}  // namespace quellmar::relay::json
