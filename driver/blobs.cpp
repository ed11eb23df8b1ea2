// Glowing blobs: blob picture, blob drawing, quadrant echoes and the glow over the frame.
#include "driver/blobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/processor.h"
#include "core/vector_clones.h"
#include "driver/compose.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr int kBlobRadius = 128;
constexpr float kProfileScale = 1.0f / 16384.0f;  // squared distance to s: 1 at radius 128
constexpr float kProfileMaxS = 0.9f;              // the rim beyond radius ~121 stays flat
constexpr float kCoreS = 0.02f;                   // inside it (radius below 19) the core is lit
constexpr int kCoreBoost = 32;
constexpr int kProfileFloor = 4;  // the rim's 7 is 32 x 0.1 over this floor
constexpr int kSmoothPasses = 2;

constexpr int kFixedOne = 65536;  // blob coordinates step in 8.8 over 256 entries
constexpr int kQuadrantWidth = kFrameWidth / 2;
constexpr int kQuadrantHeight = kFrameHeight / 2;

std::uint8_t add_byte(std::uint8_t a, std::uint8_t b) {
  const int sum = a + b;
  return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

}  // namespace

std::uint8_t blob_profile(int d2, float a, float b) {
  if (d2 > kBlobRadius * kBlobRadius) return 0;
  float s = static_cast<float>(d2) * kProfileScale;
  if (s > kProfileMaxS) s = kProfileMaxS;
  const int k = s < kCoreS ? kCoreBoost : 0;
  const float base = 1.0f - s / a;
  const double p = std::exp2(static_cast<double>(b) * std::log2(static_cast<double>(base)));
  const double value = 128.0 * p + k + 32.0 * (1.0 - static_cast<double>(s)) + kProfileFloor;
  return static_cast<std::uint8_t>(static_cast<int>(value) & 255);
}

void blob_table_smooth(BlobPicture picture) {
  for (int n = kBlobSide; n < kBlobPixels - kBlobSide; ++n) {
    const int sum =
        picture[n - kBlobSide] + picture[n - 1] + picture[n + 1] + picture[n + kBlobSide];
    picture[n] = static_cast<std::uint8_t>(sum >> 2);
  }
}

void blob_table_build(BlobPicture picture, float a, float b) {
  for (int i = 0; i < kBlobSide; ++i) {
    for (int j = 0; j < kBlobSide; ++j) {
      const int d2 = (j - kBlobRadius) * (j - kBlobRadius) + (i - kBlobRadius) * (i - kBlobRadius);
      picture[i * kBlobSide + j] = blob_profile(d2, a, b);
    }
  }
  for (int pass = 0; pass < kSmoothPasses; ++pass) blob_table_smooth(picture);
}

