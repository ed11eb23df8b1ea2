// Per-pixel operations on Pixel32 shared by the compositor and the rasterizers: blend, saturating
// sum, darken. Each works channel by channel on blue, green and red with saturation at 0 and 255.
#pragma once

#include <cstdint>

#include "core/types.h"

// Each channel is worked in its own 16-bit lane of a 32-bit word (blue and red together, green
// alone), so a pixel costs a few integer operations and no branch, and a loop of them vectorises.

// A moved toward B by w/256 per channel: A + ((B - A) x w >> 8), the shift arithmetic. The shift
// rounds toward minus infinity, so at w = 255 a rising channel stops one step short of B and a
// falling one reaches it. Keeps A's fourth byte.
constexpr Pixel32 blend_pixel(Pixel32 a, Pixel32 b, std::uint8_t w) {
  // A x 256 + (B - A) x w = A x (256 - w) + B x w is never negative, so a plain shift of the
  // weighted sum floors exactly as the arithmetic shift of the difference does.
  const Pixel32 keep = 256u - w;
  const Pixel32 red_blue = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * w) >> 8;
  const Pixel32 green = ((a & 0x0000FF00u) * keep + (b & 0x0000FF00u) * w) >> 8;
  return (a & 0xFF000000u) | (red_blue & 0x00FF00FFu) | (green & 0x0000FF00u);
}

// Per-channel sum, at most 255; the fourth byte becomes 0.
constexpr Pixel32 add_saturate(Pixel32 a, Pixel32 b) {
  // A lane's carry lands on the bit above its channel and is spread back over the channel.
  const Pixel32 red_blue = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
  const Pixel32 green = (a & 0x0000FF00u) + (b & 0x0000FF00u);
  const Pixel32 red_blue_full = ((red_blue >> 8) & 0x00010001u) * 0xFFu;
  const Pixel32 green_full = ((green >> 16) & 1u) * 0xFF00u;
  return ((red_blue | red_blue_full) & 0x00FF00FFu) | ((green | green_full) & 0x0000FF00u);
}

// The same intensity v added to all three channels, each at most 255; the fourth byte becomes 0.
constexpr Pixel32 add_saturate(Pixel32 a, std::uint8_t v) {
  return add_saturate(a, pixel_rgb(v, v, v));
}

// The same intensity v taken from all three channels, each at least 0; the fourth byte becomes 0.
constexpr Pixel32 darken(Pixel32 a, std::uint8_t v) {
  // A guard bit above each channel absorbs the borrow; it survives exactly where channel >= v.
  const Pixel32 red_blue = ((a & 0x00FF00FFu) | 0x01000100u) - v * 0x00010001u;
  const Pixel32 green = (((a >> 8) & 0xFFu) | 0x100u) - v;
  const Pixel32 red_blue_kept = ((red_blue >> 8) & 0x00010001u) * 0xFFu;
  const Pixel32 green_kept = ((green >> 8) & 1u) * 0xFFu;
  return (red_blue & red_blue_kept) | ((green & green_kept) << 8);
}
