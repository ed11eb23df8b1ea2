// Scene 3 of the timeline, over "hda.jpg": the camera and a light circling the house model
// "hda.3ds", the strip "scroll1.pcx" scrolling along the top.
#pragma once

#include <memory>

#include "driver/compose.h"
#include "driver/pictures.h"
#include "image/library.h"
#include "scene/scene.h"

struct Demo;

inline constexpr StripLayout kScroll1Strip{kScroll1Entry.height, kScroll1Entry.width,
                                           kScroll1Entry.width - 1, 0, 120};
static_assert(strip_fits(kScroll1Strip));

// The current camera circles 300 units out at a height that bobs with sin(7t), looking at height
// -150; omni light 0 circles with it and keeps its height.
void house_move(Scene& scene, float t);

std::unique_ptr<Scene> scene_house_load(DataLibrary& library);
void scene_house_frame(Demo& demo, float t);
