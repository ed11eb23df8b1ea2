// Inside the ray caster: one row of corner samples, cast by the plain path or by one of the
// vector paths, which take two or four rays per register and give the very same samples.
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

// Casts the kRaySampleColumns samples of one row into `row`: the first along `start`, each next
// one along its neighbour's direction plus `step` (never rebuilt from the row's start). The
// scene's per-sphere terms must be prepared.
using RayRowCast = void (*)(const RayScene& scene, RayVector start, RayVector step, RaySample* row);

// The vector paths, x86-64 only: SSE2 runs on every such processor, AVX2 where
// __builtin_cpu_supports says so. Null elsewhere.
extern const RayRowCast kRayRowCastSse2;
extern const RayRowCast kRayRowCastAvx2;
