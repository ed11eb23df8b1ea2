#include "driver/scenes.h"

// The order a scene ends at is the place in the module's order list, so the end orders below
// follow the song's arrangement; the last scene ends on row 50 of order 17.
const std::array<SceneEntry, kSceneCount> kTimeline = {{
    {nullptr, scene_intro_frame, 6},
    {nullptr, scene_sky_frame, 8},
    {nullptr, scene_house_frame, 9},
    {nullptr, scene_blobs_frame, 10},
    {nullptr, scene_depth_frame, 11},
    {scene_greets_begin, scene_greets_frame, 14},
    {scene_stars_begin, scene_stars_frame, 15},
    {nullptr, scene_normals_frame, 16},
    {scene_torus_begin, scene_torus_frame, 159, 17, 52},
}};

void scenes_load(LoadedScenes& scenes, DataLibrary& library) {
  scenes.sky = scene_sky_load(library);
  scenes.house = scene_house_load(library);
  scenes.depth = scene_depth_load(library);
  scenes.stars = scene_stars_load(library);
  scenes.normals = scene_normals_load(library);
  scenes.torus = scene_torus_load(library);
}
