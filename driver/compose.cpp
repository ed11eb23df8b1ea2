// Compositing of the frame: the whole-frame passes and the 2D layers.
#include "driver/compose.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/vector_clones.h"

namespace {

// x mod m in 0 .. m - 1 for any sign of x.
std::int64_t wrap_index(std::int64_t x, std::int64_t m) {
  const std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

// Whole rows of `row_length` elements that a buffer of `size` elements holds, at most `wanted`.
int rows_held(std::size_t size, int row_length, int wanted) {
  const std::size_t held = size / static_cast<std::size_t>(row_length);
  return held < static_cast<std::size_t>(wanted) ? static_cast<int>(held) : wanted;
}

}  // namespace

void frame_copy(FrameBuffer& frame, std::span<const Pixel32> picture) {
  const std::size_t count = std::min(picture.size(), frame.size());
  std::copy_n(picture.begin(), count, frame.begin());
}

DIMSK_VECTOR_CLONES void frame_darken(FrameBuffer& frame, std::uint8_t v) {
  for (Pixel32& pixel : frame) pixel = darken(pixel, v);
}

std::span<const Pixel32> caption_page(std::span<const Pixel32> picture, const CaptionLayout& layout,
                                      int page) {
  if (page < 0) return {};
  const std::size_t page_pixels = static_cast<std::size_t>(layout.width) * layout.height;
  const std::size_t start = page_pixels * static_cast<std::size_t>(page);
  if (start >= picture.size()) return {};
  return picture.subspan(start, std::min(page_pixels, picture.size() - start));
}

DIMSK_VECTOR_CLONES void overlay_keyed(FrameBuffer& frame, std::span<const Pixel32> picture,
                   const CaptionLayout& layout, std::uint8_t weight) {
  const int rows = rows_held(picture.size(), layout.width, layout.height);
  for (int r = 0; r < rows; ++r) {
    const Pixel32* source = picture.data() + static_cast<std::size_t>(r) * layout.width;
    Pixel32* target = frame.data() + (layout.y + r) * kFrameWidth + layout.x;
    for (int c = 0; c < layout.width; ++c) {
      const Pixel32 p = source[c];
      if (!caption_key_holds(layout.key, p)) target[c] = blend_pixel(target[c], p, weight);
    }
  }
}

std::int64_t strip_offset(int speed, float t) {
  return static_cast<std::int64_t>(speed * static_cast<double>(t));
}

DIMSK_VECTOR_CLONES void strip_scroller(FrameBuffer& frame, std::span<const Pixel32> strip, const StripLayout& layout,
                    std::int64_t offset) {
  const int rows = rows_held(strip.size(), layout.row_length, layout.rows);
  // The frame row is one or more straight runs through the strip, restarting at column 0 at
  // each wrap; the columns are worked out once for all rows.
  const int start = static_cast<int>(wrap_index(offset, layout.wrap));
  for (int r = 0; r < rows; ++r) {
    const Pixel32* source = strip.data() + static_cast<std::size_t>(r) * layout.row_length;
    Pixel32* target = frame.data() + (layout.first_row + r) * kFrameWidth;
    int column = start;
    int x = 0;
    while (x < kFrameWidth) {
      const int run = std::min(kFrameWidth - x, layout.wrap - column);
      for (int i = 0; i < run; ++i) target[x + i] = add_saturate(target[x + i], source[column + i]);
      x += run;
      column = 0;
    }
  }
}

DIMSK_VECTOR_CLONES void vertical_strip(FrameBuffer& frame, std::span<const std::uint8_t> strip,
                                        const VerticalStripLayout& layout, std::int64_t offset) {
  const auto row_bytes = static_cast<std::size_t>(layout.columns);
  int row = static_cast<int>(wrap_index(offset, layout.rows));
  for (int y = 0; y < kFrameHeight; ++y) {
    const std::size_t start = static_cast<std::size_t>(row) * row_bytes;
    if (start + row_bytes <= strip.size()) {
      const std::uint8_t* source = strip.data() + start;
      Pixel32* target = frame.data() + y * kFrameWidth;
      for (int x = 0; x < layout.columns; ++x) target[x] = add_saturate(target[x], source[x]);
    }
    if (++row == layout.rows) row = 0;
  }
}

std::uint8_t cue_fade_weight(float age) {
  float f = 1.3f * age;
  f = std::clamp(f, 0.0f, 1.0f);
  const double weight = 128.0 - (1.0 - std::sin(3.1415 * static_cast<double>(f))) * 127.0;
  return static_cast<std::uint8_t>(static_cast<int>(weight));
}

void depth_reset(DepthBuffer& depth) { std::fill(depth.begin(), depth.end(), kDepthEmpty); }

DIMSK_VECTOR_CLONES void depth_fog(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
               std::int32_t near, std::uint8_t weight) {
  if (picture.size() < frame.size()) {
    depth_reset(depth);
    return;
  }
  for (int i = 0; i < kFramePixels; ++i) {
    const std::int32_t z = depth[i];
    // A select rather than a branch: the pass then runs as straight vector code.
    const Pixel32 fogged = blend_pixel(frame[i], picture[i], weight);
    frame[i] = z > near && z < kDepthEmpty ? fogged : frame[i];
    depth[i] = kDepthEmpty;
  }
}

namespace {

// Per-channel mean of four pixels, the sums in 16-bit lanes; keeps the fourth byte of `own`.
constexpr Pixel32 mean4_pixel(Pixel32 own, Pixel32 a, Pixel32 b, Pixel32 c, Pixel32 d) {
  constexpr Pixel32 kRedBlue = 0x00FF00FFu;
  constexpr Pixel32 kGreen = 0x0000FF00u;
  const Pixel32 red_blue = ((a & kRedBlue) + (b & kRedBlue) + (c & kRedBlue) + (d & kRedBlue)) >> 2;
  const Pixel32 green = ((a & kGreen) + (b & kGreen) + (c & kGreen) + (d & kGreen)) >> 2;
  return (own & 0xFF000000u) | (red_blue & kRedBlue) | (green & kGreen);
}

}  // namespace

void depth_blur(FrameBuffer& frame, const DepthBuffer& depth, std::span<const Pixel32> picture,
                std::int32_t near) {
  if (picture.size() < frame.size()) return;
  constexpr std::int32_t kMaxWeight = 255;
  for (int i = kFrameWidth; i < kFramePixels - kFrameWidth; ++i) {
    const std::int32_t z = depth[i];
    if (z <= near || z == kDepthEmpty) continue;
    const Pixel32 blurred = mean4_pixel(frame[i], frame[i + 1], frame[i - 1],
                                        frame[i + kFrameWidth], frame[i - kFrameWidth]);
    const auto weight = static_cast<std::uint8_t>(std::min(z - near, kMaxWeight));
    frame[i] = blend_pixel(blurred, picture[i], weight);
  }
}
