// The bodies of the 2D passes, several pixels to a vector register. This file is included once for
// each vector width, inside a namespace that first defines the lane types:
//   Pixels  kLanes Pixel32 values        Bytes  their bytes
//   Depths  kLanes signed 32-bit depths  Words  their 16-bit halves
// with any_lane(Depths mask), whether any lane of a comparison is set, and
// load_intensities(const std::uint8_t*), kLanes bytes each in its own lane; for the blur, Chain, a
// vector of kChainPixels 64-bit pixel words, transpose(Chain (&)[kChainPixels]), which turns
// kChainPixels vectors of as many steps of one segment each into vectors of one step of as many
// segments, and keep_of(Chain), the top 16-bit lane of each word spread over the word's channel
// lanes, as 16-bit lanes (what it leaves in the top lane is the namespace's choice),
// kPullFourthByte, 0xFF000000 where keep_of leaves 0 in the top lane, so that the results carry
// the pixels' fourth bytes, and 0 elsewhere, and kBlurSegments, how many segments a row's stretch
// is cut into (a multiple of 2 x kChainPixels, and kChainPixels times it divides the row's width).
// (compose.cpp: four pixels to a 16-byte vector for every processor, eight to a 32-byte one
// compiled for AVX2, sixteen to a 64-byte one for AVX-512.) The types are the compiler's plain
// vector types, which it lowers to the target's instructions. Every operation here gives, lane by
// lane, exactly what the per-pixel operation of core/pixel.h gives; the callers keep the geometry
// and the tails of rows.
// No include guard: meant to be included more than once.

