// Compositing of the frame: the whole-frame passes and the 2D layers.
#include "driver/compose.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/processor.h"
#include "core/target_region.h"
#include "driver/compose_path.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The vector bodies of the 2D passes (driver/compose_lanes.h), one set for each vector width.
struct ComposeLanes {
  void (*reset_depths)(DepthBuffer& depth, const DepthExtent& drawn);
  void (*darken_frame)(FrameBuffer& frame, std::uint8_t v);
  void (*overlay_row)(Pixel32* target, const Pixel32* source, int width, CaptionKey key,
                      std::uint8_t weight);
  void (*add_run)(Pixel32* target, const Pixel32* source, int n);
  void (*add_intensity_run)(Pixel32* target, const std::uint8_t* source, int n);
  void (*fog_frame)(FrameBuffer& frame, DepthBuffer& depth, const DepthExtent& drawn,
                    const Pixel32* picture, std::int32_t near, std::uint8_t weight);
  void (*blur_frame)(FrameBuffer& frame, const DepthBuffer& depth, const DepthExtent& drawn,
                     const Pixel32* picture, std::int32_t near, DepthBuffer* emptied);
};

// --- The blur's chain, one pixel in one word ----------------------------------------------------
//
// Each blurred pixel reads the one before it already blurred, so a row is one chain. A pixel is
// held in one 64-bit word, blue, red and green each in its own 16-bit lane (bits 0, 16 and 32; the
// top lane stays 0), wide enough for the sum of four channels or a channel times 256: a step is
// then a few operations on the word, or on a vector of such words, with no carry between lanes.
// Blue and red fill the low half as they lie in the pixel, so a word is built from two 32-bit
// halves.
constexpr std::uint64_t kBlurLaneMask = 0x000000FF00FF00FFull;

constexpr std::uint64_t blur_word(std::uint32_t blue_red, std::uint32_t green) {
  return blue_red | std::uint64_t{green} << 32;
}

constexpr std::uint64_t blur_wide(Pixel32 p) { return blur_word(p & 0x00FF00FFu, p >> 8 & 0xFFu); }

constexpr Pixel32 blur_narrow(std::uint64_t w) {
  return static_cast<Pixel32>(w & 0x00FF00FFu) | static_cast<Pixel32>(w >> 24 & 0x0000FF00u);
}

// One pixel of the chain: the mean of its left neighbour `left` and the other three (`sum`), moved
// toward the picture: blend_pixel(mean, picture, w) is (mean x (256 - w) + picture x w) >> 8, so
// `keep` is 256 - w and `pull` the picture times w. A pixel the blur leaves alone has keep 0 and
// pull its own value times 256, and so ends any chain that runs into it.
constexpr std::uint64_t blur_step(std::uint64_t left, std::uint64_t sum, std::uint64_t keep,
                                  std::uint64_t pull) {
  const std::uint64_t mean = ((left + sum) >> 2) & kBlurLaneMask;
  return ((mean * keep + pull) >> 8) & kBlurLaneMask;
}

// The words of one row's stretch, from kBlurWarmUp pixels before it: the three neighbours other
// than the left one summed, with keep in the top lane, and pull, with the pixel's fourth byte
// times 256 in the top lane; then each blurred pixel's result, where the vectors do not store it
// in the frame themselves.
constexpr int kBlurWarmUp = 8;
struct BlurRow {
  static constexpr int kWords = kFrameWidth + kBlurWarmUp;
  std::array<std::uint64_t, kWords> sum, pull, out;
};

