// The sphere ray caster: camera basis, ray casting rules and the 4 x 4 block rule, checked against
// a pinhole model written independently of the caster's stepping.
#include "raytrace/raytrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>

namespace {

RayVector sub(RayVector a, RayVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(RayVector a, RayVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RayVector scale(RayVector a, double s) { return {a.x * s, a.y * s, a.z * s}; }
RayVector add3(RayVector a, RayVector b, RayVector c) {
  return {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
}
RayVector cross(RayVector a, RayVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
RayVector unit(RayVector a) { return scale(a, 1.0 / std::sqrt(dot(a, a))); }

constexpr Pixel32 kBlue = pixel_rgb(0, 128, 200, 0xAB);  // fourth byte set: it must be copied
constexpr Pixel32 kRed = pixel_rgb(200, 0, 0);
constexpr Pixel32 kGreen = pixel_rgb(0, 200, 0);

// Every pixel holds its own index, which no sphere colour below equals (their fourth byte or
// channels differ), so an untouched pixel is told apart from a filled one.
std::unique_ptr<FrameBuffer> pattern_frame() {
  auto frame = std::make_unique<FrameBuffer>();
  for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = static_cast<Pixel32>(i);
  return frame;
}

// What a 4 x 4 block of the frame shows: nullopt when its pixels are still the pattern's, the
// colour when all 16 are one colour; anything else fails the test (a block is filled whole or
// not at all).
std::optional<Pixel32> block_content(const FrameBuffer& frame, int block_x, int block_y) {
  const int x0 = block_x * kRayBlock;
  const int y0 = block_y * kRayBlock;
  bool untouched = true;
  bool uniform = true;
  const Pixel32 first = frame[y0 * kFrameWidth + x0];
  for (int y = y0; y < y0 + kRayBlock; ++y) {
    for (int x = x0; x < x0 + kRayBlock; ++x) {
      const Pixel32 p = frame[y * kFrameWidth + x];
      untouched = untouched && p == static_cast<Pixel32>(y * kFrameWidth + x);
      uniform = uniform && p == first;
    }
  }
  if (untouched) return std::nullopt;
  EXPECT_TRUE(uniform) << "block " << block_x << ", " << block_y << " is partly filled";
  return first;
}

// The eye on the -z axis looking at the origin: right = +x, up = +y, forward = +z.
RayScene axis_scene() {
  RayScene scene;
  scene.camera.eye = {0.0, 0.0, -1000.0};
  scene.camera.target = {0.0, 0.0, 0.0};
  scene.background = kGreen;
  return scene;
}

TEST(RaytraceCamera, AxisViewGivesTheWorldAxes) {
  RayCamera camera;
  camera.eye = {0.0, 0.0, -1000.0};
  raytrace_setup_camera(camera);
  EXPECT_EQ(camera.forward.x, 0.0);
  EXPECT_EQ(camera.forward.y, 0.0);
  EXPECT_EQ(camera.forward.z, 1.0);
  EXPECT_EQ(camera.up.x, 0.0);
  EXPECT_EQ(camera.up.y, 1.0);
  EXPECT_EQ(camera.up.z, 0.0);
  EXPECT_EQ(camera.right.x, 1.0);
  EXPECT_EQ(camera.right.y, 0.0);
  EXPECT_EQ(camera.right.z, 0.0);
}

// For any eye off the target's vertical: an orthonormal basis, forward toward the target, up on
// the +y side, and right perpendicular to world y (the up hint only tilts, never rolls).
TEST(RaytraceCamera, BasisIsOrthonormalAndUprightForRandomViews) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-2000.0, 2000.0);
  for (int n = 0; n < 500; ++n) {
    RayCamera camera;
    camera.eye = {coordinate(random), coordinate(random), coordinate(random)};
    camera.target = {coordinate(random), coordinate(random), coordinate(random)};
    if (std::hypot(camera.eye.x - camera.target.x, camera.eye.z - camera.target.z) < 1.0) continue;
    raytrace_setup_camera(camera);
    const RayVector toward = unit(sub(camera.target, camera.eye));
    EXPECT_NEAR(dot(camera.forward, toward), 1.0, 1e-12);
    EXPECT_NEAR(dot(camera.up, camera.up), 1.0, 1e-12);
    EXPECT_NEAR(dot(camera.right, camera.right), 1.0, 1e-12);
    EXPECT_NEAR(dot(camera.up, camera.forward), 0.0, 1e-9);
    EXPECT_NEAR(dot(camera.right, camera.forward), 0.0, 1e-9);
    EXPECT_NEAR(dot(camera.right, camera.up), 0.0, 1e-9);
    EXPECT_NEAR(camera.right.y, 0.0, 1e-9);
    EXPECT_GT(camera.up.y, 0.0);
    // right = up x forward, so (right, up, forward) turn like (x, y, z).
    EXPECT_NEAR(dot(cross(camera.right, camera.up), camera.forward), 1.0, 1e-9);
  }
}

TEST(RaytraceScene, AddSphereFillsSlotsInOrder) {
  RayScene scene;
  const RaySphere* first = raytrace_add_sphere(scene, 1.0, 2.0, 3.0, 4.0, kRed, 0);
  const RaySphere* second_slot = raytrace_add_sphere(scene, -5.0, 6.0, -7.0, 8.0, kBlue, 3);
  EXPECT_EQ(scene.sphere_count, 2);
  EXPECT_EQ(first, &scene.spheres[0]);
  ASSERT_EQ(second_slot, &scene.spheres[1]);
  const RaySphere& second = *second_slot;
  EXPECT_EQ(second.id, 1);
  EXPECT_EQ(second.kind, 3);
  EXPECT_EQ(second.colour, kBlue);
  EXPECT_EQ(second.radius, 8.0);
  EXPECT_EQ(second.centre.x, -5.0);
  EXPECT_EQ(second.centre.z, -7.0);
  for (int i = 2; i < kRaySpheres; ++i) raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 1.0, kRed, 0);
  // A full scene takes nothing: the count stays and the last slot keeps its sphere.
  EXPECT_EQ(raytrace_add_sphere(scene, 9.0, 9.0, 9.0, 9.0, kBlue, 5), nullptr);
  EXPECT_EQ(scene.sphere_count, kRaySpheres);
  EXPECT_EQ(scene.spheres[kRaySpheres - 1].radius, 1.0);
}

TEST(RaytraceRender, SceneWithoutSpheresLeavesTheFrame) {
  RayScene scene = axis_scene();
  auto frame = pattern_frame();
  const auto before = pattern_frame();
  raytrace_render(scene, *frame);
  EXPECT_TRUE(*frame == *before);
}

// Sphere of radius 256 at the origin seen from 1000 away. Corner ray (i, j) points along
// (2i - 160, 2j - 100, 256), so on the middle sample rows it meets the sphere iff
// |2i - 160| < 65536 / sqrt(1000^2 - 256^2) = 67.8: samples 47 to 113. The blocks between them
// are filled; blocks 46 and 113 straddle the outline and keep their pixels.
TEST(RaytraceRender, OutlineBlocksKeepTheirPixels) {
  RayScene scene = axis_scene();
  raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 256.0, kBlue, 0);
  auto frame = pattern_frame();
  raytrace_render(scene, *frame);
  for (int block_x = 0; block_x < kFrameWidth / kRayBlock; ++block_x) {
    const std::optional<Pixel32> content = block_content(*frame, block_x, 50);
    if (block_x >= 47 && block_x <= 112) {
      EXPECT_EQ(content, kBlue) << "block " << block_x;
    } else {
      EXPECT_EQ(content, std::nullopt) << "block " << block_x;
    }
  }
}

// Block (80, 50) spans pixels 320-323, 200-203; its corner rays pass about 5.5 units from the
// point where its centre ray crosses z = 0, so a sphere of radius 3 there touches none of them.
TEST(RaytraceRender, SmallSphereBetweenCornersIsHiddenByTheLargeOneBehind) {
  const RayVector centre = {1000.0 / 256.0, 1000.0 / 256.0, 0.0};
  RayScene scene = axis_scene();
  raytrace_add_sphere(scene, centre.x, centre.y, centre.z, 3.0, kRed, 0);
  auto frame = pattern_frame();
  const auto before = pattern_frame();
  raytrace_render(scene, *frame);
  EXPECT_TRUE(*frame == *before) << "the small sphere alone shows nowhere";

  RaySample along_centre = raytrace_cast(scene, {1.0, 1.0, 256.0});
  EXPECT_EQ(along_centre.id, 0) << "yet the block's centre ray does meet it";

  raytrace_add_sphere(scene, 0.0, 0.0, 500.0, 400.0, kBlue, 0);
  raytrace_render(scene, *frame);
  EXPECT_EQ(block_content(*frame, 80, 50), kBlue);
}

// Two spheres with the same centre and radius meet every ray at the same distance: the one added
// first is taken, whatever the colours.
TEST(RaytraceRender, TieKeepsTheEarlierSphere) {
  for (const auto& [first, second] : {std::pair{kRed, kBlue}, std::pair{kBlue, kRed}}) {
    RayScene scene = axis_scene();
    raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 200.0, first, 0);
    raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 200.0, second, 0);
    auto frame = pattern_frame();
    raytrace_render(scene, *frame);
    EXPECT_EQ(block_content(*frame, 80, 50), first);
    EXPECT_EQ(raytrace_cast(scene, {3.0, -2.0, 256.0}).id, 0);
  }
}

