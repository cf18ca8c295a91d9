#pragma once
// The window's built-in 32 × 32 RGBA icon, drawn from geometry rather than shipped as a file.

#include <array>
#include <cstdint>

namespace quellmar::config {

inline constexpr int kIconSize = 32;
using IconPixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // 4,096 bytes, RGBA

// A navy (#0f172a) disc with an outer and an inner teal (#14b8a6) ring and a teal
// centre mark; transparent outside the disc. Edges are anti-aliased.
IconPixels window_icon_pixels();

}  // namespace quellmar::config
