#pragma once
// Fast scans over long texts: 16 bytes per step with SSE2 where the target has it
// (every x86-64), 8 bytes per step otherwise. Message texts of a megabyte pass
// through these on every call.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellmar::commands {

// Length of the leading stretch of `text` made of printable ASCII other than the
// quote and backslash: what a JSON string can hold, and write, as is.
inline std::size_t plain_json_run(const char* text, std::size_t size) noexcept {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  for (; at + 16 <= size; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // Signed compare: bytes >= 0x80 count as negative, so they are caught with the controls.
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(chunk, space),
                                         _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    const int mask = _mm_movemask_epi8(special);
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
  }
  return at;
}

// Length of the leading stretch of ASCII bytes.
inline std::size_t ascii_run(const std::uint8_t* bytes, std::size_t size) noexcept {
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 16 <= size; at += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (at < size && bytes[at] < 0x80) ++at;
  return at;
}

}  // namespace quellmar::commands
