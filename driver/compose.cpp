// Compositing of the frame: the whole-frame passes and the 2D layers.
#include "driver/compose.h"

#include <algorithm>
#include <array>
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

// The blur in one word per pixel: blue in bits 0-7, red in bits 16-23, green in bits 40-47, each
// in a 16-bit lane wide enough for the sum of four channels or a channel times 256, so the whole
// mean and blend of a pixel is six integer operations with no carry from lane to lane.
constexpr std::uint64_t kWideMask = 0x0000FF0000FF00FFull;

constexpr std::uint64_t wide(Pixel32 p) {
  return (p & 0x00FF00FFu) | std::uint64_t{p & 0x0000FF00u} << 32;
}

constexpr Pixel32 narrow(std::uint64_t w) {
  return static_cast<Pixel32>(w) | static_cast<Pixel32>(w >> 32);
}

// One pixel of the chain: the mean of its left neighbour `left` and the other three (`sum`), moved
// toward the picture: blend_pixel(mean, picture, w) is (mean x (256 - w) + picture x w) >> 8, so
// `keep` is 256 - w and `pull` the picture times w. A pixel the blur leaves alone has keep 0 and
// pull its own value times 256.
constexpr std::uint64_t blur_step(std::uint64_t left, std::uint64_t sum, std::uint64_t keep,
                                  std::uint64_t pull) {
  const std::uint64_t mean = ((left + sum) >> 2) & kWideMask;
  return ((mean * keep + pull) >> 8) & kWideMask;
}

// Each blurred pixel reads the one before it already blurred, so a row is one chain, and a chain
// waits on its own multiply at every pixel. The row is therefore cut into segments run side by
// side, each started from a guess of the pixel left of it (its value before the blur). A step
// shrinks any error in its left neighbour to a quarter or less, and a pixel the blur leaves alone
// ends it, so a segment's values soon match what the exact chain gives; a pass over the segments in
// order then recomputes each one from its true left neighbour until it meets those values.
constexpr int kBlurSegments = 4;
static_assert(kFrameWidth % kBlurSegments == 0, "segments of a whole row fit it exactly");

struct BlurRow {
  std::array<std::uint64_t, kFrameWidth> sum, pull, out;
  std::array<std::uint32_t, kFrameWidth> keep;
};

}  // namespace

DIMSK_VECTOR_CLONES void depth_blur(FrameBuffer& frame, const DepthBuffer& depth,
                                    std::span<const Pixel32> picture, std::int32_t near) {
  if (picture.size() < frame.size()) return;
  constexpr std::int32_t kMaxWeight = 255;
  // Both tests evaluated, without a branch between them, so that the passes over a row vectorise.
  const auto blurs = [near](std::int32_t z) { return (z > near) & (z != kDepthEmpty); };
  BlurRow b;
  for (int row = kFrameWidth; row < kFramePixels - kFrameWidth; row += kFrameWidth) {
    // Only the stretch of the row from its first to its last blurred pixel changes; a row without
    // one is passed over. Whether there is one is a vectorised pass over the depths; its ends are
    // then found from each side.
    int blurred_pixels = 0;
    for (int x = 0; x < kFrameWidth; ++x) blurred_pixels += blurs(depth[row + x]) ? 1 : 0;
    if (blurred_pixels == 0) continue;
    int first = 0, last = kFrameWidth - 1;
    while (!blurs(depth[row + first])) ++first;
    while (!blurs(depth[row + last])) --last;
    // Four equal segments cover the stretch; where they reach past the row's end they start
    // further left instead, over pixels the blur leaves as they are.
    const int length = (last - first + kBlurSegments) / kBlurSegments;
    const int start = std::min(first, kFrameWidth - kBlurSegments * length);
    const int end = start + kBlurSegments * length;

    // Everything but the left neighbour, for the whole stretch at once: a straight, vectorised
    // pass.
    for (int x = start; x < end; ++x) {
      const int i = row + x;
      const std::int32_t z = depth[i];
      const bool blurred = blurs(z);
      const auto w = static_cast<std::uint32_t>(blurred ? std::min(z - near, kMaxWeight) : 0);
      b.sum[x] = wide(frame[i + 1]) + wide(frame[i - kFrameWidth]) + wide(frame[i + kFrameWidth]);
      b.keep[x] = blurred ? 256 - w : 0;
      // Each product in 32 bits: the lanes of a channel times at most 255 stay apart.
      const Pixel32 p = picture[i];
      b.pull[x] = blurred ? ((p & 0x00FF00FFu) * w | std::uint64_t{(p & 0x0000FF00u) * w} << 32)
                          : wide(frame[i]) << 8;
    }

    // The pixel before the stretch is final: the previous row's last, or one the blur leaves.
    std::array<std::uint64_t, kBlurSegments> guess;
    for (int s = 0; s < kBlurSegments; ++s) guess[s] = wide(frame[row + start + s * length - 1]);
    // Four named chains rather than an array of them, so that each stays in a register.
    static_assert(kBlurSegments == 4);
    std::uint64_t a = guess[0], c = guess[1], d = guess[2], e = guess[3];
    const int l = length;
    for (int x = start; x < start + l; ++x) {
      b.out[x] = a = blur_step(a, b.sum[x], b.keep[x], b.pull[x]);
      b.out[x + l] = c = blur_step(c, b.sum[x + l], b.keep[x + l], b.pull[x + l]);
      b.out[x + 2 * l] = d = blur_step(d, b.sum[x + 2 * l], b.keep[x + 2 * l], b.pull[x + 2 * l]);
      b.out[x + 3 * l] = e = blur_step(e, b.sum[x + 3 * l], b.keep[x + 3 * l], b.pull[x + 3 * l]);
    }
    for (int s = 1; s < kBlurSegments; ++s) {
      const int from = start + s * length;
      std::uint64_t exact = b.out[from - 1];
      if (exact == guess[s]) continue;
      for (int x = from; x < from + length; ++x) {
        exact = blur_step(exact, b.sum[x], b.keep[x], b.pull[x]);
        if (exact == b.out[x]) break;
        b.out[x] = exact;
      }
    }

    for (int x = start; x < end; ++x)
      frame[row + x] = (frame[row + x] & 0xFF000000u) | narrow(b.out[x]);
  }
}