namespace {

// The part of one blob that falls inside the plane: its rows i_begin .. i_end - 1 and columns
// j_begin .. j_end - 1, the blob's row i landing on plane row top + i. The rest is stepped over.
struct BlobClip {
  int step;
  std::int64_t top;
  std::int64_t left;
  int i_begin;
  int i_end;
  int j_begin;
  int j_end;
};

// False when nothing of the blob is inside the plane.
bool blob_clip(int x, int y, int size, BlobClip& clip) {
  if (size <= 0) return false;
  const int half = size / 2;
  clip.step = kFixedOne / size;
  clip.top = static_cast<std::int64_t>(y) - half;
  clip.left = static_cast<std::int64_t>(x) - half;
  clip.i_begin = static_cast<int>(std::clamp<std::int64_t>(-clip.top, 0, size));
  clip.i_end = static_cast<int>(std::clamp<std::int64_t>(kFrameHeight - clip.top, 0, size));
  clip.j_begin = static_cast<int>(std::clamp<std::int64_t>(-clip.left, 0, size));
  clip.j_end = static_cast<int>(std::clamp<std::int64_t>(kFrameWidth - clip.left, 0, size));
  return clip.i_begin < clip.i_end && clip.j_begin < clip.j_end;
}

// i x step and j x step stay below 65,536, so every coordinate is an entry of the picture, and
// every column below 256 whatever the size.
const std::uint8_t* blob_source_row(const BlobClip& clip, const std::uint8_t* picture, int i) {
  return picture + (((i * clip.step) >> 8) & 255) * kBlobSide;
}

std::uint8_t* blob_target_row(const BlobClip& clip, std::uint8_t* plane, int i) {
  return plane + (clip.top + i) * kFrameWidth + (clip.left + clip.j_begin);
}

// The picture column of each plane column is the same on every row, so it is worked out once;
// each row then gathers its entries and adds them in a second, straight loop that vectorises.
DIMSK_VECTOR_CLONES void blob_rows_plain(const BlobClip& clip, const std::uint8_t* picture,
                                         std::uint8_t* plane) {
  // Byte stores may alias anything, so what every row reads is held in locals, not in `clip`.
  const BlobClip at = clip;
  const int columns = at.j_end - at.j_begin;
  std::array<std::uint8_t, kFrameWidth> column_of;
  for (int k = 0; k < columns; ++k)
    column_of[k] = static_cast<std::uint8_t>(((at.j_begin + k) * at.step) >> 8);
  std::array<std::uint8_t, kFrameWidth> row;
  for (int i = at.i_begin; i < at.i_end; ++i) {
    const std::uint8_t* source = blob_source_row(at, picture, i);
    std::uint8_t* target = blob_target_row(at, plane, i);
    for (int k = 0; k < columns; ++k) row[k] = source[column_of[k]];
    for (int k = 0; k < columns; ++k) target[k] = add_byte(target[k], row[k]);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DIMSK_BLOBS_X86 1

// A picture row is 256 bytes, four 64-byte registers. One two-register byte permute looks 64
// columns up in either half of the row by the column's low seven bits; its top bit picks the half.
// The column indices are the same on every row, so they and their half masks are made once.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void blob_rows_permute(
    const BlobClip& clip, const std::uint8_t* picture, std::uint8_t* plane) {
  constexpr int kLanes = 64;
  constexpr int kMaxChunks = kFrameWidth / kLanes;
  const int columns = clip.j_end - clip.j_begin;
  const int chunks = (columns + kLanes - 1) / kLanes;
  alignas(kLanes) std::array<std::uint8_t, kFrameWidth> column_of{};
  for (int k = 0; k < columns; ++k)
    column_of[k] = static_cast<std::uint8_t>(((clip.j_begin + k) * clip.step) >> 8);
  __m512i index[kMaxChunks];
  __mmask64 upper_half[kMaxChunks];
  for (int c = 0; c < chunks; ++c) {
    index[c] = _mm512_load_si512(column_of.data() + c * kLanes);
    upper_half[c] = _mm512_movepi8_mask(index[c]);
  }
  const int last_width = columns - (chunks - 1) * kLanes;
  const __mmask64 last_columns =
      last_width == kLanes ? ~__mmask64{0} : (__mmask64{1} << last_width) - 1;

  // Byte stores may alias anything, so what every row reads is held in locals, not in `clip`.
  const BlobClip at = clip;
  if (chunks == 1) {
    const __m512i columns_of = index[0];
    const __mmask64 upper = upper_half[0];
    for (int i = at.i_begin; i < at.i_end; ++i) {
      const std::uint8_t* source = blob_source_row(at, picture, i);
      std::uint8_t* to = blob_target_row(at, plane, i);
      const __m512i lower_entries = _mm512_permutex2var_epi8(_mm512_loadu_si512(source), columns_of,
                                                             _mm512_loadu_si512(source + kLanes));
      const __m512i upper_entries =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(source + 2 * kLanes), columns_of,
                                   _mm512_loadu_si512(source + 3 * kLanes));
      const __m512i entries = _mm512_mask_blend_epi8(upper, lower_entries, upper_entries);
      const __m512i under = _mm512_maskz_loadu_epi8(last_columns, to);
      _mm512_mask_storeu_epi8(to, last_columns, _mm512_adds_epu8(under, entries));
    }
    return;
  }
  for (int i = at.i_begin; i < at.i_end; ++i) {
    const std::uint8_t* source = blob_source_row(at, picture, i);
    const __m512i quarter0 = _mm512_loadu_si512(source);
    const __m512i quarter1 = _mm512_loadu_si512(source + kLanes);
    const __m512i quarter2 = _mm512_loadu_si512(source + 2 * kLanes);
    const __m512i quarter3 = _mm512_loadu_si512(source + 3 * kLanes);
    std::uint8_t* target = blob_target_row(at, plane, i);
    for (int c = 0; c < chunks; ++c) {
      const __m512i lower = _mm512_permutex2var_epi8(quarter0, index[c], quarter1);
      const __m512i upper = _mm512_permutex2var_epi8(quarter2, index[c], quarter3);
      const __m512i entries = _mm512_mask_blend_epi8(upper_half[c], lower, upper);
      const __mmask64 drawn = c == chunks - 1 ? last_columns : ~__mmask64{0};
      std::uint8_t* to = target + c * kLanes;
      const __m512i under = _mm512_maskz_loadu_epi8(drawn, to);
      _mm512_mask_storeu_epi8(to, drawn, _mm512_adds_epu8(under, entries));
    }
  }
}

#endif

#if defined(DIMSK_BLOBS_X86) || defined(__wasm_simd128__)

// The picture columns of a blob's row climb with the plane columns, so a few neighbouring plane
// columns read inside one 16-byte window of the picture row. The columns are cut into such runs
// (never across a 16-column block of the row), and each run is one load and one byte shuffle
// that puts its entries at their places in the block, the other places left 0 for the next run
// (a place of 0x80 picks nothing, on x86 and in WebAssembly alike). The runs depend on the
// columns only, so they are made once for all rows.
constexpr int kShuffleBlock = 16;

struct BlobRuns {
  int columns = 0;
  int blocks = 0;
  // A block past the blob's last column adds 0 there, so whole blocks may be added as long as
  // the last row's stay inside the plane; otherwise the rows go through a buffer.
  bool whole_blocks = false;
  alignas(kShuffleBlock) std::uint8_t places[kFrameWidth][kShuffleBlock];
  std::array<int, kFrameWidth> window;                        // where each run's load starts
  std::array<int, kFrameWidth / kShuffleBlock + 1> block_runs;  // runs of block b: [b], [b + 1])
};

void blob_runs_build(const BlobClip& at, std::uint8_t* plane, BlobRuns& r) {
  constexpr int kLastWindow = kBlobSide - kShuffleBlock;  // a window never reads past its row
  r.columns = at.j_end - at.j_begin;
  r.blocks = (r.columns + kShuffleBlock - 1) / kShuffleBlock;
  r.block_runs[0] = 0;
  int runs = 0;
  for (int b = 0; b < r.blocks; ++b) {
    int k = b * kShuffleBlock;
    const int block_end = std::min(r.columns, k + kShuffleBlock);
    while (k < block_end) {
      const int from = std::min(((at.j_begin + k) * at.step) >> 8, kLastWindow);
      std::fill_n(r.places[runs], kShuffleBlock, std::uint8_t{0x80});
      for (; k < block_end; ++k) {
        const int offset = (((at.j_begin + k) * at.step) >> 8) - from;
        if (offset >= kShuffleBlock) break;
        r.places[runs][k - b * kShuffleBlock] = static_cast<std::uint8_t>(offset);
      }
      r.window[runs] = from;
      ++runs;
    }
    r.block_runs[b + 1] = runs;
  }
  r.whole_blocks =
      blob_target_row(at, plane, at.i_end - 1) + r.blocks * kShuffleBlock <= plane + kFramePixels;
}

// Every row of the blob through the runs, with the byte operations of a 16-byte register:
// `Bytes` has V, zero(), load(p), store(p, v), shuffle(bytes, places), either(a, b) and
// add_saturate(a, b).
template <typename Bytes>
inline __attribute__((always_inline)) void blob_rows_through(const BlobClip& at,
                                                             const BlobRuns& r,
                                                             const std::uint8_t* picture,
                                                             std::uint8_t* plane) {
  using V = typename Bytes::V;
  alignas(kShuffleBlock) std::array<std::uint8_t, kFrameWidth> row;
  for (int i = at.i_begin; i < at.i_end; ++i) {
    const std::uint8_t* source = blob_source_row(at, picture, i);
    std::uint8_t* target = blob_target_row(at, plane, i);
    for (int b = 0; b < r.blocks; ++b) {
      V entries = Bytes::zero();
      for (int run = r.block_runs[b]; run < r.block_runs[b + 1]; ++run) {
        const V bytes = Bytes::load(source + r.window[run]);
        entries = Bytes::either(entries, Bytes::shuffle(bytes, Bytes::load(r.places[run])));
      }
      if (r.whole_blocks) {
        std::uint8_t* to = target + b * kShuffleBlock;
        Bytes::store(to, Bytes::add_saturate(Bytes::load(to), entries));
      } else {
        Bytes::store(row.data() + b * kShuffleBlock, entries);
      }
    }
    if (!r.whole_blocks) {
      for (int k = 0; k < r.columns; ++k) target[k] = add_byte(target[k], row[k]);
    }
  }
}

#ifdef DIMSK_BLOBS_X86

struct Ssse3Bytes {
  using V = __m128i;
  static V zero() { return _mm_setzero_si128(); }
  static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static V add_saturate(V a, V b) { return _mm_adds_epu8(a, b); }
  static V shuffle(V bytes, V places) __attribute__((target("ssse3"))) {
    return _mm_shuffle_epi8(bytes, places);
  }
};

__attribute__((target("ssse3"))) void blob_rows_shuffle(const BlobClip& clip,
                                                        const std::uint8_t* picture,
                                                        std::uint8_t* plane) {
  const BlobClip at = clip;
  BlobRuns runs;
  blob_runs_build(at, plane, runs);
  blob_rows_through<Ssse3Bytes>(at, runs, picture, plane);
}

#else
#define DIMSK_BLOBS_WASM 1

struct WasmBytes {
  using V = v128_t;
  static V zero() { return wasm_i8x16_splat(0); }
  static V load(const void* p) { return wasm_v128_load(p); }
  static void store(void* p, V v) { wasm_v128_store(p, v); }
  static V either(V a, V b) { return wasm_v128_or(a, b); }
  static V add_saturate(V a, V b) { return wasm_u8x16_add_sat(a, b); }
  // A place past 15 picks 0, as pshufb's top bit does.
  static V shuffle(V bytes, V places) { return wasm_i8x16_swizzle(bytes, places); }
};

void blob_rows_shuffle(const BlobClip& clip, const std::uint8_t* picture, std::uint8_t* plane) {
  const BlobClip at = clip;
  BlobRuns runs;
  blob_runs_build(at, plane, runs);
  blob_rows_through<WasmBytes>(at, runs, picture, plane);
}

#endif
#endif

}  // namespace

