/*
 * Loads scenes, finds their objects and draws them; drawing moves the scene first, so the render
 * sees the positions for time t.
 */
#include "driver/scene3d.h"

#include "core/fatal.h"
#include "render/render.h"
#include "scene/tds.h"

std::unique_ptr<Scene> scene_from_library(DataLibrary& library, const char* member) {
  std::unique_ptr<Scene> scene = scene_create();
  exit_on_failure(scene_load_from_library(*scene, member, library));
  return scene;
}

void scene3d_draw(Scene* scene, void (*move)(Scene& scene, float t), float t, FrameBuffer& frame,
                  DepthBuffer& depth, DepthExtent& drawn) {
  if (!scene) return;
  move(*scene, t);
  exit_on_failure(scene_render(*scene, frame, depth, drawn));
}

// The scene keeps ownership, so the pointer is valid only while the scene holds that object.
MeshObject* scene_object(Scene& scene, std::size_t index) {
  return index < scene.objects.size() ? scene.objects[index].get() : nullptr;
}
