#include "driver/scene3d.h"

#include "scene/tds.h"

std::unique_ptr<Scene> scene_from_library(DataLibrary& library, const char* member) {
  std::unique_ptr<Scene> scene = scene_create();
  scene_load_from_library(*scene, member, library);
  return scene;
}

MeshObject* scene_object(Scene& scene, std::size_t index) {
  return index < scene.objects.size() ? scene.objects[index].get() : nullptr;
}
