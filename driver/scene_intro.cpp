#include "driver/scene_intro.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "driver/demo.h"
#include "raytrace/raytrace.h"
#include "core/vector_clones.h"

namespace {

struct IntroSphere {
  double x, y, z;
  double radius;
  Pixel32 colour;
};

// A large sphere at the origin ringed by four on the horizontal axes, one below, and four small
// ones farther out on the axes.
constexpr std::array<IntroSphere, 10> kIntroSpheres = {{
    {0.0, 0.0, 0.0, 256.0, pixel_rgb(0, 128, 200)},
    {236.0, 0.0, 0.0, 128.0, pixel_rgb(0, 100, 180)},
    {-236.0, 0.0, 0.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, 0.0, 236.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, 0.0, -236.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, -236.0, 0.0, 64.0, pixel_rgb(0, 150, 200)},
    {440.0, 0.0, 0.0, 48.0, pixel_rgb(0, 80, 160)},
    {-440.0, 0.0, 0.0, 48.0, pixel_rgb(0, 80, 160)},
    {0.0, 0.0, 440.0, 48.0, pixel_rgb(0, 80, 160)},
    {0.0, 0.0, -440.0, 48.0, pixel_rgb(0, 80, 160)},
}};

constexpr Pixel32 kIntroBackground = pixel_rgb(255, 255, 255);
constexpr std::int32_t kSphereKind = 0;
constexpr double kSqrt2 = 1.4142135623731;

// The eye circles the spheres below them (y from -1300 to -300), swinging in and out.
RayVector intro_eye(double t) {
  const double u = t * kSqrt2;
  return {std::cos(0.12 * u) * (750.0 - 150.0 * std::sin(0.3 * u)),
          -800.0 - 500.0 * std::cos(0.9 * u - std::sin(std::cos(0.15 * u) + 0.4 * u)),
          std::sin(0.12 * u) * (750.0 + 150.0 * std::cos(0.6 * u))};
}

}  // namespace

int intro_fade(double t) {
  const int fade = static_cast<int>(80.0 - 80.0 * std::sin(3.3 * t - std::cos(2.0 * t)));
  return std::clamp(fade, 0, 255);
}

DIMSK_VECTOR_CLONES void intro_dissolve(FrameBuffer& frame, std::span<const Pixel32> picture,
                    std::span<const std::uint8_t> map, int fade) {
  const std::size_t count = std::min({frame.size(), picture.size(), map.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const int excess = map[i] - fade;
    frame[i] = darken(picture[i], static_cast<std::uint8_t>(excess > 0 ? excess : 0));
  }
}

void scene_intro_build(Demo& demo) {
  RayScene& scene = demo.ray_a;
  scene.sphere_count = 0;
  static_assert(kIntroSpheres.size() <= static_cast<std::size_t>(kRaySpheres));
  for (const IntroSphere& s : kIntroSpheres) {
    raytrace_add_sphere(scene, s.x, s.y, s.z, s.radius, s.colour, kSphereKind);
  }
  scene.background = kIntroBackground;
  scene.camera.eye = {0.0, 0.0, 0.0};
  scene.camera.target = {0.0, 0.0, 0.0};
}

void scene_intro_frame(Demo& demo, float t) {
  const double time = t;
  intro_dissolve(demo.frame, demo.pictures.intro, demo.pictures.barnet, intro_fade(time));
  demo.ray_a.camera.eye = intro_eye(time);
  raytrace_render(demo.ray_a, demo.frame);
  overlay_keyed(demo.frame, demo.pictures.logo, kLogoCaption, kCaptionFullWeight);
}