// Along +z from (0, 0, -1000), a sphere at (100, 0, 0) of radius 100 is touched in exactly one
// point: b = -2000 and k = 4,000,000, so disc = 0 exactly, and that is a miss.
TEST(RaytraceCast, GrazingRayMisses) {
  struct Case {
    double radius;
    std::int32_t id;
  };
  for (const Case c : {Case{100.0, kRayMiss}, Case{100.001, 0}, Case{99.999, kRayMiss}}) {
    RayScene scene = axis_scene();
    raytrace_add_sphere(scene, 100.0, 0.0, 0.0, c.radius, kRed, 0);
    raytrace_prepare(scene);
    for (const double length : {1.0, 7.0}) {  // directions are normalised when cast
      const RaySample sample = raytrace_cast(scene, {0.0, 0.0, length});
      EXPECT_EQ(sample.id, c.id) << "radius " << c.radius;
      EXPECT_EQ(sample.colour, c.id == kRayMiss ? kGreen : kRed);
    }
  }
}

// No sign test on the distance: a sphere around the eye, or one whose line the ray crosses behind
// the eye, beats a sphere in front.
TEST(RaytraceRender, SphereAroundOrBehindTheEyeWins) {
  {
    RayScene scene = axis_scene();
    raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 300.0, kRed, 0);  // in front, on every centre ray
    raytrace_add_sphere(scene, 0.0, 0.0, -1100.0, 400.0, kBlue, 0);  // around the eye
    auto frame = pattern_frame();
    raytrace_render(scene, *frame);
    for (int block_y = 0; block_y < kFrameHeight / kRayBlock; ++block_y) {
      for (int block_x = 0; block_x < kFrameWidth / kRayBlock; ++block_x) {
        ASSERT_EQ(block_content(*frame, block_x, block_y), kBlue) << block_x << ", " << block_y;
      }
    }
  }
  {
    RayScene scene = axis_scene();
    raytrace_add_sphere(scene, 0.0, 0.0, 0.0, 300.0, kRed, 0);
    raytrace_add_sphere(scene, 0.0, 0.0, -3000.0, 100.0, kBlue, 0);  // wholly behind the eye
    auto frame = pattern_frame();
    raytrace_render(scene, *frame);
    EXPECT_EQ(block_content(*frame, 80, 50), kBlue);
    EXPECT_EQ(block_content(*frame, 60, 50), kRed) << "off its line the sphere in front shows";
  }
}

