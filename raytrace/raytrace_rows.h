// Inside the ray caster: rows of corner samples, cast by the plain path or by one of the vector
// paths, which take two or four rows per register and give the very same samples.
#pragma once

#include <cstdint>

#include "raytrace/raytrace.h"

// Where the ray-sphere candidate starts, and what a miss counts as: farther than anything shown.
inline constexpr double kRayFar = 1e8;

// The sample of a ray whose nearest sphere is slot `hit`, or kRayMiss.
inline RaySample ray_sample_of(const RayScene& scene, std::int32_t hit) {
  if (hit == kRayMiss) return {scene.background, kRayMiss};
  return {scene.spheres[hit].colour, scene.spheres[hit].id};
}

// Each sphere seen from the eye as a cone around the line through its centre, for skipping the
// spheres that no ray of a fan of neighbouring rays can cross. Made once per frame, after
// raytrace_prepare.
struct RaySphereCones {
  std::int32_t count = 0;
  double axis_x[kRaySpheres] = {}, axis_y[kRaySpheres] = {}, axis_z[kRaySpheres] = {};  // unit
  double cos_half[kRaySpheres] = {}, sin_half[kRaySpheres] = {};  // of the cone's half-angle
  std::uint32_t always = 0;  // bit s: sphere s is tried by every ray (the eye inside or close)
};

RaySphereCones ray_sphere_cones(const RayScene& scene);

// Bit s set for every sphere that some ray of a fan may cross, the fan's directions being
// middle + v with |v| <= reach (any lengths). A sphere left out gives every ray of the fan a
// discriminant of at most 0 in the caster's own arithmetic.
std::uint32_t ray_fan_spheres(const RaySphereCones& cones, RayVector middle, double reach);

// Casts the kRaySampleColumns samples of one row into `row`: the first along `start`, each next
// one along its neighbour's direction plus `step` (never rebuilt from the row's start). The
// scene's per-sphere terms must be prepared and the cones made from them. The vector paths cast
// a frame as a grid (below); one row alone is cast in every lane.
using RayRowCast = void (*)(const RayScene& scene, const RaySphereCones& cones, RayVector start,
                            RayVector step, RaySample* row);

// The slot of the nearest sphere of every corner ray of a frame, row j's sample i at
// j x kRaySlotStride + i; the rows and columns past the grid's are room for the vector paths,
// which cast whole registers of rows.
inline constexpr int kRaySlotRows = 104;     // 101 rounded up to a multiple of 4
inline constexpr int kRaySlotStride = 168;   // 161 rounded up to a multiple of 8
static_assert(kRaySlotRows >= kRaySampleRows && kRaySlotStride >= kRaySampleColumns);

// Casts the kRaySlotRows rows of a frame into `slots`: row j's first direction is top_left plus
// `down` j times, each next one its neighbour's plus `across`, as the plain path adds them up.
// Each slot is that of the nearest sphere, or kRayMiss.
using RayGridCast = void (*)(const RayScene& scene, const RaySphereCones& cones,
                             RayVector top_left, RayVector across, RayVector down,
                             std::int8_t* slots);

// The vector paths: on x86-64 SSE2 runs on every such processor, AVX2 where
// __builtin_cpu_supports says so; a WebAssembly build with SIMD takes the two-lane slot with its
// own 128-bit caster. Null elsewhere.
extern const RayRowCast kRayRowCastSse2;
extern const RayRowCast kRayRowCastAvx2;
extern const RayGridCast kRayGridCastSse2;
extern const RayGridCast kRayGridCastAvx2;
