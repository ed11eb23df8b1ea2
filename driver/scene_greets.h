// Scene 6 of the timeline: five equal spheres wandering around each other on white, and the
// greeting pages of "greets.pcx" fading in and out, one per cue of the music.
#pragma once

#include "driver/compose.h"
#include "driver/pictures.h"

struct Demo;

// One page of the greetings across the middle, its pixels with no green left out.
inline constexpr CaptionLayout kGreetsCaption{kGreetsEntry.width, 54, 0, 170, {8, 0, false}};
static_assert(caption_fits(kGreetsCaption));
inline constexpr int kGreetPages = 16;  // pages 0 to 15; later cue steps show none

void scene_greets_begin(Demo& demo);  // the five spheres, the first page and the cue list
void scene_greets_frame(Demo& demo, float t);
