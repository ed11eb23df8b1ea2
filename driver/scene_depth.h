// Scene 5 of the timeline, over "esso.jpg": the three objects of "depth.3ds" spinning, seen from
// a swinging camera, their far parts blurred and faded into the picture, the strip "scroll2.pcx"
// scrolling across the middle.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/compose.h"
#include "driver/pictures.h"
#include "image/library.h"
#include "scene/scene.h"

struct Demo;

inline constexpr StripLayout kScroll2Strip{kScroll2Entry.height, kScroll2Entry.width,
                                           kScroll2Entry.width - 1, 170, 140};
static_assert(strip_fits(kScroll2Strip));

inline constexpr std::int32_t kDepthBlurNear = 140;  // the blur starts behind this depth

// The current camera swings on three sines of different rates, omni light 0 rides at the eye,
// and objects 0 to 2 spin at rates of their own.
void depth_move(Scene& scene, float t);

std::unique_ptr<Scene> scene_depth_load(DataLibrary& library);
void scene_depth_frame(Demo& demo, float t);
