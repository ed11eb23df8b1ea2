// The vector casters of x86-64: two rows of rays per SSE2 register, which every such processor
// has, four per AVX2 register and eight per AVX-512 register, each compiled for its instructions
// here whatever the rest of the build targets and run only where the processor has them.
// Elsewhere there are none, and the plain path casts.
#include "raytrace/raytrace_rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/target_region.h"
#include "core/vector_clones.h"

namespace {
namespace sse2 {

struct Lanes {
  using V = __m128d;
  static constexpr int kWidth = 2;
  static V set(double v) { return _mm_set1_pd(v); }
  static V load(const double* p) { return _mm_load_pd(p); }
  static void store(double* p, V v) { _mm_store_pd(p, v); }
  static V root(V v) { return _mm_sqrt_pd(v); }
  // Ordered comparisons: a NaN compares false, as in the plain path.
  static V greater(V a, V b) { return _mm_cmpgt_pd(a, b); }
  static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
  static bool any(V mask) { return _mm_movemask_pd(mask) != 0; }
  static int bits(V mask) { return _mm_movemask_pd(mask); }  // bit r: lane r's mask is set
  static V magnitude(V v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  // a where the mask is set, b elsewhere.
  static V select(V mask, V a, V b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  static void store_slots(V slots, std::int32_t* out) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(slots));
  }
};

#include "raytrace/raytrace_lanes.h"

}  // namespace sse2
}  // namespace

// Everything defined from here to the end of the region is compiled for AVX2.
DIMSK_AVX2_BEGIN

namespace {
namespace avx2 {

struct Lanes {
  using V = __m256d;
  static constexpr int kWidth = 4;
  static V set(double v) { return _mm256_set1_pd(v); }
  static V load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, V v) { _mm256_store_pd(p, v); }
  static V root(V v) { return _mm256_sqrt_pd(v); }
  static V greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static bool any(V mask) { return _mm256_movemask_pd(mask) != 0; }
  static int bits(V mask) { return _mm256_movemask_pd(mask); }
  static V magnitude(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
  static void store_slots(V slots, std::int32_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(slots));
  }
};

#include "raytrace/raytrace_lanes.h"

}  // namespace avx2
}  // namespace

DIMSK_AVX2_END

// Everything defined from here to the end of the region is compiled for AVX-512F. Its
// comparisons give mask registers, which select and test lanes directly.
DIMSK_TARGET_BEGIN("avx512f")

namespace {
namespace avx512 {

struct Lanes {
  using V = __m512d;
  static constexpr int kWidth = 8;
  static V set(double v) { return _mm512_set1_pd(v); }
  static V load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, V v) { _mm512_store_pd(p, v); }
  // The zero-masked forms with every lane kept: the plain ones start from an undefined register,
  // which GCC 12 takes for an uninitialised read.
  static V root(V v) { return _mm512_maskz_sqrt_pd(0xFF, v); }
  static __mmask8 greater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static __mmask8 less(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static bool any(__mmask8 mask) { return mask != 0; }
  static int bits(__mmask8 mask) { return mask; }
  static V magnitude(V v) { return _mm512_abs_pd(v); }
  static V select(__mmask8 mask, V a, V b) { return _mm512_mask_blend_pd(mask, b, a); }
  static void store_slots(V slots, std::int32_t* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvttpd_epi32(0xFF, slots));
  }
};

#include "raytrace/raytrace_lanes.h"

}  // namespace avx512
}  // namespace

DIMSK_TARGET_END

const RayRowCast kRayRowCastSse2 = sse2::row_cast;
const RayRowCast kRayRowCastAvx2 = avx2::row_cast;
const RayRowCast kRayRowCastAvx512 = avx512::row_cast;
const RayGridCast kRayGridCastSse2 = sse2::grid_cast;
const RayGridCast kRayGridCastAvx2 = avx2::grid_cast;
const RayGridCast kRayGridCastAvx512 = avx512::grid_cast;

#elif !defined(__wasm_simd128__)  // the browser build's two-lane caster: raytrace_wasm.cpp

const RayRowCast kRayRowCastSse2 = nullptr;
const RayRowCast kRayRowCastAvx2 = nullptr;
const RayRowCast kRayRowCastAvx512 = nullptr;
const RayGridCast kRayGridCastSse2 = nullptr;
const RayGridCast kRayGridCastAvx2 = nullptr;
const RayGridCast kRayGridCastAvx512 = nullptr;

#endif
