// Scene 1 of the timeline: "intro.jpg" dissolving in and out through the map "barnet.pcx", ten
// ray-cast spheres seen from a camera circling below them, and the logo in the middle. The
// dissolve is declared on its own so that it can be measured and checked apart from the scene.
#pragma once

#include <cstdint>
#include <span>

#include "core/types.h"
#include "driver/compose.h"
#include "driver/pictures.h"

struct Demo;

// "logo.pcx" in the middle of the frame, its pixels with no red left out.
inline constexpr CaptionLayout kLogoCaption{
    kLogoEntry.width, kLogoEntry.height, 270, 183, {16, 0, true}};
static_assert(caption_fits(kLogoCaption));

// The dissolve level at scene time t: 80 - 80 sin(3.3t - cos 2t), truncated, between 0 and 160.
int intro_fade(double t);

// The picture into the frame, each pixel darkened by how far its map value stands above the fade
// level, in one pass: where the map is at or below the level the picture shows unchanged. Pixels
// past the end of a shorter picture or map keep what the frame holds.
void intro_dissolve(FrameBuffer& frame, std::span<const Pixel32> picture,
                    std::span<const std::uint8_t> map, int fade);

void scene_intro_build(Demo& demo);  // the intro's spheres, once before the timeline runs
void scene_intro_frame(Demo& demo, float t);
