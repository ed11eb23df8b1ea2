// Painting surfaces of the artwork generator: float colour canvases, coverage masks, and their
// conversion to the engine's pixels and to 8-bit intensity planes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

struct Rgb {
  float r, g, b;  // 0 to 1 is the displayable range; painting may go beyond, conversion clamps
};

constexpr Rgb rgb_hex(std::uint32_t rrggbb) {
  return {static_cast<float>((rrggbb >> 16) & 255u) / 255.0f,
          static_cast<float>((rrggbb >> 8) & 255u) / 255.0f,
          static_cast<float>(rrggbb & 255u) / 255.0f};
}
constexpr Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
constexpr Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
constexpr Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
constexpr Rgb rgb_mix(Rgb a, Rgb b, float t) { return a + (b + a * -1.0f) * t; }

constexpr float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
constexpr float smoothstep(float edge0, float edge1, float v) {
  const float t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

// A colour picture being painted, row-major.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

Canvas canvas_create(int width, int height, Rgb fill);
inline Rgb& canvas_at(Canvas& canvas, int x, int y) {
  return canvas.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                       static_cast<std::size_t>(x)];
}

// One colour rounded to 8 bits per channel, clamped; the fourth byte is 0.
Pixel32 rgb_pixel(Rgb colour);

// Rounds every channel to 8 bits with a faint ordered dither, so that the long gradients of the
// backgrounds do not band; the fourth byte is 0.
std::vector<Pixel32> canvas_pixels(const Canvas& canvas);

// Coverage or intensity in 0 to 1 (sums may exceed 1 until clamped), row-major.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> values;
};

Mask mask_create(int width, int height);
inline float& mask_at(Mask& mask, int x, int y) {
  return mask.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                     static_cast<std::size_t>(x)];
}
inline float mask_get(const Mask& mask, int x, int y) {
  return mask.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.width) +
                     static_cast<std::size_t>(x)];
}

// How a filter treats the columns beyond the left and right edges: clamped to the edge, or taken
// from the other side (for strips that repeat horizontally, so the filter keeps them seamless).
enum class EdgeMode { clamp, wrap };

// Three box passes each way: a soft gaussian-like blur that fades out about `radius` pixels away.
Mask mask_blur(const Mask& mask, int radius, EdgeMode columns);

// The largest value within a disc of `radius` pixels: thickens shapes into outlines.
Mask mask_dilate(const Mask& mask, int radius, EdgeMode columns);

// The mask moved by (dx, dy) whole pixels; what moves in from outside is 0.
Mask mask_shift(const Mask& mask, int dx, int dy, EdgeMode columns);

// 8-bit values of a mask, rounded and clamped.
std::vector<std::uint8_t> mask_bytes(const Mask& mask);

// `src` laid onto `dst` with its top left corner at (x, y), keeping the larger value of the two;
// what falls outside is left out, or comes in at the other side with EdgeMode::wrap.
void mask_paste(Mask& dst, const Mask& src, int x, int y, EdgeMode columns = EdgeMode::clamp);

// The pixels as palette indices and the palette of their colours in order of first appearance, for
// 8-bit paletted pictures. Throws std::invalid_argument when they hold more than 256 colours.
struct IndexedPicture {
  std::vector<std::uint8_t> indices;
  Palette palette{};
};
IndexedPicture picture_palettize(const std::vector<Pixel32>& pixels);