// An independent model of the caster: a pinhole camera whose corner ray (i, j) points along
// 256 forward + (2i - 160) right + (2j - 100) up, nearest root by the textbook quadratic. It
// answers only where rounding cannot matter (no near-tangent sphere, no near-tie).
struct PinholeModel {
  RayVector eye, right, up, forward;

  explicit PinholeModel(const RayScene& scene) : eye(scene.camera.eye) {
    forward = unit(sub(scene.camera.target, eye));
    right = unit(cross({0.0, 1.0, 0.0}, forward));
    up = cross(forward, right);
  }

  // The id of the nearest sphere on corner ray (i, j), kRayMiss, or nullopt when unsure.
  std::optional<std::int32_t> corner(const RayScene& scene, int i, int j) const {
    const RayVector d = unit(add3(scale(forward, 256.0), scale(right, 2.0 * i - 160.0),
                                  scale(up, 2.0 * j - 100.0)));
    std::int32_t hit = kRayMiss;
    double best = 0.0;
    double runner_up = std::numeric_limits<double>::infinity();
    double size = 1.0;
    for (std::int32_t s = 0; s < scene.sphere_count; ++s) {
      const RaySphere& sphere = scene.spheres[s];
      const RayVector oc = sub(eye, sphere.centre);
      const double b = dot(d, oc);
      const double c = dot(oc, oc) - sphere.radius * sphere.radius;
      const double disc = b * b - c;
      size = std::max(size, std::sqrt(dot(oc, oc)) + sphere.radius);
      if (std::abs(disc) < 1e-9 * (dot(oc, oc) + sphere.radius * sphere.radius)) return std::nullopt;
      if (disc < 0.0) continue;
      const double distance = -b - std::sqrt(disc);
      if (hit == kRayMiss || distance < best) {
        runner_up = hit == kRayMiss ? runner_up : best;
        best = distance;
        hit = s;
      } else {
        runner_up = std::min(runner_up, distance);
      }
    }
    if (hit != kRayMiss && runner_up - best < 1e-9 * size) return std::nullopt;
    return hit;
  }
};