inline Pixels load_pixels(const Pixel32* p) {
  Pixels v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_pixels(Pixel32* p, Pixels v) { std::memcpy(p, &v, sizeof v); }

inline Depths load_depths(const std::int32_t* p) {
  Depths v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every lane set to v.
inline Pixels spread(Pixel32 v) { return Pixels{} + v; }

// Lanes of a comparison are all ones or all zeros: a where the mask is set, b elsewhere.
inline Pixels select_lanes(Pixels mask, Pixels a, Pixels b) { return (mask & a) | (~mask & b); }

// add_saturate: a + min(b, 255 - a) per byte never carries; the fourth byte becomes 0.
inline Pixels add_saturate_lanes(Pixels a, Pixels b) {
  const auto x = __builtin_bit_cast(Bytes, a);
  const auto y = __builtin_bit_cast(Bytes, b);
  const Bytes room = ~x;
  return __builtin_bit_cast(Pixels, x + (y < room ? y : room)) & spread(0x00FFFFFFu);
}

// darken by the bytes of v: max(a, v) - v per byte; the fourth byte becomes 0.
inline Pixels darken_lanes(Pixels a, Pixels v) {
  const auto x = __builtin_bit_cast(Bytes, a);
  const auto y = __builtin_bit_cast(Bytes, v);
  return __builtin_bit_cast(Pixels, (x > y ? x : y) - y) & spread(0x00FFFFFFu);
}

// The weights of blend_pixel over the two halves of each pixel, one channel to a 16-bit lane:
// blue and red (the even bytes) move by w; green moves by w and the fourth byte is kept whole
// (the odd bytes).
struct BlendWeights {
  Words keep_even, pull_even, keep_odd, pull_odd;
};

inline BlendWeights blend_weights(std::uint8_t w) {
  const Pixel32 keep = 256u - w;
  return {__builtin_bit_cast(Words, spread(keep | keep << 16)),
          __builtin_bit_cast(Words, spread(w * 0x10001u)),
          __builtin_bit_cast(Words, spread(keep | 256u << 16)),
          __builtin_bit_cast(Words, spread(w))};
}

// blend_pixel: (a x (256 - w) + b x w) >> 8 per channel, at most 255 x 256, so within its lane.
inline Pixels blend_lanes(Pixels a, Pixels b, const BlendWeights& w) {
  const Pixels even = spread(0x00FF00FFu);
  const auto even_a = __builtin_bit_cast(Words, a & even);
  const auto even_b = __builtin_bit_cast(Words, b & even);
  const auto odd_a = __builtin_bit_cast(Words, (a >> 8) & even);
  const auto odd_b = __builtin_bit_cast(Words, (b >> 8) & even);
  const Words low = (even_a * w.keep_even + even_b * w.pull_even) >> 8;
  const Words high = (odd_a * w.keep_odd + odd_b * w.pull_odd) & 0xFF00;
  return __builtin_bit_cast(Pixels, low) | __builtin_bit_cast(Pixels, high);
}

// --- The passes ---------------------------------------------------------------------------------

void darken_frame(FrameBuffer& frame, std::uint8_t v) {
  static_assert(kFramePixels % kLanes == 0);
  const Pixels by = spread(pixel_rgb(v, v, v));
  for (int i = 0; i < kFramePixels; i += kLanes) {
    store_pixels(frame.data() + i, darken_lanes(load_pixels(frame.data() + i), by));
  }
}

// One caption row of `width` pixels into the frame row at `target`.
void overlay_row(Pixel32* target, const Pixel32* source, int width, CaptionKey key,
                 std::uint8_t weight) {
  const BlendWeights weights = blend_weights(weight);
  // All ones where the key leaves the caption pixel out.
  const Pixels flip = key.equal ? Pixels{} : ~Pixels{};
  int c = 0;
  for (; c + kLanes <= width; c += kLanes) {
    const Pixels p = load_pixels(source + c);
    const Pixels f = load_pixels(target + c);
    const auto left_out = __builtin_bit_cast(Pixels, ((p >> key.shift) & 255u) == key.value) ^ flip;
    store_pixels(target + c, select_lanes(left_out, f, blend_lanes(f, p, weights)));
  }
  for (; c < width; ++c) {
    if (!caption_key_holds(key, source[c])) target[c] = blend_pixel(target[c], source[c], weight);
  }
}

// target[i] = add_saturate(target[i], source[i]) for i below n.
void add_run(Pixel32* target, const Pixel32* source, int n) {
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    store_pixels(target + i, add_saturate_lanes(load_pixels(target + i), load_pixels(source + i)));
  }
  for (; i < n; ++i) target[i] = add_saturate(target[i], source[i]);
}

// target[i] = add_saturate(target[i], intensity source[i]) for i below n.
void add_intensity_run(Pixel32* target, const std::uint8_t* source, int n) {
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    // Each intensity spread over the three channels of its pixel.
    const Pixels grey = load_intensities(source + i) * 0x00010101u;
    store_pixels(target + i, add_saturate_lanes(load_pixels(target + i), grey));
  }
  for (; i < n; ++i) target[i] = add_saturate(target[i], source[i]);
}

// A block of entries that are all empty already is only read: writing it would change nothing.
// A block is one 64-byte line of depths.
constexpr int kDepthBlock = 16;
static_assert(kDepthBlock % kLanes == 0 && kFramePixels % kDepthBlock == 0);

inline bool block_drawn(const std::int32_t* z) {
  const Depths empty = Depths{} + kDepthEmpty;
  Depths drawn{};
  for (int k = 0; k < kDepthBlock; k += kLanes) drawn |= load_depths(z + k) != empty;
  return any_lane(drawn);
}

// Entries [0, count) of z empty; count a whole number of blocks.
void reset_run(std::int32_t* z, int count) {
  const Depths empty = Depths{} + kDepthEmpty;
  for (int block = 0; block < count; block += kDepthBlock) {
    if (!block_drawn(z + block)) continue;
    for (int i = block; i < block + kDepthBlock; i += kLanes) {
      std::memcpy(z + i, &empty, sizeof empty);
    }
  }
}

// The columns of row y that `drawn` names, out to whole blocks: [begin, end), or begin >= end.
struct DrawnBlocks {
  int begin, end;
};

inline DrawnBlocks drawn_blocks(const DepthExtent& drawn, int y) {
  const auto row = static_cast<std::size_t>(y);
  return {drawn.first[row] / kDepthBlock * kDepthBlock,
          (drawn.end[row] + kDepthBlock - 1) / kDepthBlock * kDepthBlock};
}

static_assert(kFrameWidth % kDepthBlock == 0);

