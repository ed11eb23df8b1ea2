// The eight full-screen backgrounds, 640 x 400, painted from noise and light. Each is composed for
// what its scene lays over it.
#pragma once

#include "driver/pictures.h"
#include "tools/assets/art_canvas.h"

// Every background has the size of the frame, as its picture entries say.
inline constexpr int kBackgroundWidth = kIntroEntry.width;
inline constexpr int kBackgroundHeight = kIntroEntry.height;

// Where the dawn of the opening picture sits; its dissolve map starts the reveal there.
inline constexpr float kIntroHorizon = 262.0f;
inline constexpr float kIntroSunX = 410.0f;
inline constexpr float kIntroSunY = 246.0f;

// Landscapes (art_landscapes.cpp).
Canvas background_intro();   // dawn over a calm sea, warm against the blue spheres
Canvas background_skyb();    // a bright sky of towering clouds for the turning model to fog into
Canvas background_hda();     // dusk over hills, dark above for the banner along the top
Canvas background_huset();   // aurora over a mountain lake, the last picture before black

// Abstract spaces (art_spaces.cpp).
Canvas background_pbak();    // a warm, blue-free nebula on which grey glow reads as white-hot
Canvas background_esso();    // deep water with light shafts, for far objects to blur into
Canvas background_bar();     // a galaxy's bright bar across the middle, a dark pillar on the left
Canvas background_sinobj();  // amber interference rings on indigo behind the pulsating sphere
