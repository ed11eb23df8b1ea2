// The nine scenes of the show, in the order they play, each in a file of its own (its layouts,
// constants, motion, loading and the pictures it reads). `*_begin` runs once as a scene starts;
// `*_frame` composes one frame into the demo's FrameBuffer at scene time t (0.2 x seconds since
// the scene began); `*_load` reads a 3D scene's models at start-up.
#pragma once

#include <array>

#include "driver/scene3d.h"
#include "driver/scene_blobs.h"    // 4: glowing blobs with echoes
#include "driver/scene_depth.h"    // 5: depth-blurred scene, scroller
#include "driver/scene_greets.h"   // 6: five spheres on white, greeting pages
#include "driver/scene_house.h"    // 3: house with circling camera, top scroller
#include "driver/scene_intro.h"    // 1: dissolve, ray-cast spheres, logo
#include "driver/scene_normals.h"  // 8: pulsating sphere with normals, scroller
#include "driver/scene_sky.h"      // 2: fogged sky scene, name caption
#include "driver/scene_stars.h"    // 7: vertical strip, stars, credit pages
#include "driver/scene_torus.h"    // 9: three tori, fade to black
#include "driver/timeline.h"
#include "image/library.h"

// The show's script: the nine scenes in order, each with the order of the song it ends at.
inline constexpr int kSceneCount = 9;
extern const std::array<SceneEntry, kSceneCount> kTimeline;

// Loads the six 3D scenes in the order they play. A missing member or a damaged file ends the
// program with its message.
void scenes_load(LoadedScenes& scenes, DataLibrary& library);
