// The vector ways of casting against the plain one, over random scenes chosen to be hard on the
// arithmetic: eyes inside spheres, spheres behind the eye, rays that only just graze a sphere,
// exact ties between spheres. Every sample of a row and every pixel of a frame must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raytrace/raytrace.h"
#include "raytrace/raytrace_rows.h"

namespace {

struct VectorPath {
  RayPath path;
  RayRowCast row_cast;
  const char* name;
  RayGridCast grid_cast;
};

// The vector paths this build and this processor run.
std::vector<VectorPath> available_vector_paths() {
  std::vector<VectorPath> paths;
  if (raytrace_path_available(RayPath::kSse2))
    paths.push_back({RayPath::kSse2, kRayRowCastSse2, "SSE2", kRayGridCastSse2});
  if (raytrace_path_available(RayPath::kAvx2))
    paths.push_back({RayPath::kAvx2, kRayRowCastAvx2, "AVX2", kRayGridCastAvx2});
  if (raytrace_path_available(RayPath::kAvx512))
    paths.push_back({RayPath::kAvx512, kRayRowCastAvx512, "AVX-512", kRayGridCastAvx512});
  return paths;
}

class RandomRayScenes {
 public:
  explicit RandomRayScenes(unsigned seed) : random_(seed) {}

  double between(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }

  RayVector unit_vector() {
    for (;;) {
      const RayVector v{between(-1, 1), between(-1, 1), between(-1, 1)};
      const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (length > 0.1 && length <= 1.0) return {v.x / length, v.y / length, v.z / length};
    }
  }

  // A scene of 1 to 10 spheres around a random eye: spheres in front and behind, spheres around
  // the eye, copies of an earlier sphere (a tie on every ray that meets them), and spheres whose
  // surface just touches the ray along `graze` (which the caller casts).
  RayScene scene(RayVector graze) {
    RayScene scene;
    scene.background = pixel_rgb(1, 2, 3, 4);
    const RayVector eye{between(-2000, 2000), between(-2000, 2000), between(-2000, 2000)};
    scene.camera.eye = eye;
    scene.camera.target = {eye.x + between(-500, 500), eye.y + between(-500, 500),
                           eye.z + 700.0 + between(0, 500)};
    const int count = std::uniform_int_distribution<int>(1, kRaySpheres)(random_);
    for (int s = 0; s < count; ++s) {
      const Pixel32 colour = pixel_rgb(static_cast<std::uint8_t>(20 * s), 100, 7,
                                       static_cast<std::uint8_t>(s + 1));
      const int kind = std::uniform_int_distribution<int>(0, 4)(random_);
      double radius = between(5.0, 600.0);
      RayVector centre;
      if (kind == 1) {  // around the eye
        radius = between(50.0, 3000.0);
        const RayVector off = unit_vector();
        const double d = between(0.0, 0.9) * radius;
        centre = {eye.x + off.x * d, eye.y + off.y * d, eye.z + off.z * d};
      } else if (kind == 2 && s > 0) {  // a copy of an earlier sphere
        const RaySphere& earlier =
            scene.spheres[std::uniform_int_distribution<int>(0, s - 1)(random_)];
        centre = earlier.centre;
        radius = earlier.radius;
      } else if (kind == 3) {  // touching the grazing ray's line
        const double along = between(-1500.0, 3000.0);
        RayVector side = unit_vector();
        const double towards = side.x * graze.x + side.y * graze.y + side.z * graze.z;
        side = {side.x - towards * graze.x, side.y - towards * graze.y, side.z - towards * graze.z};
        const double length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
        centre = {eye.x + graze.x * along + side.x / length * radius,
                  eye.y + graze.y * along + side.y / length * radius,
                  eye.z + graze.z * along + side.z / length * radius};
      } else {
        centre = {eye.x + between(-2500, 2500), eye.y + between(-2500, 2500),
                  eye.z + between(-2500, 2500)};
      }
      raytrace_add_sphere(scene, centre.x, centre.y, centre.z, radius, colour, 0);
    }
    return scene;
  }

