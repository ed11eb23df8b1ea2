#include "driver/scene_loading.h"

#include "core/fatal.h"
#include "scene/tds.h"

namespace {

std::unique_ptr<Scene> scene_from(DataLibrary& library, const char* member) {
  std::unique_ptr<Scene> scene = scene_create();
  scene_load_from_library(*scene, member, library);
  return scene;
}

}  // namespace

void scenes_load(LoadedScenes& scenes, DataLibrary& library) {
  scenes.sky = scene_from(library, "skyb.3ds");
  scenes.house = scene_from(library, "hda.3ds");
  scenes.depth = scene_from(library, "depth.3ds");
  scenes.stars = scene_from(library, "stars.3ds");
  scenes.normals = scene_from(library, "normal.3ds");
  scene_load_from_library(*scenes.normals, "normal.3ds", library);
  // A file without a mesh would leave no rest copy to hide (and nothing for the scene to deform).
  if (scenes.normals->objects.size() <= kNormalsRestObject) {
    fatal_error_text("The .3ds file \"normal.3ds\" holds no mesh.\n");
  }
  scenes.normals->objects[kNormalsRestObject]->flags &= static_cast<std::uint8_t>(~kObjectVisible);
  scenes.torus = scene_from(library, "torus.3ds");
}
