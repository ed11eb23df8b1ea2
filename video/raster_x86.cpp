// The vector fillers of x86-64: four pixels per SSE2 register, which every such processor has,
// eight per AVX2 register and sixteen per AVX-512 register, each compiled for its instructions
// here whatever the rest of the build targets and run only where the processor has them. The
// scan conversion is compiled along with each, for the same target. Elsewhere there are none, and
// the plain kernels draw.
#include "video/raster_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/pixel.h"
#include "core/target_region.h"
#include "core/types.h"
#include "video/fixed.h"

namespace {
namespace sse2 {

struct Lanes {
  using V = __m128i;
  static constexpr int kWidth = 4;
  static V splat(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  // base, base + step, base + 2 step, ... wrapping.
  static V ramp(std::uint32_t base, std::uint32_t step) {
    return _mm_setr_epi32(static_cast<int>(base), static_cast<int>(base + step),
                          static_cast<int>(base + 2 * step), static_cast<int>(base + 3 * step));
  }
  static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V both(V a, V b) { return _mm_and_si128(a, b); }
  // Signed, as the depths compare.
  static V greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  // a where the mask is set, b elsewhere.
  static V select(V mask, V a, V b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static V depth_of(V z) { return _mm_srai_epi32(z, 16); }
  static V texel_index(V u, V v) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), splat(0xFF00u)),
                        _mm_and_si128(_mm_srli_epi32(u, 16), splat(0xFFu)));
  }
  static V gather(const Pixel32* texels, V index) {
    alignas(16) std::uint32_t i[kWidth];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    return _mm_setr_epi32(static_cast<int>(texels[i[0]]), static_cast<int>(texels[i[1]]),
                          static_cast<int>(texels[i[2]]), static_cast<int>(texels[i[3]]));
  }
  // Blue, green and red each at most 255; the fourth byte 0.
  static V add_saturate(V a, V b) { return _mm_and_si128(_mm_adds_epu8(a, b), splat(0x00FFFFFFu)); }
};

#include "video/raster_scan.h"
#include "video/raster_lanes.h"

constexpr RasterFillers kFillers = fillers_with<Spans>();

}  // namespace sse2
}  // namespace

// Everything defined from here to the matching pop is compiled for AVX2.
DIMSK_TARGET_BEGIN("avx2")

namespace {
namespace avx2 {

struct Lanes {
  using V = __m256i;
  static constexpr int kWidth = 8;
  static V splat(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V ramp(std::uint32_t base, std::uint32_t step) {
    const V lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(splat(base), _mm256_mullo_epi32(splat(step), lanes));
  }
  static V load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V both(V a, V b) { return _mm256_and_si256(a, b); }
  static V greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
  static V depth_of(V z) { return _mm256_srai_epi32(z, 16); }
  static V texel_index(V u, V v) {
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 8), splat(0xFF00u)),
                           _mm256_and_si256(_mm256_srli_epi32(u, 16), splat(0xFFu)));
  }
  static V gather(const Pixel32* texels, V index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), index, 4);
  }
  static V add_saturate(V a, V b) {
    return _mm256_and_si256(_mm256_adds_epu8(a, b), splat(0x00FFFFFFu));
  }
};

#include "video/raster_scan.h"
#include "video/raster_lanes.h"

constexpr RasterFillers kFillers = fillers_with<Spans>();

}  // namespace avx2
}  // namespace

DIMSK_TARGET_END

// Everything defined from here to the matching pop is compiled for AVX-512 (with its byte and
// word instructions, for the saturating add).
DIMSK_TARGET_BEGIN("avx512f,avx512bw,avx512vl")

namespace {
namespace avx512 {

#include "video/raster_scan.h"

// Sixteen pixels to a register, and a mask register for the lanes that lie in the run. A run's
// groups start at its own first column rather than at a multiple of sixteen: lanes outside the
// run are masked off in every load and store (a masked-off lane neither reads nor writes, nor
// faults past the end of a buffer), so a run of up to sixteen columns, as most of a small
// triangle's are, is one group, and nothing outside the run is touched at all. The pixels under a
// depth-tested group are not even read: only the lanes that pass are written.
struct Spans {
  using V = __m512i;
  static constexpr int kWidth = 16;

