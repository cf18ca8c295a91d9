/*
 * Checks the UTF-8 validator: find_utf8_fault gives a falsy result for well-formed text, and
 * otherwise a fault that describe_utf8_fault turns into a message. The cases pin down the index of
 * the first bad byte and how many bytes are reported as the bad sequence. When the input ends in
 * the middle of a character, the message instead says the sequence is incomplete.
 */
#include "core/commands/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmar::commands {
namespace {

TEST(Utf8, AcceptsWellFormedText) {
  // The cases include the empty string and an embedded NUL. That string is built with an explicit
  // length of 10 so the bytes after the NUL are kept; a plain literal would stop at the NUL.
  const std::string texts[] = {
      "", "plain ascii that is longer than one word", "héllo", "€uro", "🎉 party", "\x7f", "\xef\xbf\xbf",
      "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf", std::string("nul\0inside", 10),
  };
  // The text itself is streamed as the failure message, so a rejected case names itself.
  for (const auto& text : texts) EXPECT_FALSE(find_utf8_fault(as_bytes(text))) << text;
}

TEST(Utf8, ReportsTheFirstFaultWithItsLength) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string_view message;
  };
  // A bad continuation byte is reported with the count of bytes read before it. For {0xe2, 0x82,
  // 0x41} that is the lead and one continuation, giving 2 bytes from index 0. A sequence cut off
  // by the end of input is reported as incomplete from its lead byte.
  const Case cases[] = {
      {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
      {{'a', 'b', 0xff}, "invalid utf-8 sequence of 1 bytes from index 2"},
      {{0xc0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},   // overlong lead
      {{0xc2, 0x41}, "invalid utf-8 sequence of 1 bytes from index 0"},
      {{0xe0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {{0xed, 0xa0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {{0xe2, 0x82, 0x41}, "invalid utf-8 sequence of 2 bytes from index 0"},
      {{0xf0, 0x9f, 0x8e, 0x41}, "invalid utf-8 sequence of 3 bytes from index 0"},
      {{0xf4, 0x90, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {{0xf5, 0x80, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
      {{'o', 'k', 0xc3, 0xa9, 0xc3}, "incomplete utf-8 byte sequence from index 4"},
      {{0xe2, 0x82}, "incomplete utf-8 byte sequence from index 0"},
      {{0xf0, 0x9f, 0x8e}, "incomplete utf-8 byte sequence from index 0"},
      // A fault past a run of ASCII words is located exactly.
      {{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xa9}, "invalid utf-8 sequence of 1 bytes from index 10"},
  };
  for (const auto& c : cases) {
    const auto fault = find_utf8_fault(c.bytes);
    // ASSERT rather than EXPECT, so *fault is never dereferenced when no fault was found.
    ASSERT_TRUE(fault) << c.message;
    EXPECT_EQ(describe_utf8_fault(*fault), c.message);
  }
}

}  // namespace
}  // namespace quellmar::commands
