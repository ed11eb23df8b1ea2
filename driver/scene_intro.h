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
// Takes the widest way the processor runs.
void intro_dissolve(FrameBuffer& frame, std::span<const Pixel32> picture,
                    std::span<const std::uint8_t> map, int fade);

// The ways of dissolving, all giving the same frame bit for bit: one pixel at a time, which every
// build has, and on x86-64 sixteen pixels a step in SSE2 or AVX2 registers.
enum class DissolvePath { kPixels, kSse2, kAvx2 };
// Whether this build and this processor have the way; kPixels is always there.
bool intro_dissolve_available(DissolvePath path);
// intro_dissolve along `path`; one that is not available falls back to kPixels.
void intro_dissolve_path(FrameBuffer& frame, std::span<const Pixel32> picture,
                         std::span<const std::uint8_t> map, int fade, DissolvePath path);

void scene_intro_build(Demo& demo);  // the intro's spheres, once before the timeline runs
void scene_intro_frame(Demo& demo, float t);
