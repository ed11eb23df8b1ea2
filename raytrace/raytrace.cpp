// The coarse-grid sphere ray caster.
#include "raytrace/raytrace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/processor.h"
#include "core/vector_clones.h"
#include "raytrace/raytrace_rows.h"

namespace {

// The view window: a 320 x 200 rectangle 256 units along forward, spanning the 640 x 400 frame.
constexpr double kWindowHalfWidth = 160.0;
constexpr double kWindowHalfHeight = 100.0;
constexpr double kWindowDistance = 256.0;
// One step between neighbouring corner rays: 1/160 of the window's width, 1/100 of its height.
constexpr double kStepAcross = 0.00625;
constexpr double kStepDown = 0.01;

using SampleRow = std::array<RaySample, kRaySampleColumns>;

RayGridCast grid_cast_of(RayPath path) {
  switch (path) {
    case RayPath::kSse2:
      return kRayGridCastSse2;
    case RayPath::kAvx2:
      return processor_has_avx2() ? kRayGridCastAvx2 : nullptr;
    case RayPath::kAvx512:
      return processor_has_avx512f() ? kRayGridCastAvx512 : nullptr;
    case RayPath::kPlain:
      break;
  }
  return nullptr;
}

RayVector operator+(RayVector a, RayVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RayVector operator-(RayVector a, RayVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RayVector operator*(RayVector a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(RayVector a, RayVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

RayVector cross(RayVector a, RayVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

RayVector normalise(RayVector v) {
  const double length = std::sqrt(dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

// The block whose top-left pixel is `block` takes the sphere colour when all four corner rays
// agree on one sphere; otherwise it keeps the frame's pixels.
void block_fill(Pixel32* block, const RaySample& top_left, const RaySample& top_right,
                const RaySample& bottom_left, const RaySample& bottom_right) {
  const std::int32_t id = top_left.id;
  if (id == kRayMiss || top_right.id != id || bottom_left.id != id || bottom_right.id != id) return;
  const Pixel32 colour = top_left.colour;
  for (int row = 0; row < kRayBlock; ++row, block += kFrameWidth) {
    for (int column = 0; column < kRayBlock; ++column) block[column] = colour;
  }
}

}  // namespace

// With b = d . 2oc and k = 4(oc . oc - r^2), b^2 - k is 4((d . oc)^2 - (oc . oc - r^2)), four
// times the reduced discriminant, and -b - sqrt(b^2 - k) twice the distance to the nearer root:
// one dot product per sphere, and a square root only on a hit.
RaySample raytrace_cast(const RayScene& scene, RayVector direction) {
  const RayVector d = normalise(direction);
  double best = kRayFar;
  std::int32_t hit = kRayMiss;
  for (std::int32_t i = 0; i < scene.sphere_count; ++i) {
    const RaySphere& sphere = scene.spheres[i];
    const double b = dot(d, sphere.twice_oc);
    const double disc = b * b - sphere.k;
    const double candidate = disc > 0.0 ? -b - std::sqrt(disc) : kRayFar;
    if (candidate < best) {  // strict: of two spheres at the same distance the earlier one stays
      best = candidate;
      hit = i;
    }
  }
  return ray_sample_of(scene, hit);
}

namespace {

// The plain path, one ray at a time, every sphere for every ray: the kRaySampleColumns samples of
// a row, the first along `start`, each next one along its neighbour's direction plus `step`.
void sample_row_cast(const RayScene& scene, RayVector start, RayVector step, RaySample* row) {
  RayVector direction = start;
  row[0] = raytrace_cast(scene, direction);
  for (int i = 1; i < kRaySampleColumns; ++i) {
    direction = direction + step;
    row[i] = raytrace_cast(scene, direction);
  }
}

}  // namespace

namespace {

// The cones are widened by far more than the rounding of the caster's arithmetic can move a
// ray's discriminant across 0. Near a tangent, b^2 - k is rounded by about 2^-52 |2oc|^2, which
// moves the distance from the centre to a ray by about 1e-16 |oc|^2 / radius: an angle of at most
// 1e-10 for the spheres culled here, whose radius is no less than 1e-6 |oc|. The rays' own
// directions, added up step by step and normalised, stray from the fan by less than 1e-13.
constexpr double kSmallestCulled = 1e-6;       // radius / |oc| below which a sphere is always tried
constexpr double kNearestCulled = 1.0 - 1e-6;  // radius / |oc| above which too
// The candidates' bounds are widened by this times |oc|. A candidate's rounding is some 1e-15
// |oc| where the ray crosses well inside, up to some 1e-8 |oc| near a tangent (the square root
// of a discriminant rounded near 0).
constexpr double kDepthMargin = 1e-6;

RayVector unit(RayVector v) {
  const double length = std::sqrt(dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

RaySphereCones ray_sphere_cones(const RayScene& scene) {
  RaySphereCones cones;
  cones.count = scene.sphere_count;
  for (std::int32_t i = 0; i < scene.sphere_count; ++i) {
    const RaySphere& sphere = scene.spheres[i];
    const double distance = 0.5 * std::sqrt(dot(sphere.twice_oc, sphere.twice_oc));  // |oc|
    if (2.0 * distance <= kRaySureReach) cones.sure_hits |= 1u << i;  // not for a NaN
    const double ratio = sphere.radius / distance;  // the sine of the cone's half-angle
    if (!(ratio >= kSmallestCulled && ratio <= kNearestCulled)) {  // NaN too
      cones.always |= 1u << i;
      continue;
    }
    const RayVector axis = unit(sphere.twice_oc);
    cones.axis_x[i] = axis.x;
    cones.axis_y[i] = axis.y;
    cones.axis_z[i] = axis.z;
    cones.sin_half[i] = ratio;
    cones.cos_half[i] = std::sqrt(1.0 - ratio * ratio);
    const double slack = kDepthMargin * distance;
    cones.nearest[i] = 2.0 * (distance - sphere.radius) - slack;
    cones.farthest[i] = 2.0 * distance * cones.cos_half[i] + slack;
    const double scale = dot(sphere.twice_oc, sphere.twice_oc);
    if (scale >= kRaySideLeast && scale <= kRaySideMost) {
      cones.sided |= 1u << i;
      cones.crossed_above[i] = sphere.k + kRaySideMargin * scale;
      cones.passed_below[i] = sphere.k - kRaySideMargin * scale;
    }
  }
  return cones;
}

std::int32_t ray_fan_hit(const RaySphereCones& cones, const RayFan& fan, std::uint32_t front) {
  if (fan.inside == 0) return kRayMiss;
  if (std::has_single_bit(fan.spheres)) return std::countr_zero(fan.spheres);  // the one inside
  // Every ray crosses sphere s in front, so its candidate is at most farthest[s]; any other
  // sphere it crosses in front gives at least nearest[u], and none is crossed behind.
  if ((fan.spheres & ~front) != 0) return kRayMiss;
  std::int32_t best = kRayMiss;
  for (std::uint32_t left = fan.inside & front; left != 0; left &= left - 1) {
    const int s = std::countr_zero(left);
    if (best == kRayMiss || cones.farthest[s] < cones.farthest[best]) best = s;
  }
  if (best == kRayMiss) return kRayMiss;
  for (std::uint32_t left = fan.spheres & ~(1u << best); left != 0; left &= left - 1) {
    if (!(cones.nearest[std::countr_zero(left)] > cones.farthest[best])) return kRayMiss;
  }
  return best;
}

RaySphere* raytrace_add_sphere(RayScene& scene, double x, double y, double z, double radius,
                               Pixel32 colour, std::int32_t kind) {
  const std::int32_t slot = scene.sphere_count;
  if (slot < 0 || slot >= kRaySpheres) return nullptr;
  RaySphere& sphere = scene.spheres[static_cast<std::size_t>(slot)];
  ++scene.sphere_count;
  sphere.id = slot;
  sphere.centre = {x, y, z};
  sphere.radius = radius;
  sphere.colour = colour;
  sphere.kind = kind;
  return &sphere;
}

void raytrace_setup_camera(RayCamera& camera) {
  camera.forward = normalise(camera.target - camera.eye);
  const RayVector hint = (camera.target + RayVector{0.0, 1.0, 0.0}) - camera.eye;
  camera.up = normalise(hint - camera.forward * dot(hint, camera.forward));
  camera.right = normalise(cross(camera.up, camera.forward));
}

void raytrace_prepare(RayScene& scene) {
  const RayVector eye = scene.camera.eye;
  for (std::int32_t i = 0; i < scene.sphere_count; ++i) {
    RaySphere& sphere = scene.spheres[i];
    const RayVector oc = eye - sphere.centre;
    sphere.k = 4.0 * (dot(oc, oc) - sphere.radius * sphere.radius);
    sphere.twice_oc = oc * 2.0;
  }
  raytrace_setup_camera(scene.camera);
}

bool raytrace_path_available(RayPath path) {
  return path == RayPath::kPlain || grid_cast_of(path) != nullptr;
}

RayPath raytrace_widest_path() {
  static const RayPath widest = [] {
    for (const RayPath path : {RayPath::kAvx512, RayPath::kAvx2, RayPath::kSse2}) {
      if (raytrace_path_available(path)) return path;
    }
    return RayPath::kPlain;
  }();
  return widest;
}

void raytrace_render(RayScene& scene, FrameBuffer& frame) {
  raytrace_render_path(scene, frame, raytrace_widest_path());
}

namespace {

// The frame's corner directions and the steps between neighbouring samples.
struct RayWindow {
  RayVector top_left, step_across, step_down;
};

RayWindow ray_window(const RayCamera& camera) {
  const RayVector ahead = camera.forward * kWindowDistance;
  const RayVector top_left =
      normalise(camera.right * -kWindowHalfWidth + camera.up * -kWindowHalfHeight + ahead);
  const RayVector top_right =
      normalise(camera.right * kWindowHalfWidth + camera.up * -kWindowHalfHeight + ahead);
  const RayVector bottom_left =
      normalise(camera.right * -kWindowHalfWidth + camera.up * kWindowHalfHeight + ahead);
  return {top_left, (top_right - top_left) * kStepAcross, (bottom_left - top_left) * kStepDown};
}

// The plain path: a row of samples at a time, each block filled as soon as its four corners are
// cast.
void render_plain(const RayScene& scene, const RayWindow& window, FrameBuffer& frame) {
  // Two rows of corner samples: the block row's top edge and its bottom edge, which becomes the
  // next block row's top edge.
  SampleRow rows[2];
  SampleRow* above = &rows[0];
  SampleRow* below = &rows[1];
  RayVector row_start = window.top_left;
  sample_row_cast(scene, row_start, window.step_across, above->data());
  Pixel32* block_row = frame.data();
  for (int j = 1; j < kRaySampleRows; ++j, block_row += kRayBlock * kFrameWidth) {
    row_start = row_start + window.step_down;
    sample_row_cast(scene, row_start, window.step_across, below->data());
    for (int i = 1; i < kRaySampleColumns; ++i) {
      block_fill(block_row + (i - 1) * kRayBlock, (*above)[i - 1], (*above)[i], (*below)[i - 1],
                 (*below)[i]);
    }
    std::swap(above, below);
  }
}

// The ground under blocks first .. end - 1 of a block row, all four pixel rows of them.
void draw_ground(const RayGround& ground, FrameBuffer& frame, int block_row, int first, int end) {
  if (ground.draw == nullptr || first >= end) return;
  for (int row = 0; row < kRayBlock; ++row) {
    const int start = (block_row * kRayBlock + row) * kFrameWidth + first * kRayBlock;
    ground.draw(ground.context, frame, start, (end - first) * kRayBlock);
  }
}

// The end of the run of blocks from `first` on that hold filled[first], at most `end`; filled
// has room for a whole word past `end`, which holds no sphere. Eight blocks a word: the first byte
// that differs from the run's is the first nonzero byte of their difference in memory order.
int run_end(const std::int8_t* filled, int first, int end) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  const std::uint64_t run = static_cast<std::uint8_t>(filled[first]) * kEveryByte;
  for (int i = first + 1; i < end; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, filled + i, sizeof word);
    if (const std::uint64_t differs = word ^ run; differs != 0) {
      const int bits = std::endian::native == std::endian::little ? std::countr_zero(differs)
                                                                   : std::countl_zero(differs);
      return std::min(end, i + bits / 8);
    }
  }
  return end;
}

// The blocks of a whole grid of slots: a block takes its sphere's colour where its four corners
// hold the same slot and that is a sphere; a run of such blocks of one sphere is filled row by row
// at once, and so is the ground under each run of the others. Cloned for AVX2 for the fills' wider
// stores.
DIMSK_VECTOR_CLONES void fill_blocks(const RayScene& scene, const std::int8_t* slots,
                                     FrameBuffer& frame, const RayGround& ground) {
  constexpr int kBlocks = kRaySampleColumns - 1;
  constexpr int kMissRun = 8;  // kRayMiss is all ones, so eight of them are a word of all ones
  static_assert(kRayMiss == -1);
  for (int j = 0; j + 1 < kRaySampleRows; ++j) {
    Pixel32* block_row = frame.data() + j * kRayBlock * kFrameWidth;
    const std::int8_t* top = slots + j * kRaySlotStride;
    const std::int8_t* bottom = top + kRaySlotStride;
    // The block's sphere, or kRayMiss; room for a whole word past the last block.
    alignas(8) std::int8_t filled[kBlocks + kMissRun];
    for (int i = 0; i < kBlocks; ++i) {  // without a branch, so that it vectorises
      const std::int8_t s = top[i];
      const bool same = (s == top[i + 1]) & (s == bottom[i]) & (s == bottom[i + 1]);
      filled[i] = same ? s : static_cast<std::int8_t>(kRayMiss);
    }
    std::fill(filled + kBlocks, filled + kBlocks + kMissRun, static_cast<std::int8_t>(kRayMiss));
    int uncovered = 0;  // the first block of the run of unfilled blocks up to i
    for (int i = 0; i < kBlocks;) {
      std::uint64_t word;  // kMissRun blocks at once, passed over together where all are misses
      std::memcpy(&word, filled + i, sizeof word);
      if (word == ~std::uint64_t{0}) {
        i += kMissRun;
        continue;
      }
      const std::int8_t s = filled[i];
      if (s == kRayMiss) {
        ++i;
        continue;
      }
      draw_ground(ground, frame, j, uncovered, i);
      const int end = run_end(filled, i, kBlocks);
      const Pixel32 colour = scene.spheres[s].colour;
      for (int row = 0; row < kRayBlock; ++row) {
        Pixel32* run = block_row + row * kFrameWidth;
        std::fill(run + i * kRayBlock, run + end * kRayBlock, colour);
      }
      i = end;
      uncovered = end;
    }
    draw_ground(ground, frame, j, uncovered, kBlocks);
  }
}

// Whether every sphere's id is its slot, as raytrace_add_sphere makes it: the vector paths keep
// slots and compare those.
bool ids_are_slots(const RayScene& scene) {
  for (std::int32_t i = 0; i < scene.sphere_count; ++i) {
    if (scene.spheres[i].id != i) return false;
  }
  return true;
}

}  // namespace

void raytrace_render_path(RayScene& scene, FrameBuffer& frame, RayPath path) {
  raytrace_render_over_path(scene, frame, RayGround{}, path);
}

void raytrace_render_over(RayScene& scene, FrameBuffer& frame, RayGround ground) {
  raytrace_render_over_path(scene, frame, ground, raytrace_widest_path());
}

void raytrace_render_over_path(RayScene& scene, FrameBuffer& frame, RayGround ground,
                               RayPath path) {
  raytrace_prepare(scene);
  const RayWindow window = ray_window(scene.camera);
  const RayGridCast grid_cast = grid_cast_of(path);
  if (grid_cast == nullptr || !ids_are_slots(scene)) {
    // The plain path lays the ground over the whole frame and the blocks over that.
    if (ground.draw != nullptr) {
      for (int row = 0; row < kFrameHeight; ++row) {
        ground.draw(ground.context, frame, row * kFrameWidth, kFrameWidth);
      }
    }
    render_plain(scene, window, frame);
    return;
  }
  std::array<std::int8_t, kRaySlotRows * kRaySlotStride> slots;
  grid_cast(scene, ray_sphere_cones(scene), window.top_left, window.step_across, window.step_down,
            slots.data());
  fill_blocks(scene, slots.data(), frame, ground);
}
