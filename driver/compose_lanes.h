// The bodies of the 2D passes, several pixels to a vector register. This file is included once for
// each vector width, inside a namespace that first defines the lane types:
//   Pixels  kLanes Pixel32 values        Bytes        their bytes
//   Depths  kLanes signed 32-bit depths  Words        their 16-bit halves
//                                        Intensities  kLanes 8-bit values
// and any_lane(Depths mask), whether any lane of a comparison is set.
// (compose.cpp: four pixels to a 16-byte vector for every processor, eight to a 32-byte one
// compiled for AVX2). The types are the compiler's plain vector types, which it lowers to the
// target's instructions. Every operation here gives, lane by lane, exactly what the per-pixel
// operation of core/pixel.h gives; the callers keep the geometry and the tails of rows.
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
    Intensities v;
    std::memcpy(&v, source + i, sizeof v);
    // Each intensity spread over the three channels of its pixel.
    const Pixels grey = __builtin_convertvector(v, Pixels) * 0x00010101u;
    store_pixels(target + i, add_saturate_lanes(load_pixels(target + i), grey));
  }
  for (; i < n; ++i) target[i] = add_saturate(target[i], source[i]);
}

void fog_frame(FrameBuffer& frame, DepthBuffer& depth, const Pixel32* picture, std::int32_t near,
               std::uint8_t weight) {
  const BlendWeights weights = blend_weights(weight);
  const Depths empty = Depths{} + kDepthEmpty;
  // A block whose entries are all empty already is neither fogged nor reset: nothing in it
  // changes, so it is only read. A block is one 64-byte line of depths.
  constexpr int kBlock = 16;
  static_assert(kBlock % kLanes == 0 && kFramePixels % kBlock == 0);
  for (int block = 0; block < kFramePixels; block += kBlock) {
    Depths drawn{};
    for (int i = block; i < block + kBlock; i += kLanes) drawn |= load_depths(&depth[i]) != empty;
    if (!any_lane(drawn)) continue;
    for (int i = block; i < block + kBlock; i += kLanes) {
      const Depths z = load_depths(&depth[i]);
      const auto fogged = __builtin_bit_cast(Pixels, (z > near) & (z != empty));
      const Pixels f = load_pixels(&frame[i]);
      store_pixels(&frame[i],
                   select_lanes(fogged, blend_lanes(f, load_pixels(picture + i), weights), f));
      std::memcpy(&depth[i], &empty, sizeof empty);
    }
  }
}

inline constexpr ComposeLanes kComposeLanes = {darken_frame, overlay_row, add_run,
                                               add_intensity_run, fog_frame};
