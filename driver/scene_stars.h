// Scene 7 of the timeline, over "bar.jpg": the grey strip "kina.pcx" moving up the left edge,
// the stars model "stars.3ds" playing its keyframes, and the credit pages of "credits.pcx" fading
// in on the cues of the list the greetings scene started.
#pragma once

#include <memory>

#include "driver/compose.h"
#include "driver/pictures.h"
#include "image/library.h"
#include "scene/scene.h"

struct Demo;

inline constexpr VerticalStripLayout kKinaStrip{kKinaEntry.width, 720, 80};
static_assert(vertical_strip_fits(kKinaStrip));

// One credit page across the middle, keyed like the greetings.
inline constexpr CaptionLayout kCreditsCaption{kCreditsEntry.width, 42, 0, 170, {8, 0, false}};
static_assert(caption_fits(kCreditsCaption));
inline constexpr int kCreditPages = 3;  // shown in turn, from the first again after the last

// The keyframe frame, 16 per second of music timer (trunc(80t)), wrapped or held by the scene's
// range; the current camera and every object follow their tracks at that frame.
inline constexpr int kStarsFramesPerUnit = 80;
void stars_animate(Scene& scene, float t);

std::unique_ptr<Scene> scene_stars_load(DataLibrary& library);
void scene_stars_begin(Demo& demo);  // the first credit page
void scene_stars_frame(Demo& demo, float t);