// Over random scenes (spheres in front, behind and around the eye) every block the model is sure
// of is filled exactly when its four corners see one sphere, with that sphere's colour. One scene
// record is reused and changed between frames, as the scenes do, so nothing may carry over.
TEST(RaytraceRender, BlocksAgreeWithPinholeModelOverRandomScenes) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit_interval(0.0, 1.0);
  const auto between = [&](double low, double high) {
    return low + (high - low) * unit_interval(random);
  };
  RayScene scene;
  auto frame = pattern_frame();
  long checked = 0, unsure = 0, filled = 0;
  constexpr int kBlocksX = kFrameWidth / kRayBlock;
  constexpr int kBlocksY = kFrameHeight / kRayBlock;
  for (int n = 0; n < 40; ++n) {
    const double angle = between(0.0, 6.283);
    const double reach = between(400.0, 2500.0);
    scene.camera.eye = {reach * std::cos(angle), between(-1500.0, 1500.0), reach * std::sin(angle)};
    scene.camera.target = {between(-200.0, 200.0), between(-200.0, 200.0), between(-200.0, 200.0)};
    scene.sphere_count = 0;
    const int spheres = 1 + n % kRaySpheres;
    for (int s = 0; s < spheres; ++s) {
      const Pixel32 colour = pixel_rgb(static_cast<std::uint8_t>(40 * s), 90, 200,
                                       static_cast<std::uint8_t>(s + 1));
      raytrace_add_sphere(scene, between(-1200.0, 1200.0), between(-1200.0, 1200.0),
                          between(-1200.0, 1200.0), between(20.0, 500.0), colour, 0);
    }
    for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = static_cast<Pixel32>(i);
    raytrace_render(scene, *frame);

    const PinholeModel model(scene);
    for (int by = 0; by < kBlocksY; ++by) {
      for (int bx = 0; bx < kBlocksX; ++bx) {
        const auto a = model.corner(scene, bx, by);
        const auto b = model.corner(scene, bx + 1, by);
        const auto c = model.corner(scene, bx, by + 1);
        const auto d = model.corner(scene, bx + 1, by + 1);
        if (!a || !b || !c || !d) {
          ++unsure;
          continue;
        }
        ++checked;
        const std::optional<Pixel32> content = block_content(*frame, bx, by);
        if (*a != kRayMiss && *a == *b && *a == *c && *a == *d) {
          ++filled;
          ASSERT_EQ(content, scene.spheres[*a].colour) << "scene " << n << " block " << bx << ", "
                                                       << by;
        } else {
          ASSERT_EQ(content, std::nullopt) << "scene " << n << " block " << bx << ", " << by;
        }
      }
    }
  }
  EXPECT_LT(unsure, checked / 1000) << "the model must decide nearly every block";
  EXPECT_GT(filled, checked / 20);
  EXPECT_LT(filled, checked - checked / 20);
}

}  // namespace
