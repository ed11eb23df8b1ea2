// Coarse-grid sphere ray caster: one ray per 4 x 4 block corner, solid sphere colours over the
// frame.
//
// A block of the frame is filled only when its four corner rays hit the same sphere; every other
// block keeps what the frame already holds, so outlines come out as 4-pixel steps over whatever the
// caller drew first. No shading, no secondary rays. All arithmetic is in doubles.
//
// Limits: at most kRaySpheres spheres per scene. The eye must not equal the target, nor lie on the
// vertical line through it (the camera's up vector is built from world +y).
#pragma once

#include <array>
#include <cstdint>

#include "core/types.h"

inline constexpr int kRaySpheres = 10;  // sphere slots per scene

inline constexpr int kRayBlock = 4;  // pixels per block side; one ray per block corner
inline constexpr int kRaySampleColumns = kFrameWidth / kRayBlock + 1;  // 161 corner rays per row
inline constexpr int kRaySampleRows = kFrameHeight / kRayBlock + 1;    // 101 rows of them

// No sphere on the ray: the sample's id.
inline constexpr std::int32_t kRayMiss = -1;

struct RayVector {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct RaySphere {
  RayVector centre;
  RayVector twice_oc;  // 2 x (eye - centre); rewritten by every raytrace_render
  Pixel32 colour = 0;  // stored into the frame as is, fourth byte included
  std::int32_t kind = 0;  // given at creation; the renderer does not read it
  std::int32_t id = 0;    // slot index
  double radius = 0.0;
  double k = 0.0;  // 4 x (|eye - centre|^2 - radius^2); rewritten by every raytrace_render
};

struct RayCamera {
  RayVector eye;
  RayVector target;  // the point looked at
  // Unit vectors derived by raytrace_setup_camera: screen x grows along right, screen y along up.
  RayVector right, up, forward;
};

struct RayScene {
  std::array<RaySphere, kRaySpheres> spheres{};  // filled from slot 0
  std::int32_t sphere_count = 0;
  Pixel32 background = 0;  // colour of samples that hit nothing; never reaches the frame
  RayCamera camera;
};

// What one corner ray saw: the nearest sphere's colour and id, or the background and kRayMiss.
struct RaySample {
  Pixel32 colour = 0;
  std::int32_t id = kRayMiss;
};

// The kind the demo's scenes give every sphere they add.
inline constexpr std::int32_t kRaySphereKind = 0;

// Takes the next free slot and returns it; a full scene takes nothing and gives null (the scenes
// are fixed tables, and each checks that it fits when it is compiled).
RaySphere* raytrace_add_sphere(RayScene& scene, double x, double y, double z, double radius,
                               Pixel32 colour, std::int32_t kind);

// Derives right, up and forward from eye and target.
void raytrace_setup_camera(RayCamera& camera);

// Rewrites the per-sphere terms (2 x oc and k) from the current eye and sets up the camera: the
// first step of raytrace_render, after which raytrace_cast may be called.
void raytrace_prepare(RayScene& scene);

// Casts one ray from the eye along `direction` (any length) and returns the nearest sphere hit.
// The nearer root's sign is not tested: a sphere whose line the ray crosses behind the eye, or
// one around the eye, wins over any sphere in front. Of two at the same distance the earlier
// slot wins; a ray that only grazes a sphere misses it.
RaySample raytrace_cast(const RayScene& scene, RayVector direction);

// Casts 161 x 101 corner rays from the scene's eye and fills every 4 x 4 block whose four corners
// hit the same sphere with that sphere's colour. Rereads eye, target and spheres on every call.
// Casts along the widest path the processor runs.
void raytrace_render(RayScene& scene, FrameBuffer& frame);

// What lies under the spheres, drawn by its owner: `draw` gets `context` and lays the ground over
// the `count` pixels of one frame row from index `first` on. Each pixel must come out the same
// whichever runs it is drawn in (a fill, a pass over pictures).
struct RayGround {
  void (*draw)(void* context, FrameBuffer& frame, int first, int count) = nullptr;
  void* context = nullptr;
};

// The frame of laying the ground over the whole frame and then calling raytrace_render. The
// vector paths draw the ground only where no block is filled (each of those pixels once); the
// plain path draws it over the whole frame first.
void raytrace_render_over(RayScene& scene, FrameBuffer& frame, RayGround ground);

// The ways of casting the rays, all giving the same frame bit for bit: one ray at a time, and on
// x86-64 two rows of rays per SSE2 register, four per AVX2 register or eight per AVX-512 one.
enum class RayPath { kPlain, kSse2, kAvx2, kAvx512 };

// Whether this build and this processor have the path; kPlain is always there.
bool raytrace_path_available(RayPath path);
// The path raytrace_render takes: the widest available.
RayPath raytrace_widest_path();
// raytrace_render along `path`; one that is not available falls back to kPlain.
void raytrace_render_path(RayScene& scene, FrameBuffer& frame, RayPath path);
void raytrace_render_over_path(RayScene& scene, FrameBuffer& frame, RayGround ground,
                               RayPath path);
