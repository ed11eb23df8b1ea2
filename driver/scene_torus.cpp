/*
 * Turns three objects on scene time and, in one order of the song, darkens the finished frame by
 * the music clock. The fade's start is kept in demo.cue_time, which scene_torus_begin must zero
 * before the first frame.
 */
#include "driver/scene_torus.h"

#include <algorithm>
#include <cmath>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"

namespace {

// Also this scene's final order in kTimeline, so the two must change together.
constexpr std::uint8_t kFadeOrder = 17;
constexpr float kFadeRate = 0.12f;  // of the way to black per second: black after 8.33 s

}  // namespace

void torus_move(Scene& scene, float t) {
  const double u = t;
  for (std::size_t i = 0; i < 3; ++i) {
    // A model with fewer objects leaves the missing rings out.
    if (MeshObject* ring = scene_object(scene, i)) object_set_translation(*ring, 0.0f, 0.0f, 0.0f);
  }
  if (MeshObject* ring = scene_object(scene, 0)) {
    object_set_rotation(*ring, single(0.3 * std::cos(u)), single(0.1 * u), 0.0f);
  }
  if (MeshObject* ring = scene_object(scene, 1)) {
    object_set_rotation(*ring, 0.0f, single(-0.4 * u), single(0.3 * std::cos(0.5 * u)));
  }
  if (MeshObject* ring = scene_object(scene, 2)) {
    object_set_rotation(*ring, 0.0f, single(0.27 * u), single(0.3 * std::cos(1.3 * u)));
  }
}

std::unique_ptr<Scene> scene_torus_load(DataLibrary& library) {
  return scene_from_library(library, "torus.3ds");
}

// The cue time becomes the moment the fade to black starts, noted in the first frame of order 17.
void scene_torus_begin(Demo& demo) { demo.cue_time = 0.0f; }

void scene_torus_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.huset);
  scene3d_draw(demo.scenes.torus.get(), torus_move, t, demo.frame, demo.depth,
               demo.depth_drawn);

  depth_reset(demo.depth, demo.depth_drawn);
  if (demo.clock.order == kFadeOrder) {
    // Zero stands for a fade not yet started; a time left by an earlier scene would make it jump
    // ahead.
    if (demo.cue_time == 0.0f) demo.cue_time = demo.clock.seconds;
    const float f = std::clamp(kFadeRate * (demo.clock.seconds - demo.cue_time), 0.0f, 1.0f);
    // Four seconds in, f is 0.48 and the weight 122; the clamp keeps the weight at 255 once the
    // fade is complete.
    frame_darken(demo.frame, static_cast<std::uint8_t>(255.0f * f));
  }
}
