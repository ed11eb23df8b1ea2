/*
 * Supplies colour and light values for painted pictures. Most functions are pure, computing one
 * value for one position, while paint_stars adds light to the canvas and draws from the caller's
 * generator, so its result depends on earlier draws.
 */
#include "tools/assets/art_paint.h"

#include <cmath>

Rgb ramp(std::initializer_list<ColourStop> stops, float t) {
  const ColourStop* previous = stops.begin();
  // Reads the first stop at once, so the list must not be empty.
  if (t <= previous->at) return previous->colour;
  for (const ColourStop* stop = stops.begin() + 1; stop != stops.end(); ++stop) {
    if (t <= stop->at) {
      // Stops at the same position cannot divide by zero: a t that low has already returned.
      return rgb_mix(previous->colour, stop->colour, (t - previous->at) / (stop->at - previous->at));
    }
    previous = stop;
  }
  return previous->colour;
}

float glow(float x, float y, float cx, float cy, float radius) {
  const float dx = (x - cx) / radius, dy = (y - cy) / radius;
  return std::exp(-(dx * dx + dy * dy));
}

void paint_stars(Canvas& canvas, Rng& rng, int count, int max_y, float brightness) {
  for (int i = 0; i < count; ++i) {
    const int x = rng_int(rng, canvas.width);
    const int y = rng_int(rng, max_y);
    const float fade = 1.0f - static_cast<float>(y) / static_cast<float>(max_y);
    // Only draws above about 0.89 exceed 0.5 here, so roughly one star in nine gets the wider
    // halo.
    const float power = std::pow(rng_unit(rng), 6.0f);  // many faint, few bright
    const float v = brightness * fade * (0.15f + 0.85f * power);
    const Rgb tint = rgb_mix(rgb_hex(0xC8D8FF), rgb_hex(0xFFE8C8), rng_unit(rng));
    const int reach = power > 0.5f ? 2 : 1;
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) continue;
        const float d2 = static_cast<float>(dx * dx + dy * dy);
        const float falloff = std::exp(-d2 * (reach > 1 ? 1.1f : 2.2f));
        Rgb& cell = canvas_at(canvas, px, py);
        cell = cell + tint * (v * falloff);
      }
    }
  }
}

float ridge_height(float x, std::uint32_t seed, float base, float height, float scale) {
  const float n = ridged_fbm(x / scale, 0.5f, seed, 5);
  // Rows count downward, so the crest lies between base - height and base.
  return base - height * n;
}

float vignette(int x, int y, int width, int height, float strength) {
  const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 0.5f;
  const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) - 0.5f;
  // A corner is about 0.707 from the middle, scaled to 1, so it loses the full `strength`.
  return 1.0f - strength * std::pow(std::sqrt(dx * dx + dy * dy) * 1.414f, 2.5f);
}
