/*
 * Copies the picture, renders the house over it and lays the strip on top. The drawing call is
 * handed house_move, which works out positions from the time alone. The depth buffer is reset
 * last.
 */
#include "driver/scene_house.h"

#include <cmath>

#include "driver/demo.h"
#include "driver/scene3d.h"

void house_move(Scene& scene, float t) {
  constexpr double kRadius = 300.0;
  constexpr double kHeight = -300.0;
  constexpr double kBob = 100.0;
  constexpr float kTargetHeight = -150.0f;
  const double u = t;
  const float x = single(kRadius * std::cos(u));
  const float z = single(kRadius * std::sin(u));
  // Written straight into the records: the target keeps its loaded x and z, the light its y.
  if (Camera* camera = scene.camera) {
    camera->position.x = x;
    // The cosine stays within -1 to 1, so y runs from -400 to -200; at t = 0 it is -400.
    camera->position.y = single(kHeight - kBob * std::cos(std::sin(7.0 * u) + u));
    camera->position.z = z;
    camera->target.y = kTargetHeight;
  }
  // Outside the camera test, so the light circles even in a scene without a camera.
  if (!scene.omni_lights.empty()) {
    scene.omni_lights[0]->position.x = x;
    scene.omni_lights[0]->position.z = z;
  }
}

std::unique_ptr<Scene> scene_house_load(DataLibrary& library) {
  return scene_from_library(library, "hda.3ds");
}

void scene_house_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.hda);
  scene3d_draw(demo.scenes.house.get(), house_move, t, demo.frame, demo.depth,
               demo.depth_drawn);

  strip_scroller(demo.frame, demo.pictures.scroll1, kScroll1Strip,
                 strip_offset(kScroll1Strip.speed, t));
  depth_reset(demo.depth, demo.depth_drawn);
}
