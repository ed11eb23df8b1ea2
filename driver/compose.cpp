// Compositing of the frame: the whole-frame passes and the 2D layers.
#include "driver/compose.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/processor.h"
#include "core/vector_clones.h"
#include "driver/compose_path.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The vector bodies of the 2D passes (driver/compose_lanes.h), one set for each vector width.
struct ComposeLanes {
  void (*darken_frame)(FrameBuffer& frame, std::uint8_t v);
  void (*overlay_row)(Pixel32* target, const Pixel32* source, int width, CaptionKey key,
                      std::uint8_t weight);
  void (*add_run)(Pixel32* target, const Pixel32* source, int n);
  void (*add_intensity_run)(Pixel32* target, const std::uint8_t* source, int n);
  void (*fog_frame)(FrameBuffer& frame, DepthBuffer& depth, const Pixel32* picture,
                    std::int32_t near, std::uint8_t weight);
};

// Four pixels to a 16-byte vector: SSE2, which every x86-64 has, WebAssembly SIMD, or scalar code
// where there is neither.
namespace lanes4 {
constexpr int kLanes = 4;
using Pixels = std::uint32_t __attribute__((vector_size(16)));
using Depths = std::int32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(16)));
using Intensities = std::uint8_t __attribute__((vector_size(4)));
inline bool any_lane(Depths mask) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(__builtin_bit_cast(__m128i, mask)) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}
#include "driver/compose_lanes.h"
}  // namespace lanes4

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DIMSK_COMPOSE_AVX2 1
// Eight pixels to a 32-byte vector: everything from here to the matching pop is compiled for
// AVX2, whatever the rest of the build targets, and runs only where the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace {
namespace lanes8 {
constexpr int kLanes = 8;
using Pixels = std::uint32_t __attribute__((vector_size(32)));
using Depths = std::int32_t __attribute__((vector_size(32)));
using Bytes = std::uint8_t __attribute__((vector_size(32)));
using Words = std::uint16_t __attribute__((vector_size(32)));
using Intensities = std::uint8_t __attribute__((vector_size(8)));
inline bool any_lane(Depths mask) {
  return _mm256_movemask_epi8(__builtin_bit_cast(__m256i, mask)) != 0;
}
#include "driver/compose_lanes.h"
}  // namespace lanes8
}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

const ComposeLanes* lanes_of(ComposePath path) {
  switch (path) {
    case ComposePath::kFour:
      return &lanes4::kComposeLanes;
    case ComposePath::kEight:
#if defined(DIMSK_COMPOSE_AVX2)
      return processor_has_avx2() ? &lanes8::kComposeLanes : nullptr;
#else
      break;
#endif
  }
  return nullptr;
}

// The bodies every pass takes: the widest the processor runs, unless a path was chosen.
const ComposeLanes* chosen_lanes = nullptr;

const ComposeLanes& compose_lanes() {
  if (chosen_lanes == nullptr) {
    const ComposeLanes* eight = lanes_of(ComposePath::kEight);
    chosen_lanes = eight != nullptr ? eight : lanes_of(ComposePath::kFour);
  }
  return *chosen_lanes;
}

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

bool compose_use_path(ComposePath path) {
  const ComposeLanes* lanes = lanes_of(path);
  if (lanes != nullptr) chosen_lanes = lanes;
  return lanes != nullptr;
}

void frame_copy(FrameBuffer& frame, std::span<const Pixel32> picture) {
  const std::size_t count = std::min(picture.size(), frame.size());
  std::copy_n(picture.begin(), count, frame.begin());
}

void frame_darken(FrameBuffer& frame, std::uint8_t v) { compose_lanes().darken_frame(frame, v); }

std::span<const Pixel32> caption_page(std::span<const Pixel32> picture, const CaptionLayout& layout,
                                      int page) {
  if (page < 0) return {};
  const std::size_t page_pixels = static_cast<std::size_t>(layout.width) * layout.height;
  const std::size_t start = page_pixels * static_cast<std::size_t>(page);
  if (start >= picture.size()) return {};
  return picture.subspan(start, std::min(page_pixels, picture.size() - start));
}

void overlay_keyed(FrameBuffer& frame, std::span<const Pixel32> picture,
                   const CaptionLayout& layout, std::uint8_t weight) {
  const ComposeLanes& lanes = compose_lanes();
  const int rows = rows_held(picture.size(), layout.width, layout.height);
  for (int r = 0; r < rows; ++r) {
    lanes.overlay_row(frame.data() + (layout.y + r) * kFrameWidth + layout.x,
                      picture.data() + static_cast<std::size_t>(r) * layout.width, layout.width,
                      layout.key, weight);
  }
}

std::int64_t strip_offset(int speed, float t) {
  return static_cast<std::int64_t>(speed * static_cast<double>(t));
}

void strip_scroller(FrameBuffer& frame, std::span<const Pixel32> strip, const StripLayout& layout,
                    std::int64_t offset) {
  const ComposeLanes& lanes = compose_lanes();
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
      lanes.add_run(target + x, source + column, run);
      x += run;
      column = 0;
    }
  }
}

void vertical_strip(FrameBuffer& frame, std::span<const std::uint8_t> strip,
                    const VerticalStripLayout& layout, std::int64_t offset) {
  const ComposeLanes& lanes = compose_lanes();
  const auto row_bytes = static_cast<std::size_t>(layout.columns);
  int row = static_cast<int>(wrap_index(offset, layout.rows));
  for (int y = 0; y < kFrameHeight; ++y) {
    const std::size_t start = static_cast<std::size_t>(row) * row_bytes;
    if (start + row_bytes <= strip.size()) {
      lanes.add_intensity_run(frame.data() + y * kFrameWidth, strip.data() + start, layout.columns);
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

void depth_fog(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
               std::int32_t near, std::uint8_t weight) {
  if (picture.size() < frame.size()) {
    depth_reset(depth);
    return;
  }
  compose_lanes().fog_frame(frame, depth, picture.data(), near, weight);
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