// Those blocks of row y empty.
void reset_blocks(DepthBuffer& depth, int y, DrawnBlocks blocks) {
  if (blocks.begin < blocks.end) {
    reset_run(depth.data() + y * kFrameWidth + blocks.begin, blocks.end - blocks.begin);
  }
}

void reset_depths(DepthBuffer& depth, const DepthExtent& drawn) {
  for (int y = 0; y < kFrameHeight; ++y) reset_blocks(depth, y, drawn_blocks(drawn, y));
}

void fog_frame(FrameBuffer& frame, DepthBuffer& depth, const DepthExtent& drawn,
               const Pixel32* picture, std::int32_t near, std::uint8_t weight) {
  const BlendWeights weights = blend_weights(weight);
  const Depths empty = Depths{} + kDepthEmpty;
  // Where nothing was drawn nothing is fogged either.
  for (int y = 0; y < kFrameHeight; ++y) {
    const DrawnBlocks blocks = drawn_blocks(drawn, y);
    for (int block = y * kFrameWidth + blocks.begin; block < y * kFrameWidth + blocks.end;
         block += kDepthBlock) {
      if (!block_drawn(&depth[block])) continue;
      for (int i = block; i < block + kDepthBlock; i += kLanes) {
        const Depths z = load_depths(&depth[i]);
        const auto fogged = __builtin_bit_cast(Pixels, (z > near) & (z != empty));
        const Pixels f = load_pixels(&frame[i]);
        store_pixels(&frame[i],
                     select_lanes(fogged, blend_lanes(f, load_pixels(picture + i), weights), f));
        std::memcpy(&depth[i], &empty, sizeof empty);
      }
    }
  }
}

// --- The depth blur -----------------------------------------------------------------------------
//
// A row's chain is serial, so the stretch of the row from its first to its last blurred pixel is
// cut into kBlurSegments segments, and their chains run side by side, a vector of kChainPixels
// segments at a time. Each segment starts kBlurWarmUp pixels early from a guess of the pixel left
// of those (its value before the pass): a step shrinks any error in its left neighbour to a
// quarter or less, and a pixel the blur leaves alone ends it, so by the segment's first pixel the
// chain has almost always forgotten the guess. Whether it has is then checked against the exact
// end of the segment before, in order, and a segment that has not is worked again from there,
// one pixel at a time, until it meets its own results. The first segment's warm-up lies over
// pixels the blur leaves alone, so it starts exact. A stretch that half the segments cover at
// their shortest runs as half as many, so that a short one is not worked out over twice its
// width.

constexpr int kChainPixels = sizeof(Chain) / sizeof(std::uint64_t);
constexpr int kBlurGroups = kBlurSegments / kChainPixels;
constexpr int kBlurFewGroups = kBlurGroups / 2;
static_assert(kBlurWarmUp % kChainPixels == 0 && kBlurSegments % kChainPixels == 0);
static_assert(kBlurFewGroups >= 1);
// So that the segments, a whole number of vectors each, never reach past the row.
static_assert(kFrameWidth % (kBlurSegments * kChainPixels) == 0);

