#pragma once
// The built-in pages, packed at build time: Brotli text plus inline-script hashes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quellmar::pages {

struct PageEntry {
  std::string_view path;                          // "/index.html"
  std::span<const std::uint8_t> brotli;           // compressed UTF-8 text
  std::size_t text_size;                          // size of the decompressed text
  std::span<const std::string_view> script_hashes;  // "'sha256-…'" in document order
};

// The placeholder every style element of a stored page carries.
inline constexpr std::string_view kStyleNoncePlaceholder = "QUELLMAR_STYLE_NONCE";

// The compiled-in table (generated source).
std::span<const PageEntry> builtin_pages();

}  // namespace quellmar::pages