// Four pixels to a 16-byte vector: SSE2, which every x86-64 has, WebAssembly SIMD, or scalar code
// where there is neither.
namespace lanes4 {
constexpr int kLanes = 4;
using Pixels = std::uint32_t __attribute__((vector_size(16)));
using Depths = std::int32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(16)));
inline bool any_lane(Depths mask) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(__builtin_bit_cast(__m128i, mask)) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}
inline Pixels load_intensities(const std::uint8_t* p) {
  std::int32_t four;
  std::memcpy(&four, p, sizeof four);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(four);
  return __builtin_bit_cast(Pixels, _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
#else
  using Four = std::uint8_t __attribute__((vector_size(4)));
  return __builtin_convertvector(__builtin_bit_cast(Four, four), Pixels);
#endif
}
using Chain = std::uint64_t __attribute__((vector_size(16)));
// rows[k] holds steps 0 and 1 of segment k; afterwards step k of segments 0 and 1.
inline void transpose(Chain (&rows)[2]) {
  const Chain a = rows[0], b = rows[1];
  rows[0] = __builtin_shufflevector(a, b, 0, 2);
  rows[1] = __builtin_shufflevector(a, b, 1, 3);
}
inline Words keep_of(Chain sum) {
  const auto w = __builtin_bit_cast(Words, sum);
  return __builtin_shufflevector(w, w, 3, 3, 3, 3, 7, 7, 7, 7);
}
constexpr Pixel32 kPullFourthByte = 0;
// Eight chains of two segments each are enough to keep a vector unit busy, and every segment more
// adds its warm-up to the row.
constexpr int kBlurSegments = 8;
#include "driver/compose_lanes.h"
}  // namespace lanes4

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DIMSK_COMPOSE_X86 1
// Eight pixels to a 32-byte vector: everything from here to the matching pop is compiled for
// AVX2, whatever the rest of the build targets, and runs only where the processor has it.
DIMSK_TARGET_BEGIN("avx2")
namespace {
namespace lanes8 {
constexpr int kLanes = 8;
using Pixels = std::uint32_t __attribute__((vector_size(32)));
using Depths = std::int32_t __attribute__((vector_size(32)));
using Bytes = std::uint8_t __attribute__((vector_size(32)));
using Words = std::uint16_t __attribute__((vector_size(32)));
inline bool any_lane(Depths mask) {
  return _mm256_movemask_epi8(__builtin_bit_cast(__m256i, mask)) != 0;
}
inline Pixels load_intensities(const std::uint8_t* p) {
  return __builtin_bit_cast(
      Pixels, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
// The row's words go out in 16-byte halves, as the in-lane interleaves leave them: moving
// halves across the vector's 16-byte lanes costs more than the extra stores.
inline void store_words(std::uint64_t* words, Pixels low, Pixels high) {
  const auto l = __builtin_bit_cast(__m256i, low), h = __builtin_bit_cast(__m256i, high);
  const __m256i front = _mm256_unpacklo_epi32(l, h);  // words 0, 1 and 4, 5
  const __m256i back = _mm256_unpackhi_epi32(l, h);   // words 2, 3 and 6, 7
  auto* out = reinterpret_cast<__m128i*>(words);
  _mm_storeu_si128(out, _mm256_castsi256_si128(front));
  _mm_storeu_si128(out + 1, _mm256_castsi256_si128(back));
  _mm_storeu_si128(out + 2, _mm256_extracti128_si256(front, 1));
  _mm_storeu_si128(out + 3, _mm256_extracti128_si256(back, 1));
}
// The blur's chains take two segments to a 16-byte vector, as on the four-pixel path: a 32-byte
// vector would need its halves exchanged in every transpose, and on a processor that splits each
// 32-byte operation into two 16-byte ones the exchanges cost more than the wider steps save.
using lanes4::Chain;
using lanes4::transpose;
using ChainBytes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::uint8_t kZeroByte = 0x80;  // as an index of pick_bytes
// Bytes of v picked; an index of kZeroByte gives a zero byte.
inline Chain pick_bytes(Chain v, ChainBytes index) {
  return __builtin_bit_cast(Chain, _mm_shuffle_epi8(__builtin_bit_cast(__m128i, v),
                                                     __builtin_bit_cast(__m128i, index)));
}
// Keep over the three channel lanes and 0 in the top one, so that the results carry the pixel's
// fourth byte from the pull.
inline auto keep_of(Chain sum) {
  using ChainWords = std::uint16_t __attribute__((vector_size(16)));
  constexpr std::uint8_t z = kZeroByte;
  constexpr ChainBytes kKeep = {6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z};
  return __builtin_bit_cast(ChainWords, pick_bytes(sum, kKeep));
}
constexpr Pixel32 kPullFourthByte = 0xFF000000u;
// The results of two steps of two segments straight into the row's pixels (see store_results in
// driver/compose_lanes.h): the words narrowed to bytes (the results are at most 255), which puts
// step 0 of both segments in dwords 0 and 1 and step 1 in 2 and 3; then the bytes picked into
// pixels, each segment's two side by side, and each pair stored to its place.
inline void store_results(BlurRow& /*b*/, Pixel32* pixels, int word, int length,
                          Chain (&out)[2]) {
  constexpr ChainBytes kPixels = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};
  const __m128i bytes =
      _mm_packus_epi16(__builtin_bit_cast(__m128i, out[0]), __builtin_bit_cast(__m128i, out[1]));
  const __m128i both = _mm_shuffle_epi8(bytes, __builtin_bit_cast(__m128i, kPixels));
  _mm_storeu_si64(pixels + word, both);
  _mm_storeu_si64(pixels + word + length, _mm_unpackhi_epi64(both, both));
}
// Nothing is left in the words to narrow.
inline void flush_results(const BlurRow& /*b*/, Pixel32* /*pixels*/, int /*from*/, int /*to*/) {}
// As on the four-pixel path.
constexpr int kBlurSegments = 8;
#include "driver/compose_lanes.h"
}  // namespace lanes8
}  // namespace
DIMSK_TARGET_END

// Sixteen pixels to a 64-byte vector for the passes, compiled for AVX-512 (its byte and word
// instructions) and run only where the processor has it.
// The loops the compiler vectorises by itself are to take whole 64-byte vectors too.
DIMSK_TARGET_BEGIN_GCC_TUNED("avx512f,avx512bw,avx512vl", "prefer-vector-width=512")
namespace {
namespace lanes16 {
constexpr int kLanes = 16;
using Pixels = std::uint32_t __attribute__((vector_size(64)));
using Depths = std::int32_t __attribute__((vector_size(64)));
using Bytes = std::uint8_t __attribute__((vector_size(64)));
using Words = std::uint16_t __attribute__((vector_size(64)));
inline bool any_lane(Depths mask) {
  const auto m = __builtin_bit_cast(__m512i, mask);
  return _mm512_test_epi32_mask(m, m) != 0;
}
// The zero-masked form: the plain one reads an undefined vector that the compiler warns about.
inline Pixels load_intensities(const std::uint8_t* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return __builtin_bit_cast(Pixels, _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes));
}
// The blur's chains take eight segments to a 64-byte vector. On a processor that runs 64-byte
// vectors at full width that halves the instructions of each step; written out transpose by
// transpose (no loops over arrays of vectors), the compiler keeps them all in registers.
using Chain = std::uint64_t __attribute__((vector_size(64)));
template <int... k>
inline Chain pick(Chain a, Chain b) {
  return __builtin_shufflevector(a, b, k...);
}
// Words 0, 2, 4, 6 of a and b interleaved, and words 1, 3, 5, 7: the first level of a transpose.
constexpr auto kEvenWords = pick<0, 8, 2, 10, 4, 12, 6, 14>;
constexpr auto kOddWords = pick<1, 9, 3, 11, 5, 13, 7, 15>;
constexpr std::uint8_t kZeroByte = 0x80;  // as an index of pick_bytes
// rows[k] holds steps 0 to 7 of segment k; afterwards step k of segments 0 to 7. Pairs of words,
// then quarters, then halves of the vectors change places.
inline void transpose(Chain (&rows)[8]) {
  constexpr auto low = kEvenWords, high = kOddWords;
  constexpr auto even = pick<0, 1, 8, 9, 4, 5, 12, 13>, odd = pick<2, 3, 10, 11, 6, 7, 14, 15>;
  constexpr auto front = pick<0, 1, 2, 3, 8, 9, 10, 11>, back = pick<4, 5, 6, 7, 12, 13, 14, 15>;
  const Chain t0 = low(rows[0], rows[1]), t1 = high(rows[0], rows[1]);
  const Chain t2 = low(rows[2], rows[3]), t3 = high(rows[2], rows[3]);
  const Chain t4 = low(rows[4], rows[5]), t5 = high(rows[4], rows[5]);
  const Chain t6 = low(rows[6], rows[7]), t7 = high(rows[6], rows[7]);
  const Chain u0 = even(t0, t2), u1 = even(t1, t3), u2 = odd(t0, t2), u3 = odd(t1, t3);
  const Chain u4 = even(t4, t6), u5 = even(t5, t7), u6 = odd(t4, t6), u7 = odd(t5, t7);
  rows[0] = front(u0, u4);
  rows[1] = front(u1, u5);
  rows[2] = front(u2, u6);
  rows[3] = front(u3, u7);
  rows[4] = back(u0, u4);
  rows[5] = back(u1, u5);
  rows[6] = back(u2, u6);
  rows[7] = back(u3, u7);
}
// Bytes of v picked within each 16-byte lane; an index of kZeroByte gives a zero byte.
inline Chain pick_bytes(Chain v, Bytes index) {
  return __builtin_bit_cast(Chain, _mm512_shuffle_epi8(__builtin_bit_cast(__m512i, v),
                                                        __builtin_bit_cast(__m512i, index)));
}
// Keep over the three channel lanes and 0 in the top one, so that the top lane of a result is the
// pull's alone: the pixel's fourth byte, which the results then carry into the frame.
inline Words keep_of(Chain sum) {
  constexpr std::uint8_t z = kZeroByte;
  constexpr Bytes kKeep = {6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z,
                           6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z,
                           6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z,
                           6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z};
  return __builtin_bit_cast(Words, pick_bytes(sum, kKeep));
}
constexpr Pixel32 kPullFourthByte = 0xFF000000u;
// Each word's bytes picked into a pixel: the words of 16-byte lane L of `first` (segments 2L and
// 2L + 1 at one step) to dwords 0 and 2 of the lane, those of `second` (the next step) to 1 and 3.
inline Chain pixels_of(Chain first, Chain second) {
  constexpr std::uint8_t z = kZeroByte;
  constexpr Bytes kFirst = {0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14, z, z, z, z,
                            0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14, z, z, z, z,
                            0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14, z, z, z, z,
                            0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14, z, z, z, z};
  constexpr Bytes kSecond = {z, z, z, z, 0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14,
                             z, z, z, z, 0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14,
                             z, z, z, z, 0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14,
                             z, z, z, z, 0, 4, 2, 6, z, z, z, z, 8, 12, 10, 14};
  return pick_bytes(first, kFirst) | pick_bytes(second, kSecond);
}
// Segments `segment` and `segment` + 2 (the halves of `v`), eight pixels each, into the row. The
// second half goes by a masked store of the whole vector from eight pixels before its place,
// which needs no shuffle to take the half out.
inline void store_pixel_rows(Pixel32* pixels, int segment, int length, Chain v) {
  using Half = std::uint64_t __attribute__((vector_size(32)));
  const Half front = __builtin_shufflevector(v, v, 0, 1, 2, 3);
  std::memcpy(pixels + segment * length, &front, sizeof front);
  _mm512_mask_storeu_epi64(pixels + (segment + 2) * length - 8, 0xF0,
                           __builtin_bit_cast(__m512i, v));
}
// The results of a block of steps straight into the row's pixels (see store_results in
// driver/compose_lanes.h): two steps of two segments to each 16-byte lane, then four steps, then
// eight; the fourth byte comes in the word's top lane.
inline void store_results(BlurRow& /*b*/, Pixel32* pixels, int word, int length,
                          Chain (&out)[8]) {
  constexpr auto low = kEvenWords, high = kOddWords;
  constexpr auto front = pick<0, 1, 8, 9, 2, 3, 10, 11>, back = pick<4, 5, 12, 13, 6, 7, 14, 15>;
  const Chain p01 = pixels_of(out[0], out[1]), p23 = pixels_of(out[2], out[3]);
  const Chain p45 = pixels_of(out[4], out[5]), p67 = pixels_of(out[6], out[7]);
  // Lane L of each: segment 2L (even) or 2L + 1 (odd), steps 0 to 3 or 4 to 7.
  const Chain even_front = low(p01, p23), odd_front = high(p01, p23);
  const Chain even_back = low(p45, p67), odd_back = high(p45, p67);
  store_pixel_rows(pixels + word, 0, length, front(even_front, even_back));
  store_pixel_rows(pixels + word, 4, length, back(even_front, even_back));
  store_pixel_rows(pixels + word, 1, length, front(odd_front, odd_back));
  store_pixel_rows(pixels + word, 5, length, back(odd_front, odd_back));
}
// Nothing is left in the words to narrow.
inline void flush_results(const BlurRow& /*b*/, Pixel32* /*pixels*/, int /*from*/, int /*to*/) {}
constexpr int kBlurSegments = 16;
#include "driver/compose_lanes.h"
}  // namespace lanes16
}  // namespace
DIMSK_TARGET_END