bool blob_path_available(BlobPath path) {
  switch (path) {
    case BlobPath::kShuffle:
#ifdef DIMSK_BLOBS_WASM
      return true;  // the build itself asked for WebAssembly's vector instructions
#else
      return processor_has_ssse3();
#endif
    case BlobPath::kPermute: return processor_has_avx512vbmi();
    case BlobPath::kPlain:
      break;
  }
  return true;
}

void blob_draw_path([[maybe_unused]] BlobPath path, int x, int y, int size,
                    ConstBlobPicture picture, IntensityPlane plane) {
  BlobClip clip;
  if (!blob_clip(x, y, size, clip)) return;
#ifdef DIMSK_BLOBS_X86
  if (path == BlobPath::kPermute && blob_path_available(path)) {
    blob_rows_permute(clip, picture.data(), plane.data());
    return;
  }
#endif
#if defined(DIMSK_BLOBS_X86) || defined(DIMSK_BLOBS_WASM)
  if (path == BlobPath::kShuffle && blob_path_available(path)) {
    blob_rows_shuffle(clip, picture.data(), plane.data());
    return;
  }
#endif
  blob_rows_plain(clip, picture.data(), plane.data());
}

void blob_draw(int x, int y, int size, ConstBlobPicture picture, IntensityPlane plane) {
  static const BlobPath widest = blob_path_available(BlobPath::kPermute)   ? BlobPath::kPermute
                                 : blob_path_available(BlobPath::kShuffle) ? BlobPath::kShuffle
                                                                           : BlobPath::kPlain;
  blob_draw_path(widest, x, y, size, picture, plane);
}

