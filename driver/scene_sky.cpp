/*
 * Layers one frame from back to front: picture, turning model, fog, caption.
 */
#include "driver/scene_sky.h"

#include "driver/demo.h"
#include "driver/scene3d.h"

void sky_move(Scene& scene, float t) {
  if (MeshObject* island = scene_object(scene, 0)) object_set_rotation(*island, 0.0f, t, 0.0f);
}

std::unique_ptr<Scene> scene_sky_load(DataLibrary& library) {
  return scene_from_library(library, "skyb.3ds");
}

void scene_sky_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.skyb);
  scene3d_draw(demo.scenes.sky.get(), sky_move, t, demo.frame, demo.depth, demo.depth_drawn);

  // The fog works from the depth and extent that scene3d_draw just left, and precedes the caption
  // so that letters over the model stay unfogged.
  depth_fog(demo.frame, demo.depth, demo.depth_drawn, demo.pictures.skyb, kSkyFogDepth,
            kSkyFogWeight);
  overlay_keyed(demo.frame, demo.pictures.name, kNameCaption, kCaptionFullWeight);
}
