// The vector caster of WebAssembly SIMD: two rows of rays per 128-bit register, as SSE2 takes
// them on x86-64, so it fills the two-lane slot in a browser build. Elsewhere this file is empty.
#include "raytrace/raytrace_rows.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
namespace simd128 {

struct Lanes {
  // Two doubles with the arithmetic operators; the intrinsics take the same bits as v128_t.
  using V = double __attribute__((vector_size(16)));
  static constexpr int kWidth = 2;
  static V set(double v) { return (V)wasm_f64x2_splat(v); }
  static V load(const double* p) { return (V)wasm_v128_load(p); }
  static void store(double* p, V v) { wasm_v128_store(p, (v128_t)v); }
  static V root(V v) { return (V)wasm_f64x2_sqrt((v128_t)v); }
  // Ordered comparisons: a NaN compares false, as in the plain path.
  static V greater(V a, V b) { return (V)wasm_f64x2_gt((v128_t)a, (v128_t)b); }
  static V less(V a, V b) { return (V)wasm_f64x2_lt((v128_t)a, (v128_t)b); }
  static bool any(V mask) { return wasm_v128_any_true((v128_t)mask); }
  // Bit r: lane r's mask is set.
  static int bits(V mask) { return static_cast<int>(wasm_i64x2_bitmask((v128_t)mask)); }
  static V magnitude(V v) { return (V)wasm_f64x2_abs((v128_t)v); }
  // a where the mask is set, b elsewhere.
  static V select(V mask, V a, V b) {
    return (V)wasm_v128_bitselect((v128_t)a, (v128_t)b, (v128_t)mask);
  }
  static void store_slots(V slots, std::int32_t* out) {
    const v128_t whole = wasm_i32x4_trunc_sat_f64x2_zero((v128_t)slots);
    out[0] = wasm_i32x4_extract_lane(whole, 0);
    out[1] = wasm_i32x4_extract_lane(whole, 1);
  }
};

#include "raytrace/raytrace_lanes.h"

}  // namespace simd128
}  // namespace

const RayRowCast kRayRowCastSse2 = simd128::row_cast;
const RayRowCast kRayRowCastAvx2 = nullptr;
const RayRowCast kRayRowCastAvx512 = nullptr;
const RayGridCast kRayGridCastSse2 = simd128::grid_cast;
const RayGridCast kRayGridCastAvx2 = nullptr;
const RayGridCast kRayGridCastAvx512 = nullptr;

#endif
