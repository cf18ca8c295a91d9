/*
 * Converts between bytes and lower-case hex text. Each direction uses an SSE2 path for 16-byte
 * blocks when that is available, then a table-driven scalar loop for the rest. Decoding reports
 * the first bad character by code-point position: a text that holds any non-ASCII byte is
 * rescanned by non_ascii_error, which counts UTF-8 sequences rather than bytes. hex_decode empties
 * `out` first and moves the decoded bytes in only after every pair has been checked.
 */
#include "core/commands/hex.hpp"

#include "core/commands/utf8.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellmar::commands {
namespace {

// Valid digit values are 0 to 15, so this marker is the only table value with high-nibble bits
// set, and those bits are what the decoder tests.
constexpr std::uint8_t kNotHex = 0xFF;

// A table indexed by the unsigned byte value, giving the digit's value or kNotHex. For example,
// 'B' (0x42) maps to 11 and 'g' maps to kNotHex.
constexpr std::array<std::uint8_t, 256> make_digit_values() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kNotHex;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return table;
}

// Two characters per byte, starting at index 2 * byte. For 0xA7 (167), indices 334 and 335 hold
// 'a' and '7'.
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

// Decides whether byte offsets can be reported directly as character positions.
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
  // Steps one code point at a time and falls back to one byte when no sequence length is returned.
  // A multibyte character, or an ASCII byte that is not a digit, becomes first_bad.
  for (std::size_t at = 0; at < bytes.size(); ++count) {
    const std::size_t length = utf8_sequence(bytes, at).value_or(1);
    if (!first_bad && (length > 1 || kDigitValues[bytes[at]] == kNotHex)) first_bad = Found{at, length, count};
    at += length;
  }
  // Parity is judged on characters, not bytes. "aé" is 3 bytes but 2 characters, so it reports 'é'
  // at position 1, while "aaé" is 4 bytes but 3 characters and so reports an odd count.
  if (count % 2 != 0) return "Odd number of digits";
  return invalid_character(text.substr(first_bad->byte, first_bad->length), first_bad->position);
}

#if defined(__SSE2__)
// Values of 16 hex digits, one per byte lane; false if any lane is not a digit.
bool digit_values(__m128i chars, __m128i& values) noexcept {
  // Subtracting '0' makes digits 0 to 9. OR-ing with 0x20 folds 'A'-'F' into 'a'-'f' before 'a' is
  // subtracted, so 'F' gives 5 and then 5 + 10 = 15.
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // Unsigned "<= limit" as min(x, limit) == x.
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  values = _mm_or_si128(_mm_and_si128(is_digit, digit),
                        _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // All 16 mask bits set means every lane was a digit or a letter.
  return _mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) == 0xFFFF;
}

// Joins digit pairs (high, low) held in the bytes of each 16-bit lane.
__m128i join_pairs(__m128i values) noexcept {
  // In memory, each 16-bit lane holds the first digit in its low byte and the second digit in its
  // high byte. For "a7" the lane is 0x070A, which gives 0xA0 | 0x07 = 0xA7.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(high, _mm_srli_epi16(values, 8));
}

// Decodes whole 32-digit blocks; returns the number of bytes written. Stops at the
// first block holding a non-digit, which the scalar loop then reports.
std::size_t decode_blocks(const char* text, std::size_t bytes, std::uint8_t* out) noexcept {
  std::size_t done = 0;
  // `bytes` counts output bytes, and each step consumes 32 text characters for 16 output bytes.
  for (; done + 16 <= bytes; done += 16) {
    __m128i first, second;
    if (!digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * done)), first) ||
        !digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * done + 16)), second)) {
      break;
    }
    // Each lane is at most 0xFF, so unsigned saturation never clamps. The pack puts the 8 bytes
    // from `first` before the 8 from `second`.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_packus_epi16(join_pairs(first), join_pairs(second)));
  }
  return done;
}
#endif

}  // namespace

// `out` must have room for 2 * bytes.size() characters, and nothing is added after them.
void hex_encode_into(std::span<const std::uint8_t> bytes, char* out) noexcept {
  std::size_t done = 0;
#if defined(__SSE2__)
  // 16 bytes per step: split into nibbles, map 0-9 to '0'-'9' and 10-15 to 'a'-'f',
  // then interleave high and low nibbles.
  const __m128i low_mask = _mm_set1_epi8(0x0F), nine = _mm_set1_epi8(9), zero = _mm_set1_epi8('0'),
                to_letter = _mm_set1_epi8('a' - '0' - 10);
  const auto digits = [&](__m128i nibbles) {
    // Nibbles are 0 to 15, so a signed compare is enough. Values above 9 get 39 added, so 12
    // becomes '0' + 12 + 39 = 'c'.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), to_letter);
    return _mm_add_epi8(_mm_add_epi8(nibbles, zero), letters);
  };
  for (; done + 16 <= bytes.size(); done += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + done));
    // The 16-bit shift pulls bits from the neighbouring byte into each byte's top half, and the
    // 0x0F mask discards them.
    const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(in, 4), low_mask));
    const __m128i low = digits(_mm_and_si128(in, low_mask));
    // Interleaving high and low digits of bytes 0 to 7 gives the first 16 characters, and the
    // unpackhi on the next line gives bytes 8 to 15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(high, low));
    out += 32;
  }
#endif
  // Handles the leftover bytes, or every byte when SSE2 is absent.
  for (const std::uint8_t byte : bytes.subspan(done)) {
    std::memcpy(out, &kDigitPairs[2 * byte], 2);
    out += 2;
  }
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  // The string is sized up front and then filled in place by hex_encode_into.
  std::string text(2 * bytes.size(), '\0');
  hex_encode_into(bytes, text.data());
  return text;
}

std::optional<std::string> hex_decode(std::string_view text, crypto::SecureBuffer& out) {
  // Emptied first so that every early return leaves `out` empty.
  out = crypto::SecureBuffer();
  if (text.size() % 2 != 0) {
    // An odd byte count can still be an even number of characters when multibyte UTF-8 is present,
    // so only pure ASCII takes this short answer.
    if (all_ascii(text)) return "Odd number of digits";
    return non_ascii_error(text);
  }
  crypto::SecureBuffer bytes(text.size() / 2);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
#if defined(__SSE2__)
  // The SIMD path decodes whole blocks up to the first block holding a non-digit. The scalar loop
  // resumes at `i` and pinpoints the bad character.
  i = decode_blocks(text.data(), bytes.size(), bytes.data());
#endif
  for (; i < bytes.size(); ++i) {
    const std::uint8_t high = kDigitValues[in[2 * i]];
    const std::uint8_t low = kDigitValues[in[2 * i + 1]];
    // A kNotHex value in either digit sets high-nibble bits here.
    if (((high | low) & 0xF0) != 0) {
      // Once any byte is non-ASCII, byte offsets differ from character positions, so the whole
      // text is recounted.
      if (!all_ascii(text)) return non_ascii_error(text);
      // The high digit is blamed first. For "0g", high is 0 and low is kNotHex, so the error is
      // "Invalid character 'g' at position 1".
      const std::size_t at = 2 * i + (high == kNotHex ? 0 : 1);
      return invalid_character(text.substr(at, 1), at);
    }
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  out = std::move(bytes);
  return std::nullopt;
}

}  // namespace quellmar::commands
