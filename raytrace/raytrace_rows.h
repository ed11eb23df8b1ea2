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

// The most lanes a vector caster takes at once (AVX-512's eight doubles): what it reads a register
// at a time, cone slots and rows of rays, is padded to a whole number of them.
inline constexpr int kRayWidestLanes = 8;
constexpr int ray_whole_registers(int n) {
  return (n + kRayWidestLanes - 1) / kRayWidestLanes * kRayWidestLanes;
}

inline constexpr int kRayConeSlots = ray_whole_registers(kRaySpheres);

// Columns of a band of rows that the vector casters bound together, as one fan: a tile's slots
// of one row are one 64-bit word.
inline constexpr int kRayTile = 8;

// Each sphere seen from the eye as a cone around the line through its centre, for skipping the
// spheres that no ray of a fan of neighbouring rays can cross. Made once per frame, after
// raytrace_prepare.
struct RaySphereCones {
  std::int32_t count = 0;
  // Padded to whole registers of eight; the slots past the spheres stay 0.
  alignas(64) double axis_x[kRayConeSlots] = {}, axis_y[kRayConeSlots] = {},
      axis_z[kRayConeSlots] = {};  // unit, from the centre toward the eye
  alignas(64) double cos_half[kRayConeSlots] = {},
      sin_half[kRayConeSlots] = {};  // of the cone's half-angle
  std::uint32_t always = 0;  // bit s: sphere s is tried by every ray (the eye inside or close)
  // Bit s: a ray that crosses sphere s's line is sure to be given it where no other sphere is
  // crossed (the nearer root is then below kRayFar, |2oc| being at most kRaySureReach).
  std::uint32_t sure_hits = 0;
  // Bounds of the candidate -b - sqrt(disc) of a ray that crosses the sphere in front of the eye
  // (twice the distance to the nearer root): at least 2 (|oc| - radius), at most twice the
  // length of a tangent from the eye, each widened by far more than the caster's rounding.
  double nearest[kRaySpheres] = {}, farthest[kRaySpheres] = {};
  // Bit s: which side of sphere s's tangents a ray lies can be told before it is normalised (see
  // kRaySideMargin); k widened by kRaySideMargin x |2oc|^2 either way is then in crossed_above[s]
  // and passed_below[s].
  std::uint32_t sided = 0;
  double crossed_above[kRaySpheres] = {}, passed_below[kRaySpheres] = {};
};

// For a ray along D (any length) and a sphere whose cone is bounded, the caster's test of the
// normalised ray, b^2 - k above 0, is that of (D . 2oc)^2 - k |D|^2 divided by |D|^2. The
// caster's b^2 - k is rounded by at most some 2^-48 |2oc|^2 (k being below |2oc|^2, b at most
// |2oc| in size), the unnormalised form by at most some 2^-49 |D|^2 |2oc|^2: where that form lies
// farther than this times |D|^2 |2oc|^2 from 0, the caster's test is sure to come out on the same
// side, and no division or square root is needed to tell which. The widened k is rounded by some
// 2^-53 |2oc|^2 itself, and comparing (D . 2oc)^2 with it times |D|^2 rounds no more than the
// difference would.
inline constexpr double kRaySideMargin = 1e-9;
// |2oc|^2 and |D|^2 within these, so that neither the products nor their rounding leave the
// doubles' normal range.
inline constexpr double kRaySideLeast = 1e-90;
inline constexpr double kRaySideMost = 1e90;

// With |d| = 1 (to rounding), b = d . 2oc is at most |2oc| (1 + 1e-15) in size, and the nearer
// root -b - sqrt(disc) rounds to at most -b: far below kRayFar for |2oc| up to this.
inline constexpr double kRaySureReach = 1e7;

RaySphereCones ray_sphere_cones(const RayScene& scene);

// What a fan of rays may meet, the fan's directions being middle + v with |v| <= reach (any
// lengths).
struct RayFan {
  // Bit s set for every sphere that some ray of the fan may cross. A sphere left out gives every
  // ray of the fan a discriminant of at most 0 in the caster's own arithmetic.
  std::uint32_t spheres = 0;
  // Bit s set for a sphere of sure_hits whose line every ray of the fan crosses, with a
  // discriminant above 0 in the caster's own arithmetic.
  std::uint32_t inside = 0;
  // The sphere every ray of the fan is sure to hit, or kRayMiss where that is not known: one
  // that every ray crosses and that is either the only one the fan may meet, or, with all of
  // them in front of the eye, nearer along every ray than any other can be.
  std::int32_t hit = kRayMiss;
};
// The bounds of a fan, the fan's directions being middle + v with |v| <= reach: a ray m + v
// makes with m an angle a whose sine is |m x v| / (|m| |m + v|), at most reach / (|m| - reach).
// A sphere's line test can pass for a ray only where the angle between the ray's line and the
// sphere's centre is below the sphere's half-angle b, so the fan may meet the sphere only where
// the angle between m's line and the centre is below a + b; the line, not the ray, so the cosine
// is taken without its sign (a sphere behind the eye counts). Likewise every ray's line passes the
// test where that angle is below b - a. The cone margin, in the cosine, stands between either
// bound and the caster's rounding: inside it, the discriminant is at least 4 |oc|^2 x 2.8e-10
// (the cosine of b being at least 1.4e-3 for the spheres bounded), some ten thousand times what
// its rounding can take away.
inline constexpr double kRayConeMargin = 1e-7;

// The sphere of `fan.inside` every ray of the fan is sure to hit, given `front`, the spheres
// every ray crossing them meets in front of the eye; kRayMiss where none is known.
std::int32_t ray_fan_hit(const RaySphereCones& cones, const RayFan& fan, std::uint32_t front);

// Casts the kRaySampleColumns samples of one row into `row`: the first along `start`, each next
// one along its neighbour's direction plus `step` (never rebuilt from the row's start). The
// scene's per-sphere terms must be prepared and the cones made from them. The vector paths cast
// a frame as a grid (below); one row alone is cast in every lane.
using RayRowCast = void (*)(const RayScene& scene, const RaySphereCones& cones, RayVector start,
                            RayVector step, RaySample* row);

// The slot of the nearest sphere of every corner ray of a frame, row j's sample i at
// j x kRaySlotStride + i; the rows and columns past the grid's are room for the vector paths,
// which cast whole registers of rows.
inline constexpr int kRaySlotRows = ray_whole_registers(kRaySampleRows);  // 104
inline constexpr int kRaySlotStride = (kRaySampleColumns + 7) / 8 * 8;    // 168

// Casts the kRaySlotRows rows of a frame into `slots`: row j's first direction is top_left plus
// `down` j times, each next one its neighbour's plus `across`, as the plain path adds them up.
// Each slot is that of the nearest sphere, or kRayMiss.
using RayGridCast = void (*)(const RayScene& scene, const RaySphereCones& cones,
                             RayVector top_left, RayVector across, RayVector down,
                             std::int8_t* slots);

// The vector paths: on x86-64 SSE2 runs on every such processor, AVX2 and AVX-512 where
// core/processor.h says so; a WebAssembly build with SIMD takes the two-lane slot with its own
// 128-bit caster. Null elsewhere.
extern const RayRowCast kRayRowCastSse2;
extern const RayRowCast kRayRowCastAvx2;
extern const RayRowCast kRayRowCastAvx512;
extern const RayGridCast kRayGridCastSse2;
extern const RayGridCast kRayGridCastAvx2;
extern const RayGridCast kRayGridCastAvx512;
