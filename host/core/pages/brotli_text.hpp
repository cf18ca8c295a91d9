#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::pages {

std::vector<std::uint8_t> brotli_compress(std::string_view text);
// nullopt when the data is not a complete Brotli stream or exceeds `max_size`.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t max_size);

}  // namespace quellmar::pages
