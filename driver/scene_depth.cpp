/*
 * Builds a frame in layers: the picture, the spinning objects, the depth blur, then the strip. The
 * drawing call is handed depth_move and the time, and poses are computed from that time, not
 * accumulated. The depth buffer and drawn extent link the drawing to the blur.
 */
#include "driver/scene_depth.h"

#include <cmath>

#include "driver/demo.h"
#include "driver/scene3d.h"

void depth_move(Scene& scene, float t) {
  const double u = t;
  // Without a camera the light keeps its place too. At t = 0 the eye is at (0, 0, 220).
  if (Camera* camera = scene.camera) {
    camera_set_position(*camera, single(200.0 * std::sin(2.3 * u)),
                        single(-160.0 * std::sin(1.5 * u)), single(220.0 * std::cos(3.2 * u)));
    // The light sits at the eye: the whole vector, w included.
    if (!scene.omni_lights.empty()) scene.omni_lights[0]->position = camera->position;
  }
  if (MeshObject* object = scene_object(scene, 0)) {
    object_set_rotation(*object, single(0.5 * u), single(1.3 * u), single(1.2 * u));
  }
  if (MeshObject* object = scene_object(scene, 1)) {
    object_set_rotation(*object, single(1.2 * u), single(1.1 * u), single(1.5 * u));
  }
  if (MeshObject* object = scene_object(scene, 2)) {
    object_set_rotation(*object, single(1.6 * u), t, single(1.9 * u));
  }
}

std::unique_ptr<Scene> scene_depth_load(DataLibrary& library) {
  return scene_from_library(library, "depth.3ds");
}

void scene_depth_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.esso);
  scene3d_draw(demo.scenes.depth.get(), depth_move, t, demo.frame, demo.depth,
               demo.depth_drawn);

  // Needs the depths just drawn, and runs before the strip so that the strip stays sharp.
  depth_blur_reset(demo.frame, demo.depth, demo.depth_drawn, demo.pictures.esso,
                   kDepthBlurNear);
  strip_scroller(demo.frame, demo.pictures.scroll2, kScroll2Strip,
                 strip_offset(kScroll2Strip.speed, t));
}
