/*
 * Float canvases and masks are allocated, filtered and turned into 8-bit output here. Masks pass
 * by value from step to step: blur, dilate and shift each read one mask and return a new one,
 * while pasting merges into a mask the caller holds. Values stay unclamped floats until the
 * conversion to bytes, so sums above 1 survive the filters. Rows beyond the top and bottom never
 * wrap; the edge mode governs columns alone.
 */
#include "tools/assets/art_canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace {

// The remainder of a negative number is negative in C++, hence the second one: for width 640, x =
// -1 gives -1, then 639. The width must be above 0.
int wrap_or_clamp(int x, int width, EdgeMode mode) {
  if (mode == EdgeMode::wrap) return ((x % width) + width) % width;
  return std::clamp(x, 0, width - 1);
}

// Adding a half before the cast truncates rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
std::uint8_t to_byte(float v) {
  const float scaled = clamp01(v) * 255.0f + 0.5f;
  return static_cast<std::uint8_t>(std::min(scaled, 255.0f));
}

// One running-sum box pass of width 2 * radius + 1 along rows (horizontal) or columns.
void box_pass(const Mask& from, Mask& to, int radius, bool horizontal, EdgeMode columns) {
  const int length = horizontal ? from.width : from.height;
  const int lines = horizontal ? from.height : from.width;
  const EdgeMode mode = horizontal ? columns : EdgeMode::clamp;
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    auto sample = [&](int i) {
      const int k = wrap_or_clamp(i, length, mode);
      return horizontal ? mask_get(from, k, line) : mask_get(from, line, k);
    };
    // Double precision keeps the running sum from drifting over long rows.
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += sample(i);
    for (int i = 0; i < length; ++i) {
      float& out = horizontal ? mask_at(to, i, line) : mask_at(to, line, i);
      out = static_cast<float>(sum) * scale;
      // Slides the window one step: with radius 1 at i = 0, sample 2 enters and sample -1 leaves.
      // The cost per pixel does not depend on the radius.
      sum += sample(i + radius + 1) - sample(i - radius);
    }
  }
}

}  // namespace

// No dither here, so equal colours give equal pixels, which keeps flat artwork within a small
// palette.
Pixel32 rgb_pixel(Rgb colour) {
  return pixel_rgb(to_byte(colour.r), to_byte(colour.g), to_byte(colour.b));
}

Canvas canvas_create(int width, int height, Rgb fill) {
  return {width, height,
          std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)};
}

std::vector<Pixel32> canvas_pixels(const Canvas& canvas) {
  // A 4 x 4 Bayer matrix: a quarter of a step either way, too faint to see, enough to break bands.
  static constexpr int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  std::vector<Pixel32> out(canvas.pixels.size());
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                            static_cast<std::size_t>(x);
      // The offsets run from -7.5/16 to 7.5/16 of an 8-bit step and average 0, so brightness is
      // kept: a level of 100.25 rounds up to 101 in 4 of 16 cells.
      const float dither = (static_cast<float>(kBayer[(y & 3) * 4 + (x & 3)]) - 7.5f) / (16.0f * 255.0f);
      const Rgb c = canvas.pixels[i];
      out[i] = pixel_rgb(to_byte(c.r + dither), to_byte(c.g + dither), to_byte(c.b + dither));
    }
  }
  return out;
}

Mask mask_create(int width, int height) {
  return {width, height,
          std::vector<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f)};
}

Mask mask_blur(const Mask& mask, int radius, EdgeMode columns) {
  if (radius <= 0) return mask;
  // Three boxes of half the radius each come close to a gaussian of deviation radius / 2.
  const int box = std::max(1, radius / 2);
  Mask a = mask;
  Mask b = mask_create(mask.width, mask.height);
  for (int pass = 0; pass < 3; ++pass) {
    // Each round goes from a to b and back, so the result ends in a.
    box_pass(a, b, box, true, columns);
    box_pass(b, a, box, false, columns);
  }
  return a;
}

Mask mask_dilate(const Mask& mask, int radius, EdgeMode columns) {
  Mask out = mask_create(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      float best = 0.0f;
      for (int dy = -radius; dy <= radius; ++dy) {
        const int sy = y + dy;
        if (sy < 0 || sy >= mask.height) continue;
        for (int dx = -radius; dx <= radius; ++dx) {
          // The extra `radius` rounds the disc out: radius 1 takes in the diagonals (2 <= 2),
          // radius 2 takes (2, 1) but not (2, 2).
          if (dx * dx + dy * dy > radius * radius + radius) continue;
          const int sx = x + dx;
          if (columns == EdgeMode::clamp && (sx < 0 || sx >= mask.width)) continue;
          best = std::max(best, mask_get(mask, wrap_or_clamp(sx, mask.width, columns), sy));
        }
      }
      mask_at(out, x, y) = best;
    }
  }
  return out;
}

Mask mask_shift(const Mask& mask, int dx, int dy, EdgeMode columns) {
  Mask out = mask_create(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    const int sy = y - dy;
    if (sy < 0 || sy >= mask.height) continue;
    for (int x = 0; x < mask.width; ++x) {
      const int sx = x - dx;
      if (columns == EdgeMode::clamp && (sx < 0 || sx >= mask.width)) continue;
      // Pulls from the source, so each target is written at most once. With dx = 2, columns 0 and
      // 1 stay 0 when clamped, or take the last two columns when wrapped.
      mask_at(out, x, y) = mask_get(mask, wrap_or_clamp(sx, mask.width, columns), sy);
    }
  }
  return out;
}

std::vector<std::uint8_t> mask_bytes(const Mask& mask) {
  std::vector<std::uint8_t> out(mask.values.size());
  std::transform(mask.values.begin(), mask.values.end(), out.begin(), to_byte);
  return out;
}

void mask_paste(Mask& dst, const Mask& src, int x, int y, EdgeMode columns) {
  for (int sy = 0; sy < src.height; ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= dst.height) continue;
    for (int sx = 0; sx < src.width; ++sx) {
      int dx = x + sx;
      if (columns == EdgeMode::wrap) {
        dx = wrap_or_clamp(dx, dst.width, EdgeMode::wrap);
      } else if (dx < 0 || dx >= dst.width) {
        continue;
      }
      float& cell = mask_at(dst, dx, dy);
      // Taking the maximum makes overlapping pastes independent of their order and never brighter
      // than their brightest part.
      cell = std::max(cell, mask_get(src, sx, sy));
    }
  }
}

IndexedPicture picture_palettize(const std::vector<Pixel32>& pixels) {
  IndexedPicture out;
  out.indices.resize(pixels.size());
  std::unordered_map<Pixel32, std::uint8_t> index_of;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Drops the fourth byte, so pixels differing only there share one entry.
    const Pixel32 colour = pixels[i] & 0x00FFFFFFu;
    auto found = index_of.find(colour);
    if (found == index_of.end()) {
      const std::size_t k = index_of.size();
      // Checked before the palette is written: 256 colours fit, with k up to 255, and the 257th
      // throws.
      if (k == 256) throw std::invalid_argument("more than 256 colours to palettize");
      out.palette[3 * k] = pixel_red(colour);
      out.palette[3 * k + 1] = pixel_green(colour);
      out.palette[3 * k + 2] = pixel_blue(colour);
      found = index_of.emplace(colour, static_cast<std::uint8_t>(k)).first;
    }
    out.indices[i] = found->second;
  }
  return out;
}