  static V splat(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  // base, base + step, ... base + 15 step, wrapping: each lane's value after that many steps.
  static V ramp(std::uint32_t base, std::uint32_t step) {
    const V lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(splat(base), _mm512_mullo_epi32(splat(step), lanes));
  }
  // The first `columns` lanes, 1 <= columns <= kWidth.
  static __mmask16 first_lanes(int columns) {
    return static_cast<__mmask16>(0xFFFFu >> (kWidth - columns));
  }

  // Calls group(x, lanes) for each group of columns x_begin up to but not including x_end: whole
  // groups, then the last with the columns that remain; none for an empty run.
  template <typename Group>
  static void groups(int x_begin, int x_end, const Group& group) {
    if (x_begin >= x_end) return;
    int x = x_begin;
    for (; x_end - x > kWidth; x += kWidth) group(x, static_cast<__mmask16>(0xFFFFu));
    group(x, first_lanes(x_end - x));
  }

  // The lanes among `lanes` whose 16.16 depth is nearer than the depth buffer's: they receive
  // that depth, and the mask of them is returned.
  static __mmask16 depth_test(std::int32_t* depths, V z, __mmask16 lanes) {
    // The zero-masked shifts here and below: the plain ones read an undefined vector that the
    // compiler warns about.
    const V d = _mm512_maskz_srai_epi32(lanes, z, 16);
    const V old = _mm512_maskz_loadu_epi32(lanes, depths);
    const __mmask16 pass = _mm512_mask_cmpgt_epi32_mask(lanes, old, d);
    _mm512_mask_storeu_epi32(depths, pass, d);
    return pass;
  }

  static void flat(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    const V value = splat(colour);
    groups(x_begin, x_end,
           [&](int x, __mmask16 lanes) { _mm512_mask_storeu_epi32(row + x, lanes, value); });
  }

  static void additive(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    const V value = splat(colour);
    groups(x_begin, x_end, [&](int x, __mmask16 lanes) {
      const V old = _mm512_maskz_loadu_epi32(lanes, row + x);
      // Blue, green and red each at most 255; the fourth byte 0.
      const V sum = _mm512_and_si512(_mm512_adds_epu8(old, value), splat(0x00FFFFFFu));
      _mm512_mask_storeu_epi32(row + x, lanes, sum);
    });
  }

  static void flat_depth(Pixel32* row, std::int32_t* depth_row, int x_begin, int x_end,
                         std::uint32_t z, std::uint32_t dz, Pixel32 colour) {
    const V value = splat(colour);
    const V z_step = splat(dz * kWidth);
    V zs = ramp(z, dz);
    groups(x_begin, x_end, [&](int x, __mmask16 lanes) {
      const __mmask16 pass = depth_test(depth_row + x, zs, lanes);
      _mm512_mask_storeu_epi32(row + x, pass, value);
      zs = _mm512_add_epi32(zs, z_step);
    });
  }
};

// The textured filler stays the AVX2 one: written for this path (sixteen lanes, or eight with
// masks) it drew small triangles more slowly in the fill benchmarks, the compiler keeping its span
// drawer out of the row loop.
constexpr RasterFillers kFillers = {fill_flat_with<Spans>, fill_flat_depth_with<Spans>,
                                    avx2::kFillers.textured_depth, fill_additive_with<Spans>};

}  // namespace avx512
}  // namespace

DIMSK_TARGET_END

const RasterFillers* const kRasterFillersSse2 = &sse2::kFillers;
const RasterFillers* const kRasterFillersAvx2 = &avx2::kFillers;
const RasterFillers* const kRasterFillersAvx512 = &avx512::kFillers;

#else

const RasterFillers* const kRasterFillersSse2 = nullptr;
const RasterFillers* const kRasterFillersAvx2 = nullptr;
const RasterFillers* const kRasterFillersAvx512 = nullptr;

#endif
