// Scene 2 of the timeline, over "skyb.jpg": the sky model "skyb.3ds" turning, its far parts
// fogged toward the picture, the name caption "name.pcx" on top.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/compose.h"
#include "driver/pictures.h"
#include "image/library.h"
#include "scene/scene.h"

struct Demo;

// The name below the middle of the frame, its pixels with red 64 left out.
inline constexpr CaptionLayout kNameCaption{
    kNameEntry.width, kNameEntry.height, 187, 160, {16, 64, true}};
static_assert(caption_fits(kNameCaption));

inline constexpr std::int32_t kSkyFogDepth = 400;   // nearer surfaces keep their colour
inline constexpr std::uint8_t kSkyFogWeight = 232;  // 232/256 of the way to the picture beyond

// The first object turns about the vertical axis by t.
void sky_move(Scene& scene, float t);

std::unique_ptr<Scene> scene_sky_load(DataLibrary& library);
void scene_sky_frame(Demo& demo, float t);
