// The six 3D scenes of the timeline: created at start-up, filled from 3DS members of the data
// library, and kept until the program ends; the scenes move their objects, cameras and lights.
#pragma once

#include <memory>

#include "image/library.h"
#include "scene/scene.h"

// The normals scene holds two copies of its sphere: object 0 is drawn and deformed every frame,
// this one stays hidden and keeps the rest shape the deformation starts from.
inline constexpr int kNormalsRestObject = 1;

struct LoadedScenes {
  std::unique_ptr<Scene> sky;      // "skyb.3ds", scene 2
  std::unique_ptr<Scene> house;    // "hda.3ds", scene 3
  std::unique_ptr<Scene> depth;    // "depth.3ds", scene 5
  std::unique_ptr<Scene> stars;    // "stars.3ds", scene 7
  std::unique_ptr<Scene> normals;  // "normal.3ds" loaded twice, scene 8
  std::unique_ptr<Scene> torus;    // "torus.3ds", scene 9
};

// Creates and loads the six scenes in the order above. A missing member or a damaged file ends
// the program with its message.
void scenes_load(LoadedScenes& scenes, DataLibrary& library);