 private:
  std::mt19937 random_;
};

// One row, cast by every vector path, against raytrace_cast along the same repeated additions.
// One of the row's rays runs along the grazing direction, with steps from tiny (many rays near
// the tangent) to wide, and directions of any length (they are normalised when cast).
TEST(RaytracePaths, RowSamplesMatchThePlainCastOverRandomScenes) {
  const std::vector<VectorPath> paths = available_vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path in this build or on this processor";
  RandomRayScenes random(909);
  long hits = 0, samples = 0;
  for (int n = 0; n < 2000; ++n) {
    const RayVector graze = random.unit_vector();
    RayScene scene = random.scene(graze);
    raytrace_prepare(scene);
    const double scale = random.between(0.2, 300.0);
    const double spread = std::pow(10.0, random.between(-9.0, -1.0));
    const RayVector step{random.between(-spread, spread) * scale,
                         random.between(-spread, spread) * scale,
                         random.between(-spread, spread) * scale};
    // The grazing ray is the row's first, or any other: the last of a fan of rays that the vector
    // paths test against the spheres together, the first of the next, one in the middle.
    const int grazing_sample = n % 3 == 0 ? 0 : n % 3 == 1 ? 31 + 32 * (n % 4) : n % kRaySampleColumns;
    const RayVector start{graze.x * scale - grazing_sample * step.x,
                          graze.y * scale - grazing_sample * step.y,
                          graze.z * scale - grazing_sample * step.z};

    std::vector<RaySample> expected(kRaySampleColumns);
    RayVector direction = start;
    for (int i = 0; i < kRaySampleColumns; ++i) {
      expected[i] = raytrace_cast(scene, direction);
      direction = {direction.x + step.x, direction.y + step.y, direction.z + step.z};
      hits += expected[i].id != kRayMiss;
    }
    samples += kRaySampleColumns;
    for (const VectorPath& path : paths) {
      std::vector<RaySample> row(kRaySampleColumns, RaySample{0xDEADBEEF, 77});
      path.row_cast(scene, ray_sphere_cones(scene), start, step, row.data());
      for (int i = 0; i < kRaySampleColumns; ++i) {
        ASSERT_EQ(row[i].id, expected[i].id) << path.name << " scene " << n << " sample " << i;
        ASSERT_EQ(row[i].colour, expected[i].colour) << path.name << " scene " << n << " sample " << i;
      }
    }
  }
  // The scenes must be neither all misses nor all hits for the comparison to mean something.
  EXPECT_GT(hits, samples / 10);
  EXPECT_LT(hits, samples - samples / 10);
}

// Whole grids of corner rays, rows side by side in the registers, against raytrace_cast along
// the plain path's repeated additions (down from row to row, across along each row). The grid's
// middle ray runs along the grazing direction; steps across and down of unlike lengths and
// directions, from tiny (many rays near the tangent in neighbouring rows) to wide.
TEST(RaytracePaths, GridSlotsMatchThePlainCastOverRandomScenes) {
  const std::vector<VectorPath> paths = available_vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path in this build or on this processor";
  RandomRayScenes random(5150);
  std::vector<std::int8_t> slots(kRaySlotRows * kRaySlotStride);
  std::vector<std::int32_t> expected(kRaySampleRows * kRaySampleColumns);
  long hits = 0, samples = 0;
  const auto random_step = [&random](double spread, double scale) {
    return RayVector{random.between(-spread, spread) * scale,
                     random.between(-spread, spread) * scale,
                     random.between(-spread, spread) * scale};
  };
  for (int n = 0; n < 150; ++n) {
    const RayVector graze = random.unit_vector();
    RayScene scene = random.scene(graze);
    raytrace_prepare(scene);
    const double scale = random.between(0.2, 300.0);
    const RayVector across = random_step(std::pow(10.0, random.between(-8.0, -2.0)), scale);
    const RayVector down = random_step(std::pow(10.0, random.between(-8.0, -2.0)), scale);
    const int middle_row = kRaySampleRows / 2, middle_column = kRaySampleColumns / 2;
    const RayVector top_left{graze.x * scale - middle_column * across.x - middle_row * down.x,
                             graze.y * scale - middle_column * across.y - middle_row * down.y,
                             graze.z * scale - middle_column * across.z - middle_row * down.z};
    RayVector row_start = top_left;
    for (int j = 0; j < kRaySampleRows; ++j) {
      RayVector direction = row_start;
      for (int i = 0; i < kRaySampleColumns; ++i) {
        expected[j * kRaySampleColumns + i] = raytrace_cast(scene, direction).id;
        hits += expected[j * kRaySampleColumns + i] != kRayMiss;
        direction = {direction.x + across.x, direction.y + across.y, direction.z + across.z};
      }
      row_start = {row_start.x + down.x, row_start.y + down.y, row_start.z + down.z};
    }
    samples += kRaySampleRows * kRaySampleColumns;
    for (const VectorPath& path : paths) {
      std::fill(slots.begin(), slots.end(), std::int8_t{77});
      path.grid_cast(scene, ray_sphere_cones(scene), top_left, across, down, slots.data());
      for (int j = 0; j < kRaySampleRows; ++j) {
        for (int i = 0; i < kRaySampleColumns; ++i) {
          ASSERT_EQ(slots[j * kRaySlotStride + i], expected[j * kRaySampleColumns + i])
              << path.name << " scene " << n << " sample " << i << ", " << j;
        }
      }
    }
  }
  EXPECT_GT(hits, samples / 10);
  EXPECT_LT(hits, samples - samples / 10);
}

// Along +z from (0, 0, -1000) a sphere at (100, 0, 0) of radius 100 gives disc = 0 exactly, a
// miss; a hair larger it is hit, a hair smaller missed. Rows across the tangent point, in every
// lane position.
TEST(RaytracePaths, ExactGrazingMissesInEveryLane) {
  const std::vector<VectorPath> paths = available_vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path in this build or on this processor";
  for (const double radius : {100.0, 100.001, 99.999}) {
    RayScene scene;
    scene.camera.eye = {0.0, 0.0, -1000.0};
    scene.camera.target = {0.0, 0.0, 0.0};
    raytrace_add_sphere(scene, 100.0, 0.0, 0.0, radius, pixel_rgb(200, 0, 0), 0);
    raytrace_prepare(scene);
    for (int first = 0; first < 4; ++first) {
      // Sample `first` points straight along +z; its neighbours lean off it by a quarter unit.
      const RayVector step{0.25, 0.0, 0.0};
      const RayVector start{-0.25 * first, 0.0, 1.0};
      for (const VectorPath& path : paths) {
        std::vector<RaySample> row(kRaySampleColumns);
        path.row_cast(scene, ray_sphere_cones(scene), start, step, row.data());
        RayVector direction = start;
        for (int i = 0; i < kRaySampleColumns; ++i) {
          const RaySample expected = raytrace_cast(scene, direction);
          ASSERT_EQ(row[i].id, expected.id) << path.name << " radius " << radius << " sample " << i;
          direction = {direction.x + step.x, direction.y + step.y, direction.z + step.z};
        }
        EXPECT_EQ(row[first].id, radius > 100.0 ? 0 : kRayMiss) << path.name << " radius " << radius;
      }
    }
  }
}

// Whole frames over a patterned picture: every pixel of every path's frame equals the plain one.
// One scene record is reused and changed between frames, as the scenes do.
TEST(RaytracePaths, FramesMatchThePlainPathOverRandomScenes) {
  const std::vector<VectorPath> paths = available_vector_paths();
  if (paths.empty()) GTEST_SKIP() << "no vector path in this build or on this processor";
  RandomRayScenes random(1717);
  auto expected = std::make_unique<FrameBuffer>();
  auto frame = std::make_unique<FrameBuffer>();
  long filled = 0;
  for (int n = 0; n < 60; ++n) {
    RayScene scene = random.scene(random.unit_vector());
    for (int i = 0; i < kFramePixels; ++i) (*expected)[i] = static_cast<Pixel32>(i);
    raytrace_render_path(scene, *expected, RayPath::kPlain);
    for (int i = 0; i < kFramePixels; ++i) filled += (*expected)[i] != static_cast<Pixel32>(i);
    for (const VectorPath& path : paths) {
      for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = static_cast<Pixel32>(i);
      raytrace_render_path(scene, *frame, path.path);
      for (int i = 0; i < kFramePixels; ++i) {
        ASSERT_EQ((*frame)[i], (*expected)[i])
            << path.name << " scene " << n << " pixel " << i % kFrameWidth << ", "
            << i / kFrameWidth;
      }
    }
  }
  EXPECT_GT(filled, 60L * kFramePixels / 10) << "the scenes must fill a fair share of blocks";
}

// A ground laid by the renderer: each pixel's value is its index with the top bit set (no sphere
// colour of these scenes has it), and every draw is counted.
struct CountedGround {
  std::vector<int> draws = std::vector<int>(kFramePixels, 0);
  static Pixel32 at(int i) { return 0x80000000u | static_cast<Pixel32>(i); }
  static void draw(void* context, FrameBuffer& frame, int first, int count) {
    auto& ground = *static_cast<CountedGround*>(context);
    ASSERT_GE(first, 0);
    ASSERT_LE(first + count, kFramePixels);
    ASSERT_EQ(first / kFrameWidth, (first + count - 1) / kFrameWidth) << "a run within one row";
    for (int i = first; i < first + count; ++i) {
      frame[i] = at(i);
      ++ground.draws[i];
    }
  }
};

// Over a ground, every path gives the frame of the ground laid everywhere and the plain render
// over it; the vector paths lay each pixel of the ground that shows once and no other.
TEST(RaytracePaths, FramesOverAGroundMatchTheGroundThenThePlainRender) {
  std::vector<RayPath> paths = {RayPath::kPlain};
  for (const VectorPath& path : available_vector_paths()) paths.push_back(path.path);
  RandomRayScenes random(2024);
  auto expected = std::make_unique<FrameBuffer>();
  auto frame = std::make_unique<FrameBuffer>();
  long shown = 0;
  for (int n = 0; n < 40; ++n) {
    RayScene scene = random.scene(random.unit_vector());
    for (int i = 0; i < kFramePixels; ++i) (*expected)[i] = CountedGround::at(i);
    raytrace_render_path(scene, *expected, RayPath::kPlain);
    for (const RayPath path : paths) {
      CountedGround ground;
      frame->fill(0x0BADF00Du);
      raytrace_render_over_path(scene, *frame, {CountedGround::draw, &ground}, path);
      for (int i = 0; i < kFramePixels; ++i) {
        ASSERT_EQ((*frame)[i], (*expected)[i])
            << "path " << static_cast<int>(path) << " scene " << n << " pixel " << i;
        if (path == RayPath::kPlain) continue;
        ASSERT_EQ(ground.draws[i], (*expected)[i] == CountedGround::at(i) ? 1 : 0)
            << "path " << static_cast<int>(path) << " scene " << n << " pixel " << i;
      }
    }
    for (int i = 0; i < kFramePixels; ++i) shown += (*expected)[i] == CountedGround::at(i);
  }
  // Both the ground and the spheres must take a fair share of the frames.
  EXPECT_GT(shown, 40L * kFramePixels / 10);
  EXPECT_LT(shown, 40L * kFramePixels - 40L * kFramePixels / 10);
}

// raytrace_render takes the widest path there is.
TEST(RaytracePaths, RenderTakesTheWidestAvailablePath) {
  EXPECT_TRUE(raytrace_path_available(RayPath::kPlain));
  const RayPath widest = raytrace_widest_path();
  EXPECT_TRUE(raytrace_path_available(widest));
  RayPath expected = RayPath::kPlain;
  if (raytrace_path_available(RayPath::kSse2)) expected = RayPath::kSse2;
  if (raytrace_path_available(RayPath::kAvx2)) expected = RayPath::kAvx2;
  if (raytrace_path_available(RayPath::kAvx512)) expected = RayPath::kAvx512;
  EXPECT_EQ(widest, expected);
}

}  // namespace