DIMSK_VECTOR_CLONES void quadrant_echo(int column_offset, int row_offset,
                                       ConstIntensityPlane source, IntensityPlane destination) {
  // Only the four quadrants are echo targets; any other corner would leave the plane.
  if (column_offset < 0 || column_offset > kFrameWidth - kQuadrantWidth || row_offset < 0 ||
      row_offset > kFrameHeight - kQuadrantHeight) {
    return;
  }
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = source.data() + 2 * i * kFrameWidth;
    std::uint8_t* to = destination.data() + (row_offset + i) * kFrameWidth + column_offset;
    for (int j = 0; j < kQuadrantWidth; ++j) {
      to[j] = add_byte(to[j], static_cast<std::uint8_t>(from[2 * j] >> 1));
    }
  }
}

namespace {

constexpr int kQuadrantPixels = kQuadrantWidth * kQuadrantHeight;

// The two passes of echoes worked from the swarm alone. Pass one adds to each pixel E1, the
// halved sample of the swarm P0 at twice its place in its quadrant; pass two adds E2, the halved
// sample of that result P1 = P0 + E1, so E2 at (i, j) is (P0 at (2i, 2j) + E1 there) halved.
// Both are quadrant-sized, and so are made first; each pixel then takes its two sums in the
// passes' order, saturating after each, and the light goes straight onto the frame: one pass
// over the plane and the frame where the copies and echoes took five.
struct GlowEchoes {
  std::uint8_t* first;   // E1, 320 x 200
  std::uint8_t* second;  // E2, 320 x 200
};

// Quadrant row of the echoes that frame row y takes: (y mod 200) x 320.
int echo_row(int y) { return (y % kQuadrantHeight) * kQuadrantWidth; }

DIMSK_VECTOR_CLONES void glow_echoes_plain(const std::uint8_t* swarm, GlowEchoes echoes) {
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = swarm + 2 * i * kFrameWidth;
    std::uint8_t* to = echoes.first + i * kQuadrantWidth;
    for (int j = 0; j < kQuadrantWidth; ++j) to[j] = static_cast<std::uint8_t>(from[2 * j] >> 1);
  }
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = swarm + 2 * i * kFrameWidth;
    // (2i, 2j) lies in quadrant row (2i) mod 200 and column (2j) mod 320 of the first echo.
    const std::uint8_t* echo = echoes.first + echo_row(2 * i);
    std::uint8_t* to = echoes.second + i * kQuadrantWidth;
    for (int j0 = 0; j0 < kQuadrantWidth; j0 += kQuadrantWidth / 2) {
      for (int j = j0; j < j0 + kQuadrantWidth / 2; ++j) {
        const std::uint8_t echoed = add_byte(from[2 * j], echo[2 * (j - j0)]);
        to[j] = static_cast<std::uint8_t>(echoed >> 1);
      }
    }
  }
}