#endif

namespace {

const ComposeLanes* lanes_of(ComposePath path) {
  switch (path) {
    case ComposePath::kFour:
      return &lanes4::kComposeLanes;
    case ComposePath::kEight:
#if defined(DIMSK_COMPOSE_X86)
      return processor_has_avx2() ? &lanes8::kComposeLanes : nullptr;
#else
      break;
#endif
    case ComposePath::kSixteen:
#if defined(DIMSK_COMPOSE_X86)
      return processor_has_avx512bw() ? &lanes16::kComposeLanes : nullptr;
#else
      break;
#endif
  }
  return nullptr;
}

// The bodies every pass takes: the widest the processor runs, unless a path was chosen.
const ComposeLanes* chosen_lanes = nullptr;

const ComposeLanes* widest_lanes() {
  for (ComposePath path : {ComposePath::kSixteen, ComposePath::kEight}) {
    if (const ComposeLanes* lanes = lanes_of(path)) return lanes;
  }
  return lanes_of(ComposePath::kFour);
}

const ComposeLanes& compose_lanes() {
  if (chosen_lanes == nullptr) chosen_lanes = widest_lanes();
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

void compose_use_widest_path() { chosen_lanes = widest_lanes(); }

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

void depth_reset(DepthBuffer& depth) { compose_lanes().reset_depths(depth, kDepthExtentWhole); }

void depth_reset(DepthBuffer& depth, DepthExtent& drawn) {
  compose_lanes().reset_depths(depth, drawn);
  drawn.clear();
}

namespace {

// The fog over the columns `drawn` names, every depth of them emptied.
void fog_drawn(FrameBuffer& frame, DepthBuffer& depth, const DepthExtent& drawn,
               std::span<const Pixel32> picture, std::int32_t near, std::uint8_t weight) {
  if (picture.size() < frame.size()) {
    compose_lanes().reset_depths(depth, drawn);
    return;
  }
  compose_lanes().fog_frame(frame, depth, drawn, picture.data(), near, weight);
}

void blur_reset_drawn(FrameBuffer& frame, DepthBuffer& depth, const DepthExtent& drawn,
                      std::span<const Pixel32> picture, std::int32_t near) {
  if (picture.size() < frame.size()) {
    compose_lanes().reset_depths(depth, drawn);
    return;
  }
  compose_lanes().blur_frame(frame, depth, drawn, picture.data(), near, &depth);
}

}  // namespace

void depth_fog(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
               std::int32_t near, std::uint8_t weight) {
  fog_drawn(frame, depth, kDepthExtentWhole, picture, near, weight);
}

void depth_fog(FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn,
               std::span<const Pixel32> picture, std::int32_t near, std::uint8_t weight) {
  fog_drawn(frame, depth, drawn, picture, near, weight);
  drawn.clear();
}

void depth_blur(FrameBuffer& frame, const DepthBuffer& depth, std::span<const Pixel32> picture,
                std::int32_t near) {
  if (picture.size() < frame.size()) return;
  compose_lanes().blur_frame(frame, depth, kDepthExtentWhole, picture.data(), near, nullptr);
}

void depth_blur_reset(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
                      std::int32_t near) {
  blur_reset_drawn(frame, depth, kDepthExtentWhole, picture, near);
}

void depth_blur_reset(FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn,
                      std::span<const Pixel32> picture, std::int32_t near) {
  blur_reset_drawn(frame, depth, drawn, picture, near);
  drawn.clear();
}
