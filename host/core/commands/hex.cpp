#include "core/commands/hex.hpp"

#include "core/commands/utf8.hpp"

#include <array>
#include <cstring>

namespace quellmar::commands {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> make_digit_values() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kNotHex;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return table;
}

constexpr std::array<char, 512> make_digit_pairs() {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (int byte = 0; byte < 256; ++byte) {
    pairs[2 * byte] = kDigits[byte >> 4];
    pairs[2 * byte + 1] = kDigits[byte & 0x0F];
  }
  return pairs;
}

constexpr auto kDigitValues = make_digit_values();
constexpr auto kDigitPairs = make_digit_pairs();

bool all_ascii(std::string_view text) noexcept {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string invalid_character(std::string_view character, std::size_t position) {
  return "Invalid character '" + std::string(character) + "' at position " + std::to_string(position);
}

// The error for a text that holds non-ASCII characters, counted in code points.
// Strings reaching us come from a JSON reader and are valid UTF-8.
std::string non_ascii_error(std::string_view text) {
  const auto bytes = as_bytes(text);
  struct Found {
    std::size_t byte = 0, length = 0, position = 0;
  };
  std::optional<Found> first_bad;
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); ++count) {
    const std::size_t length = utf8_sequence(bytes, at).value_or(1);
    if (!first_bad && (length > 1 || kDigitValues[bytes[at]] == kNotHex)) first_bad = Found{at, length, count};
    at += length;
  }
  if (count % 2 != 0) return "Odd number of digits";
  return invalid_character(text.substr(first_bad->byte, first_bad->length), first_bad->position);
}

}  // namespace

void hex_encode_into(std::span<const std::uint8_t> bytes, char* out) noexcept {
  for (const std::uint8_t byte : bytes) {
    std::memcpy(out, &kDigitPairs[2 * byte], 2);
    out += 2;
  }
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string text(2 * bytes.size(), '\0');
  hex_encode_into(bytes, text.data());
  return text;
}

std::optional<std::string> hex_decode(std::string_view text, crypto::SecureBuffer& out) {
  out = crypto::SecureBuffer();
  if (text.size() % 2 != 0) {
    if (all_ascii(text)) return "Odd number of digits";
    return non_ascii_error(text);
  }
  crypto::SecureBuffer bytes(text.size() / 2);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t high = kDigitValues[in[2 * i]];
    const std::uint8_t low = kDigitValues[in[2 * i + 1]];
    if (((high | low) & 0xF0) != 0) {
      if (!all_ascii(text)) return non_ascii_error(text);
      const std::size_t at = 2 * i + (high == kNotHex ? 0 : 1);
      return invalid_character(text.substr(at, 1), at);
    }
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  out = std::move(bytes);
  return std::nullopt;
}

}  // namespace quellmar::commands