// The frame becomes the picture under it (which may be the frame itself) plus the light.
DIMSK_VECTOR_CLONES void glow_light_plain(std::uint8_t* plane, GlowEchoes echoes,
                                          const Pixel32* under, Pixel32* frame) {
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x0 = 0; x0 < kFrameWidth; x0 += kQuadrantWidth) {
      const int at = y * kFrameWidth + x0;
      const std::uint8_t* e1 = echoes.first + echo_row(y);
      const std::uint8_t* e2 = echoes.second + echo_row(y);
      for (int j = 0; j < kQuadrantWidth; ++j) {
        const std::uint8_t v = add_byte(add_byte(plane[at + j], e1[j]), e2[j]);
        plane[at + j] = v;
        frame[at + j] = add_saturate(under[at + j], v);
      }
    }
  }
}

#ifdef DIMSK_BLOBS_X86

#define DIMSK_AVX2 __attribute__((target("avx2")))

DIMSK_AVX2 __m256i load32(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

DIMSK_AVX2 void store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Bytes 0, 2, .. 62 of p, in order.
DIMSK_AVX2 __m256i even_bytes(const std::uint8_t* p) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i packed =
      _mm256_packus_epi16(_mm256_and_si256(load32(p), low), _mm256_and_si256(load32(p + 32), low));
  return _mm256_permute4x64_epi64(packed, 0xD8);  // packing interleaves the two 128-bit halves
}

