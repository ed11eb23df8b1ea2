// The nine scenes of the timeline. `*_begin` runs once as a scene starts; `*_frame` composes one
// frame into the demo's FrameBuffer at scene time t (0.2 x seconds since the scene began).
#pragma once

#include <array>

#include "driver/timeline.h"

struct Demo;

void scene_intro_build(Demo& demo);  // the intro's spheres, once before the timeline runs
void scene_intro_frame(Demo& demo, float t);    // 1: dissolve, ray-cast spheres, logo
void scene_sky_frame(Demo& demo, float t);      // 2: fogged sky scene, name caption
void scene_house_frame(Demo& demo, float t);    // 3: house with circling camera, top scroller
void scene_blobs_frame(Demo& demo, float t);    // 4: glowing blobs with echoes
void scene_depth_frame(Demo& demo, float t);    // 5: depth-blurred scene, scroller
void scene_greets_begin(Demo& demo);
void scene_greets_frame(Demo& demo, float t);   // 6: five spheres on white, greeting pages
void scene_stars_begin(Demo& demo);
void scene_stars_frame(Demo& demo, float t);    // 7: vertical strip, stars, credit pages
void scene_normals_frame(Demo& demo, float t);  // 8: pulsating sphere with normals, scroller
void scene_torus_begin(Demo& demo);
void scene_torus_frame(Demo& demo, float t);    // 9: three tori, fade to black

// The show's script: the nine scenes in order, each with the order of the song it ends at.
inline constexpr int kSceneCount = 9;
extern const std::array<SceneEntry, kSceneCount> kTimeline;
