// The per-pixel operations: blend, saturating sum and darken, against their channel rules.
#include "core/pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

struct BlendCase {
  Pixel32 a;
  Pixel32 b;
  std::uint8_t w;
  Pixel32 expected;
};

TEST(Pixel, BlendRoundsTowardMinusInfinityAndKeepsTheFirstFourthByte) {
  const BlendCase cases[] = {
      {pixel_rgb(12, 34, 56, 0xAB), pixel_rgb(200, 100, 0, 0xCD), 0, pixel_rgb(12, 34, 56, 0xAB)},
      {pixel_rgb(0, 0, 0), pixel_rgb(255, 255, 255), 255, pixel_rgb(254, 254, 254)},
      {pixel_rgb(255, 255, 255), pixel_rgb(0, 0, 0), 255, pixel_rgb(0, 0, 0)},
      // A shift that truncated toward zero would stop at 151 on the way down.
      {pixel_rgb(101, 200, 0), pixel_rgb(200, 101, 0), 128, pixel_rgb(150, 150, 0)},
      {pixel_rgb(100, 201, 7), pixel_rgb(201, 100, 7), 128, pixel_rgb(150, 150, 7)},
      // Channels move independently; fourth byte of A survives a full-weight blend.
      {pixel_rgb(10, 250, 128, 0x11), pixel_rgb(250, 10, 128, 0x99), 64,
       pixel_rgb(70, 190, 128, 0x11)},
  };
  for (const BlendCase& c : cases) {
    EXPECT_EQ(blend_pixel(c.a, c.b, c.w), c.expected)
        << std::hex << "a=" << c.a << " b=" << c.b << " w=" << std::dec << int{c.w};
  }
}

TEST(Pixel, SaturatingSumAndDifferencePerChannelWithZeroFourthByte) {
  EXPECT_EQ(add_saturate(pixel_rgb(200, 10, 255, 0x77), pixel_rgb(100, 20, 1, 0x77)),
            pixel_rgb(255, 30, 255, 0));
  EXPECT_EQ(add_saturate(pixel_rgb(200, 10, 0, 0x77), std::uint8_t{100}),
            pixel_rgb(255, 110, 100, 0));
  EXPECT_EQ(darken(pixel_rgb(50, 200, 80, 0x77), 80), pixel_rgb(0, 120, 0, 0));
  EXPECT_EQ(darken(pixel_rgb(50, 200, 80, 0x77), 0), pixel_rgb(50, 200, 80, 0));
}

// The packed operations against the per-channel rules, over every pair of channel values, each
// channel of a pixel holding a different value so that a carry or borrow between lanes shows.
TEST(Pixel, PackedArithmeticMatchesTheChannelRulesEverywhere) {
  const auto spread = [](int x, int k) {
    return pixel_rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x * k + 91),
                     static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>(x ^ 0x5A));
  };
  const auto per_channel = [](Pixel32 a, Pixel32 b, auto rule) {
    Pixel32 result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      result |= static_cast<Pixel32>(rule(static_cast<int>((a >> shift) & 255),
                                          static_cast<int>((b >> shift) & 255)))
                << shift;
    }
    return result;
  };
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const Pixel32 a = spread(x, 3);
      const Pixel32 b = spread(y, 5);
      for (int w : {0, 1, 127, 128, 200, 255}) {
        const Pixel32 expected = (a & 0xFF000000u) | per_channel(a, b, [w](int p, int q) {
                                   return p + (((q - p) * w) >> 8);
                                 });
        ASSERT_EQ(blend_pixel(a, b, static_cast<std::uint8_t>(w)), expected)
            << x << " " << y << " " << w;
      }
      ASSERT_EQ(add_saturate(a, b),
                per_channel(a, b, [](int p, int q) { return std::min(p + q, 255); }));
      const auto v = static_cast<std::uint8_t>(y);
      ASSERT_EQ(add_saturate(a, v),
                per_channel(a, b, [y](int p, int) { return std::min(p + y, 255); }));
      ASSERT_EQ(darken(a, v), per_channel(a, b, [y](int p, int) { return std::max(p - y, 0); }));
    }
  }
}

}  // namespace
