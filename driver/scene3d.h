// What the six 3D scenes of the timeline share: the record holding them once loaded, loading one
// from a 3DS member of the data library, and the object lookup and precision their motion uses.
// Each scene's own motion, layouts and loading live in its scene file.
#pragma once

#include <cstddef>
#include <memory>

#include "core/types.h"
#include "image/library.h"
#include "scene/scene.h"
#include "video/depth_extent.h"

// Created at start-up, filled from the library in the order of the timeline and kept until the
// program ends; the scenes move their objects, cameras and lights. A scene left null (in a test)
// is not drawn, so its frame shows only the picture and the 2D layers.
struct LoadedScenes {
  std::unique_ptr<Scene> sky;      // "skyb.3ds", scene 2
  std::unique_ptr<Scene> house;    // "hda.3ds", scene 3
  std::unique_ptr<Scene> depth;    // "depth.3ds", scene 5
  std::unique_ptr<Scene> stars;    // "stars.3ds", scene 7
  std::unique_ptr<Scene> normals;  // "normal.3ds" loaded twice, scene 8
  std::unique_ptr<Scene> torus;    // "torus.3ds", scene 9
};

// A new scene filled from the member; a missing member or a damaged file ends the program with
// its message.
std::unique_ptr<Scene> scene_from_library(DataLibrary& library, const char* member);

// The object at that index, or null when the scene holds fewer objects.
MeshObject* scene_object(Scene& scene, std::size_t index);

// A loaded scene moved to scene time t and rendered into the frame and the depths, `drawn`
// widened over them; a scene left null is neither moved nor drawn.
void scene3d_draw(Scene* scene, void (*move)(Scene& scene, float t), float t, FrameBuffer& frame,
                  DepthBuffer& depth, DepthExtent& drawn);

// The motion formulas run in double precision; the records keep floats.
constexpr float single(double value) { return static_cast<float>(value); }
