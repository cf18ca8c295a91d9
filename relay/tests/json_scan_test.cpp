#include "json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmar::relay::json {
namespace {

TEST(JsonScan, AcceptsObjectsAndKeepsRawValueText) {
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
  for (int i = 0; i < 100000; ++i) deep += "[";
  EXPECT_FALSE(scan_object(deep)) << "unterminated deep nesting";
  std::string ok = "{\"a\":[[[[1]]]]}";
  EXPECT_TRUE(scan_object(ok, 8));
  EXPECT_FALSE(scan_object(ok, 4));
}

TEST(JsonScan, FindTakesTheLastDuplicateLikeJsonParse) {
  const auto members = scan_object(R"({"type":"join","type":"packet"})");
  ASSERT_TRUE(members);
  EXPECT_EQ(find(*members, "type")->raw, "\"packet\"");
  EXPECT_EQ(find(*members, "none"), nullptr);
}

TEST(JsonScan, DecodeStringHandlesEscapesAndRejectsBrokenText) {
  struct Case {
    std::string raw;
    std::optional<std::string> want;
  };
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