inline Chain load_chain(const std::uint64_t* p) {
  Chain v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_chain(std::uint64_t* p, Chain v) { std::memcpy(p, &v, sizeof v); }

// blur_step on every pixel word of the vectors: each channel lane holds at most 4 x 255 before the
// shift and 255 x 256 after the multiply, so 16-bit lanes need no masks.
// The top lane of `sum` carries keep, spread over the channel lanes here. Where keep_of leaves 0 in
// the top lane, that of the result is the pull's: the pixel's fourth byte. Elsewhere it means
// nothing, and nothing reads it.
inline Chain chain_step(Chain left, Chain sum, Chain pull) {
  using Lanes = decltype(keep_of(sum));
  const Lanes mean = (__builtin_bit_cast(Lanes, left) + __builtin_bit_cast(Lanes, sum)) >> 2;
  return __builtin_bit_cast(Chain, (mean * keep_of(sum) + __builtin_bit_cast(Lanes, pull)) >> 8);
}

// Whether two results agree in their channels.
inline bool same_channels(std::uint64_t a, std::uint64_t b) {
  return ((a ^ b) & kBlurLaneMask) == 0;
}

// The results of kChainPixels steps of kChainPixels segments, `length` words apart from word
// `word` on (step k of each in out[k]): into b.out, and narrowed into the row's pixels `pixels`
// (word k being pixel k) by flush_results once every chain has run. A namespace whose vectors
// can narrow and store the results straight into the pixels defines both as plain functions for
// its Chain, which then take precedence over these templates.
template <typename Results>
inline void store_results(BlurRow& b, Pixel32* /*pixels*/, int word, int length,
                          Results (&out)[kChainPixels]) {
  transpose(out);
#pragma GCC unroll 8
  for (int k = 0; k < kChainPixels; ++k) store_chain(&b.out[word + k * length], out[k]);
}

template <typename Results = Chain>
inline void flush_results(const BlurRow& b, Pixel32* pixels, int from, int to) {
  for (int word = from; word < to; ++word) {
    pixels[word] = (pixels[word] & 0xFF000000u) | blur_narrow(b.out[word]);
  }
}

// Steps j to j + kChainPixels - 1 of every segment's chain, from and into `state`, word k of b
// being pixel k of `pixels`. In the warm-up the results are let go but for the step before each
// segment's own pixels, kept in `settled`; after it they go to store_results. Unrolled whole, so
// that the chains' states and the vectors between the transposes stay in registers.
template <bool kWarmUp, int kGroups>
inline void blur_block(BlurRow& b, Pixel32* pixels, Chain (&state)[kGroups], int j, int length,
                       std::array<std::uint64_t, kBlurSegments>& settled) {
#pragma GCC unroll 8
  for (int g = 0; g < kGroups; ++g) {
    Chain sum[kChainPixels], pull[kChainPixels], out[kChainPixels];
#pragma GCC unroll 8
    for (int k = 0; k < kChainPixels; ++k) {
      const int word = (g * kChainPixels + k) * length + j;
      sum[k] = load_chain(&b.sum[word]);
      pull[k] = load_chain(&b.pull[word]);
    }
    transpose(sum);
    transpose(pull);
#pragma GCC unroll 8
    for (int k = 0; k < kChainPixels; ++k)
      out[k] = state[g] = chain_step(state[g], sum[k], pull[k]);
    if constexpr (kWarmUp) {
      if (j + kChainPixels == kBlurWarmUp)
        store_chain(&settled[g * kChainPixels], out[kChainPixels - 1]);
    } else {
      store_results(b, pixels, g * kChainPixels * length + j, length, out);
    }
  }
}

// One row's stretch: the words of b from pixel `base` of the row on, run as kGroups x kChainPixels
// segments of `length` pixels from word kBlurWarmUp on; the results into the row.
template <int kGroups>
void blur_segments(BlurRow& b, Pixel32* row_pixels, int base, int length) {
  constexpr int kSegments = kGroups * kChainPixels;
  Chain state[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    for (int k = 0; k < kChainPixels; ++k) {
      state[g][k] = blur_wide(row_pixels[base + (g * kChainPixels + k) * length - 1]);
    }
  }
  // Each segment's result at the last step before its own pixels.
  std::array<std::uint64_t, kBlurSegments> settled;
  Pixel32* pixels = row_pixels + base;
  int j = 0;
  for (; j < kBlurWarmUp; j += kChainPixels) blur_block<true>(b, pixels, state, j, length, settled);
  for (; j < kBlurWarmUp + length; j += kChainPixels)
    blur_block<false>(b, pixels, state, j, length, settled);
  flush_results(b, pixels, kBlurWarmUp, kBlurWarmUp + kSegments * length);
  for (int s = 1; s < kSegments; ++s) {
    const int from = kBlurWarmUp + s * length;
    std::uint64_t exact = blur_wide(pixels[from - 1]);
    if (same_channels(exact, settled[s])) continue;
    for (int word = from; word < from + length; ++word) {
      exact = blur_step(exact, b.sum[word], b.sum[word] >> 48, b.pull[word]);
      const Pixel32 result = blur_narrow(exact);
      if ((pixels[word] & 0x00FFFFFFu) == result) break;
      pixels[word] = (pixels[word] & 0xFF000000u) | result;
    }
  }
}

// Words k of `words` for k below kLanes: the low half from lane k of `low`, the high from `high`.
template <std::size_t... k>
inline void store_words_of(std::uint64_t* words, Pixels low, Pixels high,
                           std::index_sequence<k...>) {
  constexpr int kHalf = kLanes / 2;
  const Pixels first = __builtin_shufflevector(low, high, (k % 2 ? kLanes : 0) + k / 2 ...);
  const Pixels second =
      __builtin_shufflevector(low, high, (k % 2 ? kLanes : 0) + kHalf + k / 2 ...);
  std::memcpy(words, &first, sizeof first);
  std::memcpy(words + kHalf, &second, sizeof second);
}

// A namespace that stores the words better itself defines store_words as a plain function for
// its Pixels, which then takes precedence over this template.
template <typename Vector = Pixels>
inline void store_words(std::uint64_t* words, Vector low, Vector high) {
  store_words_of(words, low, high, std::make_index_sequence<kLanes>{});
}

// The row starting at pixel `row`, whose depths outside `blocks` are all empty.
void blur_row(BlurRow& b, FrameBuffer& frame, const DepthBuffer& depth, const Pixel32* picture,
              std::int32_t near, int row, DrawnBlocks blocks) {
  constexpr std::int32_t kMaxWeight = 255;
  // Both tests evaluated, without a branch between them, so that the passes over a row vectorise.
  const auto blurs = [near](std::int32_t z) { return (z > near) & (z != kDepthEmpty); };
  const Depths empty = Depths{} + kDepthEmpty;
  {
    // Only the stretch of the row from its first to its last blurred pixel changes; a row without
    // one is passed over. Its ends are found from each side of the drawn blocks, a vector of
    // depths at a time.
    const auto blurred_lanes = [&](int x) {
      const Depths z = load_depths(&depth[row + x]);
      return (z > near) & (z != empty);
    };
    static_assert(kDepthBlock % kLanes == 0);
    int first = blocks.begin;
    while (first < blocks.end && !any_lane(blurred_lanes(first))) first += kLanes;
    if (first >= blocks.end) return;
    int last = blocks.end - kLanes;
    while (!any_lane(blurred_lanes(last))) last -= kLanes;
    last += kLanes - 1;
    while (!blurs(depth[row + first])) ++first;
    while (!blurs(depth[row + last])) --last;
    // Segments of a whole number of vectors each cover the stretch; where they reach past the
    // row's end they start further left instead, over pixels the blur leaves as they are.
    constexpr int kFewUnit = kBlurFewGroups * kChainPixels * kChainPixels;
    const bool few = last - first < kFewUnit;
    const int segments = (few ? kBlurFewGroups : kBlurGroups) * kChainPixels;
    const int unit = segments * kChainPixels;
    const int length = (last - first + unit) / unit * kChainPixels;
    const int start = std::min(first, kFrameWidth - segments * length);
    const int end = start + segments * length;
    const int base = start - kBlurWarmUp;  // word k of b is pixel base + k of the row

    // Pixels before the row's start belong to the row above, final already: left as they are.
    int x = base;
    for (; x < 0; ++x) {
      b.sum[x - base] = 0;
      b.pull[x - base] = blur_wide(frame[row + x]) << 8;
    }
    // Everything but the left neighbour, for the whole stretch at once, a vector of pixels at a
    // time (and the stretch's tail one by one): blue and red in one 32-bit half of a word, green
    // and keep in the other, the halves then interleaved into words.
    const Depths nearest = Depths{} + near;
    const Pixels even = spread(0x00FF00FFu), green = spread(0x0000FF00u);
    const Pixels heaviest = spread(kMaxWeight);
    for (; x + kLanes <= end; x += kLanes) {
      const int i = row + x;
      const Depths z = load_depths(&depth[i]);
      const auto blurred = (z > nearest) & (z != empty);
      // z - near, in unsigned lanes where it cannot overflow, counts only where z > near.
      const Pixels beyond = __builtin_bit_cast(Pixels, z) - static_cast<std::uint32_t>(near);
      const Pixels right = load_pixels(&frame[i + 1]), above = load_pixels(&frame[i - kFrameWidth]);
      const Pixels below = load_pixels(&frame[i + kFrameWidth]);
      // keep is 256 - w where the pixel is blurred and 0 elsewhere; the pull's factor, w or 256,
      // is then 256 - keep.
      const Pixels keep = blurred ? 256u - (beyond < heaviest ? beyond : heaviest) : Pixels{};
      const Pixels blue_red = (right & even) + (above & even) + (below & even);
      const Pixels keep_high = keep << 16;
      const Pixels green_keep =
          ((right & green) + (above & green) + (below & green)) >> 8 | keep_high;
      store_words(&b.sum[x - base], blue_red, green_keep);
      // Both read whatever the depth, so that the pass needs no masked loads. A channel times at
      // most 256 stays within its lane. The top lane takes the pixel's fourth byte times 256 where
      // the results carry it (kPullFourthByte).
      const Pixels own = load_pixels(&frame[i]);
      const Pixels source = blurred ? load_pixels(picture + i) : own;
      // The products are taken in 16-bit lanes, which hold them, with the factor 256 - keep in
      // both halves of each pixel (keep is at most 256, so neither half borrows): a 16-bit
      // multiply costs less than a 32-bit one.
      const auto by_words = __builtin_bit_cast(Words, spread(0x01000100u) - (keep | keep_high));
      const auto times_by = [by_words](Pixels v) {
        return __builtin_bit_cast(Pixels, __builtin_bit_cast(Words, v) * by_words);
      };
      store_words(&b.pull[x - base], times_by(source & even),
                  times_by(source >> 8 & 255u) | (own & kPullFourthByte));
    }
    for (; x < end; ++x) {
      const int i = row + x;
      const std::int32_t z = depth[i];
      const bool blurred = blurs(z);
      const auto w = static_cast<std::uint32_t>(blurred ? std::min(z - near, kMaxWeight) : 0);
      const Pixel32 right = frame[i + 1], above = frame[i - kFrameWidth];
      const Pixel32 below = frame[i + kFrameWidth];
      const std::uint32_t keep = blurred ? 256 - w : 0;
      b.sum[x - base] = blur_word(
          (right & 0x00FF00FFu) + (above & 0x00FF00FFu) + (below & 0x00FF00FFu),
          ((right >> 8 & 0xFFu) + (above >> 8 & 0xFFu) + (below >> 8 & 0xFFu)) | keep << 16);
      const Pixel32 source = blurred ? picture[i] : frame[i];
      const std::uint32_t by = blurred ? w : 256;
      b.pull[x - base] = blur_word((source & 0x00FF00FFu) * by,
                                   (source >> 8 & 0xFFu) * by | (frame[i] & kPullFourthByte));
    }

    if (few) {
      blur_segments<kBlurFewGroups>(b, frame.data() + row, base, length);
    } else {
      blur_segments<kBlurGroups>(b, frame.data() + row, base, length);
    }
  }
}

// With `emptied` (the depth buffer itself), each row's entries are then made empty while they are
// at hand. Only the columns `drawn` names are read.
void blur_frame(FrameBuffer& frame, const DepthBuffer& depth, const DepthExtent& drawn,
                const Pixel32* picture, std::int32_t near, DepthBuffer* emptied) {
  BlurRow b;
  if (emptied) reset_blocks(*emptied, 0, drawn_blocks(drawn, 0));
  for (int y = 1; y < kFrameHeight - 1; ++y) {
    const DrawnBlocks blocks = drawn_blocks(drawn, y);
    if (blocks.begin >= blocks.end) continue;
    blur_row(b, frame, depth, picture, near, y * kFrameWidth, blocks);
    if (emptied) reset_blocks(*emptied, y, blocks);
  }
  if (emptied) reset_blocks(*emptied, kFrameHeight - 1, drawn_blocks(drawn, kFrameHeight - 1));
}

inline constexpr ComposeLanes kComposeLanes = {
    reset_depths, darken_frame, overlay_row, add_run, add_intensity_run, fog_frame, blur_frame};
