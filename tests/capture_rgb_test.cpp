// The capture's conversion of the shown picture to packed RGB, whose fast path writes sixteen
// bytes at a time: every length, including the short tails, comes out byte for byte, and nothing
// past the converted pixels is touched.
#include "tools/capture/frame_rgb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(CaptureRgb, EveryLengthConvertsEachPixelAndWritesNothingPastIt) {
  std::mt19937 random(31);
  constexpr std::uint8_t kUntouched = 0xA5;
  constexpr std::size_t kSpare = 20;
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(std::size_t{640} * 480);
  for (const std::size_t n : lengths) {
    std::vector<Pixel32> pixels(n);
    for (Pixel32& p : pixels) p = static_cast<Pixel32>(random());  // fourth byte set too
    std::vector<std::uint8_t> rgb(3 * n + kSpare, kUntouched);
    // A picture longer than the bytes given: only what fits is converted.
    pixels.push_back(0xFFFFFFFFu);
    frame_to_rgb(pixels, std::span<std::uint8_t>(rgb).first(3 * n + 2));
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(rgb[3 * i], pixel_red(pixels[i])) << n << " pixels, pixel " << i;
      ASSERT_EQ(rgb[3 * i + 1], pixel_green(pixels[i])) << n << " pixels, pixel " << i;
      ASSERT_EQ(rgb[3 * i + 2], pixel_blue(pixels[i])) << n << " pixels, pixel " << i;
    }
    for (std::size_t i = 3 * n; i < rgb.size(); ++i)
      ASSERT_EQ(rgb[i], kUntouched) << n << " pixels: byte " << i << " written";
  }
}

}  // namespace