DIMSK_AVX2 __m256i halved(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 1), _mm256_set1_epi8(0x7F));
}

constexpr int kAvx2Lanes = 32;
static_assert(kQuadrantWidth % (2 * kAvx2Lanes) == 0, "half a quadrant row is whole registers");

DIMSK_AVX2 void glow_echoes_avx2(const std::uint8_t* swarm, GlowEchoes echoes) {
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = swarm + 2 * i * kFrameWidth;
    std::uint8_t* to = echoes.first + i * kQuadrantWidth;
    for (int j = 0; j < kQuadrantWidth; j += kAvx2Lanes) {
      store32(to + j, halved(even_bytes(from + 2 * j)));
    }
  }
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = swarm + 2 * i * kFrameWidth;
    const std::uint8_t* echo = echoes.first + echo_row(2 * i);
    std::uint8_t* to = echoes.second + i * kQuadrantWidth;
    for (int j0 = 0; j0 < kQuadrantWidth; j0 += kQuadrantWidth / 2) {
      for (int j = j0; j < j0 + kQuadrantWidth / 2; j += kAvx2Lanes) {
        const __m256i echoed =
            _mm256_adds_epu8(even_bytes(from + 2 * j), even_bytes(echo + 2 * (j - j0)));
        store32(to + j, halved(echoed));
      }
    }
  }
}

// 32 pixels at a time: the plane's bytes summed in one register, then each eight of them widened
// to one per pixel and spread over blue, green and red, the fourth byte left 0.
DIMSK_AVX2 void glow_light_avx2(std::uint8_t* plane, GlowEchoes echoes, const Pixel32* under,
                                Pixel32* frame) {
  const __m256i grey =
      _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0, -128,
                       4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; x += kAvx2Lanes) {
      const int j = echo_row(y) + x % kQuadrantWidth;
      const int at = y * kFrameWidth + x;
      const __m256i once = _mm256_adds_epu8(load32(plane + at), load32(echoes.first + j));
      const __m256i light = _mm256_adds_epu8(once, load32(echoes.second + j));
      store32(plane + at, light);
      const __m128i halves[2] = {_mm256_castsi256_si128(light), _mm256_extracti128_si256(light, 1)};
      for (int k = 0; k < 4; ++k) {
        const __m128i eight = k % 2 == 0 ? halves[k / 2] : _mm_srli_si128(halves[k / 2], 8);
        const __m256i spread = _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(eight), grey);
        const __m256i pixels = _mm256_and_si256(load32(under + at + 8 * k), colour);
        store32(frame + at + 8 * k, _mm256_adds_epu8(pixels, spread));
      }
    }
  }
}

#undef DIMSK_AVX2

