#include <gtest/gtest.h>

#include "core/window_icon.hpp"

namespace quellmar::config {
namespace {

struct Probe {
  int x, y;
  std::uint8_t r, g, b, a;
};

TEST(WindowIcon, NavyDiscTealRingsTransparentOutside) {
  const auto px = window_icon_pixels();
  ASSERT_EQ(px.size(), 4096u);
  auto at = [&](int x, int y) { return &px[static_cast<std::size_t>((y * 32 + x) * 4)]; };
  const Probe probes[] = {
      {0, 0, 0, 0, 0, 0},                  // corner: outside the disc
      {31, 31, 0, 0, 0, 0},                //
      {16, 16, 0x14, 0xb8, 0xa6, 255},     // centre mark
      {16, 3, 0x14, 0xb8, 0xa6, 255},      // outer ring
      {16, 8, 0x14, 0xb8, 0xa6, 255},      // inner ring
      {16, 5, 0x0f, 0x17, 0x2a, 255},      // navy between the rings
      {16, 12, 0x0f, 0x17, 0x2a, 255},     // navy between inner ring and mark
  };
  for (const auto& p : probes) {
    const auto* c = at(p.x, p.y);
    EXPECT_EQ(c[3], p.a) << p.x << "," << p.y;
    if (p.a == 255) {
      EXPECT_EQ(c[0], p.r) << p.x << "," << p.y;
      EXPECT_EQ(c[1], p.g) << p.x << "," << p.y;
      EXPECT_EQ(c[2], p.b) << p.x << "," << p.y;
    }
  }
}

}  // namespace
}  // namespace quellmar::config
