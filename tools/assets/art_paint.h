// Brushes shared by the painted backgrounds: colour ramps, glows, star fields, ridge lines.
#pragma once

#include <initializer_list>

#include "tools/assets/art_canvas.h"
#include "tools/assets/art_noise.h"

struct ColourStop {
  float at;  // 0 to 1, increasing along the ramp
  Rgb colour;
};

// The colour at t along the stops, linear between neighbours, held beyond the ends.
Rgb ramp(std::initializer_list<ColourStop> stops, float t);

// A soft round light: 1 at the centre, falling off like exp(-(d / radius)^2).
float glow(float x, float y, float cx, float cy, float radius);

// Scatters `count` stars over rows 0 to max_y: most faint, a few bright with a small halo; their
// brightness fades toward max_y, as stars do toward a hazy horizon.
void paint_stars(Canvas& canvas, Rng& rng, int count, int max_y, float brightness);

// A mountain ridge: the row of its crest at column x, around `base` and `height` pixels tall.
float ridge_height(float x, std::uint32_t seed, float base, float height, float scale);

// 1 in the middle, darker toward the corners by up to `strength`.
float vignette(int x, int y, int width, int height, float strength);
