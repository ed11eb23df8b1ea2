// The vector fillers of x86-64: four pixels per SSE2 register, which every such processor has,
// and eight per AVX2 register, compiled for AVX2 here whatever the rest of the build targets and
// run only where the processor has it. The scan conversion is compiled along with each, for the
// same target. Elsewhere there are none, and the plain kernels draw.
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

const RasterFillers* const kRasterFillersSse2 = &sse2::kFillers;
const RasterFillers* const kRasterFillersAvx2 = &avx2::kFillers;

#else

const RasterFillers* const kRasterFillersSse2 = nullptr;
const RasterFillers* const kRasterFillersAvx2 = nullptr;

#endif
