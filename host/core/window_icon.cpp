/*
 * Rasterises the icon by testing sample points against concentric radii: each pixel takes 16
 * samples, distance from the centre picks teal or navy, and samples outside the disc are dropped.
 */
#include "core/window_icon.hpp"

#include <cmath>

namespace quellmar::config {
namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb kNavy{0x0f, 0x17, 0x2a};
constexpr Rgb kTeal{0x14, 0xb8, 0xa6};

constexpr double kDiscRadius = 15.5;
constexpr double kOuterRing[2] = {12.0, 14.0};
constexpr double kInnerRing[2] = {7.0, 8.6};
constexpr double kMarkRadius = 2.6;

bool is_teal(double r) {
  return (r >= kOuterRing[0] && r <= kOuterRing[1]) || (r >= kInnerRing[0] && r <= kInnerRing[1]) ||
         r <= kMarkRadius;
}

}  // namespace

IconPixels window_icon_pixels() {
  IconPixels pixels{};
  constexpr int kSamples = 4;  // 4 × 4 supersampling per pixel
  const double centre = kIconSize / 2.0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      double cover = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at quarter-pixel centres; for x = 0 and sx = 0 that is 0.125 - 16 =
          // -15.875 from the centre.
          const double px = x + (sx + 0.5) / kSamples - centre;
          const double py = y + (sy + 0.5) / kSamples - centre;
          const double dist = std::hypot(px, py);
          if (dist > kDiscRadius) continue;
          const Rgb& c = is_teal(dist) ? kTeal : kNavy;
          cover += 1;
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      auto* p = &pixels[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      // Colour is the mean over covered samples and alpha is the covered fraction, so 8 of 16
      // gives lround(127.5) = 128. Uncovered pixels keep the zero fill and stay fully transparent.
      if (cover > 0) {
        p[0] = static_cast<std::uint8_t>(std::lround(r / cover));
        p[1] = static_cast<std::uint8_t>(std::lround(g / cover));
        p[2] = static_cast<std::uint8_t>(std::lround(b / cover));
        p[3] = static_cast<std::uint8_t>(std::lround(255.0 * cover / (kSamples * kSamples)));
      }
    }
  }
  return pixels;
}

}  // namespace quellmar::config
