/*
 * Checks hex conversion between bytes and text: encoding writes two lower-case digits per byte,
 * and decoding accepts either case into a SecureBuffer. hex_decode returns nothing on success and
 * an error text on failure, leaving the output empty. Odd length is judged before any character is
 * read, and a bad character is reported with its character position rather than its byte offset. A
 * long-input test checks every length up to 80 bytes, and a fault at every position, through the
 * block-wise path.
 */
#include "core/commands/hex.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quellmar::commands {
namespace {

TEST(Hex, EncodesEveryByteLowerCaseAndDecodesItBack) {
  std::vector<std::uint8_t> all(256);
  // Bytes 0 to 255 in order, so byte b sits at hex offset 2 * b; 0xab is at 342.
  std::iota(all.begin(), all.end(), 0);
  const std::string text = hex_encode(all);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 6), "000102");
  EXPECT_EQ(text.substr(2 * 0xab, 2), "ab");
  EXPECT_EQ(text.substr(510), "ff");
  EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos);

  crypto::SecureBuffer back;
  // A falsy result from hex_decode means success, hence ASSERT_FALSE.
  ASSERT_FALSE(hex_decode(text, back));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), all.begin(), all.end()));
}

TEST(Hex, DecodesBothCases) {
  struct Case {
    std::string_view text;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"", {}},
      {"00ff", {0x00, 0xff}},
      {"ABcd", {0xab, 0xcd}},
      {"aF9e", {0xaf, 0x9e}},
  };
  for (const auto& c : cases) {
    crypto::SecureBuffer out;
    EXPECT_FALSE(hex_decode(c.text, out)) << c.text;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), c.bytes.begin(), c.bytes.end())) << c.text;
  }
}

TEST(Hex, RejectsWithTheExactText) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      // Odd length wins before any character is looked at.
      {"abc", "Odd number of digits"},
      {"zzz", "Odd number of digits"},
      {"0", "Odd number of digits"},
      {"z1", "Invalid character 'z' at position 0"},
      {"1z", "Invalid character 'z' at position 1"},
      {"abcg", "Invalid character 'g' at position 3"},
      {"abgz", "Invalid character 'g' at position 2"},
      {"0x12", "Invalid character 'x' at position 1"},
      {"12 4", "Invalid character ' ' at position 2"},
      {"'0", "Invalid character ''' at position 0"},
      {"-1", "Invalid character '-' at position 0"},
      {std::string_view("0\0", 2), std::string_view("Invalid character '\0' at position 1", 35)},
      // Lengths and positions count characters, not UTF-8 bytes.
      {"é", "Odd number of digits"},
      {"é0", "Invalid character 'é' at position 0"},
      {"00é1", "Invalid character 'é' at position 2"},
      {"0é", "Invalid character 'é' at position 1"},
      {"0g€€", "Invalid character 'g' at position 1"},
      {"ab🎉1", "Invalid character '🎉' at position 2"},
      {"ab🎉", "Odd number of digits"},
  };
  for (const auto& c : cases) {
    crypto::SecureBuffer out;
    const auto error = hex_decode(c.text, out);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(*error, c.error) << c.text;
    // A failed decode must leave no partial bytes behind, even when the fault comes late.
    EXPECT_TRUE(out.empty()) << c.text;
  }
}

// Long texts take a block-wise path: every length and every fault position must
// behave exactly like the short cases.
TEST(Hex, LongTextsRoundTripAndLocateFaultsAnywhere) {
  std::vector<std::uint8_t> bytes;
  // Lengths 0 to 79 bytes; each appended byte is n * 37 + 11 cut to 8 bits, giving varied digits
  // rather than a repeated pattern.
  for (std::size_t n = 0; n < 80; ++n) {
    const std::string text = hex_encode(bytes);
    std::string upper = text;
    // An upper-case copy checks that the block path accepts both cases.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& input : {text, upper}) {
      crypto::SecureBuffer back;
      ASSERT_FALSE(hex_decode(input, back)) << n;
      ASSERT_TRUE(std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) << n;
    }
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
  const std::string text = hex_encode(bytes);
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Each bad character lies just outside a valid ASCII range: '/' before '0', ':' after '9', '@'
    // before 'A', 'G' after 'F', '`' before 'a', 'g' after 'f', plus DEL.
    for (const char bad : {'g', 'G', '/', ':', '@', '`', '\x7f'}) {
      std::string broken = text;
      broken[at] = bad;
      crypto::SecureBuffer out;
      const auto error = hex_decode(broken, out);
      ASSERT_TRUE(error) << at;
      EXPECT_EQ(*error, "Invalid character '" + std::string(1, bad) + "' at position " + std::to_string(at));
    }
    std::string accented = text;
    // Replacing one digit with the two-byte é keeps the character count even, so the error must be
    // the bad character at position at, not odd length.
    accented.replace(at, 1, "\xc3\xa9");
    crypto::SecureBuffer out;
    EXPECT_EQ(hex_decode(accented, out).value_or(""), "Invalid character '\xc3\xa9' at position " + std::to_string(at));
  }
}

}  // namespace
}  // namespace quellmar::commands
