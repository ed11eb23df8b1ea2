#include "driver/scene_greets.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "driver/demo.h"
#include "driver/sync.h"
#include "raytrace/raytrace.h"

namespace {

constexpr std::array<Pixel32, 5> kGreetsSphereColours = {
    pixel_rgb(80, 100, 128), pixel_rgb(60, 110, 140), pixel_rgb(70, 115, 130),
    pixel_rgb(80, 120, 160), pixel_rgb(70, 112, 120),
};
constexpr double kGreetsRadius = 256.0;

constexpr Pixel32 kWhite = 0xFFFFFFFFu;  // every byte 255, the fourth included
constexpr RayVector kGreetsEye = {0.0, 0.0, 1000.0};

// How far the spheres wander from the origin along each axis.
constexpr double kWanderX = 300.0;
constexpr double kWanderY = 200.0;
constexpr double kWanderZ = 400.0;

// Each sphere on its own loop; the first and the fourth share their depth motion.
void greets_move_spheres(RayScene& scene, double t) {
  using std::cos;
  using std::sin;
  const std::array<RayVector, kGreetsSphereColours.size()> centres = {{
      {cos(t - cos(3.3 * t)), sin(cos(2.5 * t) + 2.0 * t), cos(1.7 * t - cos(2.3 * t))},
      {cos(cos(3.7 * t) + 3.5 * t), sin(1.3 * t - cos(3.9 * t)), cos(2.0 * t - cos(4.7 * t))},
      {cos(cos(3.1 * t) + 1.3 * t), sin(cos(4.2 * t) + 0.6 * t), cos(2.7 * t - cos(3.5 * t))},
      {cos(cos(3.2 * t) + 2.9 * t), sin(cos(2.5 * t) + 2.3 * t), cos(1.7 * t - cos(2.3 * t))},
      {cos(3.2 * t - cos(3.2 * t)), sin(cos(4.5 * t) + 1.9 * t), cos(2.4 * t - cos(3.8 * t))},
  }};
  for (std::size_t i = 0; i < centres.size(); ++i) {
    scene.spheres[i].centre = {kWanderX * centres[i].x, kWanderY * centres[i].y,
                               kWanderZ * centres[i].z};
  }
}

// The white ground under the spheres.
void fill_white(void*, FrameBuffer& frame, int first, int count) {
  std::fill_n(frame.begin() + first, count, kWhite);
}

}  // namespace

void scene_greets_begin(Demo& demo) {
  RayScene& scene = demo.ray_b;
  scene.sphere_count = 0;
  static_assert(kGreetsSphereColours.size() <= static_cast<std::size_t>(kRaySpheres));
  for (const Pixel32 colour : kGreetsSphereColours) {
    raytrace_add_sphere(scene, 0.0, 0.0, 0.0, kGreetsRadius, colour, kRaySphereKind);
  }
  scene.camera.eye = {0.0, 0.0, 0.0};
  scene.camera.target = {0.0, 0.0, 0.0};
  demo.greet_page = -1;
  demo.cues = kCueListInitial;
}

void scene_greets_frame(Demo& demo, float t) {
  RayScene& scene = demo.ray_b;
  scene.camera.eye = kGreetsEye;
  greets_move_spheres(scene, t);
  // The frame of filling it white and casting the spheres over it, white written only where it
  // shows between them.
  raytrace_render_over(scene, demo.frame, {fill_white, nullptr});

  if (cue_poll(demo.cues, demo.clock)) {
    demo.cue_time = demo.clock.seconds;
    ++demo.greet_page;
  }
  if (demo.greet_page >= 0 && demo.greet_page < kGreetPages) {
    overlay_keyed(demo.frame, caption_page(demo.pictures.greets, kGreetsCaption, demo.greet_page),
                  kGreetsCaption, cue_fade_weight(demo.clock.seconds - demo.cue_time));
  }
}