// 64 pixels at a time: the plane's 64 bytes summed in one register, then each sixteen of them
// permuted out to one per pixel over blue, green and red; the fourth byte is masked to 0.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void glow_light_avx512(std::uint8_t* plane,
                                                                              GlowEchoes echoes,
                                                                              const Pixel32* under,
                                                                              Pixel32* frame) {
  constexpr int kLanes = 64;
  constexpr int kPixelsPerRegister = kLanes / 4;
  static_assert(kQuadrantWidth % kLanes == 0, "a quadrant row is whole registers");
  constexpr __mmask64 kColour = 0x7777777777777777u;
  // Byte 4p + c of group k is plane byte 16k + p.
  __m512i spread[4];
  for (int k = 0; k < 4; ++k) {
    alignas(kLanes) std::uint8_t index[kLanes];
    for (int b = 0; b < kLanes; ++b)
      index[b] = static_cast<std::uint8_t>(kPixelsPerRegister * k + b / 4);
    spread[k] = _mm512_load_si512(index);
  }
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; x += kLanes) {
      const int j = echo_row(y) + x % kQuadrantWidth;
      const int at = y * kFrameWidth + x;
      const __m512i once =
          _mm512_adds_epu8(_mm512_loadu_si512(plane + at), _mm512_loadu_si512(echoes.first + j));
      const __m512i light = _mm512_adds_epu8(once, _mm512_loadu_si512(echoes.second + j));
      _mm512_storeu_si512(plane + at, light);
      for (int k = 0; k < 4; ++k) {
        const __m512i grey = _mm512_maskz_permutexvar_epi8(kColour, spread[k], light);
        const int pixel = at + kPixelsPerRegister * k;
        _mm512_storeu_si512(frame + pixel, _mm512_maskz_adds_epu8(
                                               kColour, _mm512_loadu_si512(under + pixel), grey));
      }
    }
  }
}

#endif

void glow_light_path([[maybe_unused]] GlowPath path, IntensityPlane plane, GlowScratch& scratch,
                     const Pixel32* under, FrameBuffer& frame) {
  static_assert(2 * kQuadrantPixels <= kFramePixels, "both echoes fit in the scratch plane");
  const GlowEchoes echoes{scratch.data(), scratch.data() + kQuadrantPixels};
#ifdef DIMSK_BLOBS_X86
  if (path == GlowPath::kAvx512 && glow_path_available(path)) {
    glow_echoes_avx2(plane.data(), echoes);
    glow_light_avx512(plane.data(), echoes, under, frame.data());
    return;
  }
  if (path == GlowPath::kAvx2 && glow_path_available(path)) {
    glow_echoes_avx2(plane.data(), echoes);
    glow_light_avx2(plane.data(), echoes, under, frame.data());
    return;
  }
#endif
  glow_echoes_plain(plane.data(), echoes);
  glow_light_plain(plane.data(), echoes, under, frame.data());
}

GlowPath glow_widest_path() {
  static const GlowPath widest = glow_path_available(GlowPath::kAvx512) ? GlowPath::kAvx512
                                 : glow_path_available(GlowPath::kAvx2) ? GlowPath::kAvx2
                                                                        : GlowPath::kPlain;
  return widest;
}

}  // namespace

bool glow_path_available(GlowPath path) {
  switch (path) {
    case GlowPath::kAvx512: return processor_has_avx512vbmi();
    case GlowPath::kAvx2: return processor_has_avx2();
    case GlowPath::kPlain:
      break;
  }
  return true;
}

void glow_apply_path(GlowPath path, IntensityPlane plane, GlowScratch& scratch,
                     FrameBuffer& frame) {
  glow_light_path(path, plane, scratch, frame.data(), frame);
}

void glow_apply(IntensityPlane plane, GlowScratch& scratch, FrameBuffer& frame) {
  glow_light_path(glow_widest_path(), plane, scratch, frame.data(), frame);
}

void glow_apply_over(IntensityPlane plane, GlowScratch& scratch,
                     std::span<const Pixel32, kFramePixels> picture, FrameBuffer& frame) {
  glow_light_path(glow_widest_path(), plane, scratch, picture.data(), frame);
}
