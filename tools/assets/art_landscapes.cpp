#include <algorithm>
#include <cmath>

#include "tools/assets/art_backgrounds.h"
#include "tools/assets/art_paint.h"

namespace {

constexpr int kW = kBackgroundWidth;
constexpr int kH = kBackgroundHeight;

float fx(int x) { return static_cast<float>(x); }

}  // namespace

Canvas background_intro() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  constexpr float kHorizon = kIntroHorizon;
  constexpr float kSunX = kIntroSunX, kSunY = kIntroSunY, kSunRadius = 30.0f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      Rgb colour;
      if (py < kHorizon) {
        const float t = py / kHorizon;
        colour = ramp({{0.0f, rgb_hex(0x140C34)}, {0.35f, rgb_hex(0x44205E)}, {0.62f, rgb_hex(0xA2386A)},
                       {0.84f, rgb_hex(0xF0703E)}, {1.0f, rgb_hex(0xFFC070)}},
                      t);
        const float halo = glow(px, py, kSunX, kSunY, 150.0f);
        colour = colour + rgb_hex(0xFF9040) * (0.55f * halo) +
                 rgb_hex(0xFFF0C0) * glow(px, py, kSunX, kSunY, 45.0f);
        // Long clouds lit from below: darker bodies with glowing undersides near the sun.
        const float density = smoothstep(0.48f, 0.72f, fbm(px / 170.0f, py / 22.0f, 11u, 6));
        const float band = smoothstep(60.0f, 140.0f, py) * (1.0f - smoothstep(215.0f, 250.0f, py));
        const float lit = 0.35f + 0.65f * glow(px, py, kSunX, kSunY + 40.0f, 220.0f);
        const float rim = smoothstep(0.55f, 0.8f, fbm(px / 170.0f, (py + 3.0f) / 22.0f, 11u, 6)) - density;
        const Rgb cloud = rgb_mix(rgb_hex(0x3A1A48), rgb_hex(0xFF8A50), lit * (0.4f + 0.6f * t)) +
                          rgb_hex(0xFFC080) * (std::max(0.0f, -rim) * lit * 1.5f);
        colour = rgb_mix(colour, cloud, density * band * 0.9f);
        const float disc = smoothstep(kSunRadius + 1.0f, kSunRadius - 1.0f,
                                      std::hypot(px - kSunX, py - kSunY));
        // The disc: white-hot in the middle, redder toward its lower rim where the air is thick.
        const float lower = clamp01((py - kSunY + kSunRadius) / (2.0f * kSunRadius));
        colour = rgb_mix(colour, rgb_mix(rgb_hex(0xFFFAE8), rgb_hex(0xFFB060), lower * lower), disc);
      } else {
        const float depth = (py - kHorizon) / (fx(kH) - kHorizon);  // 0 at the horizon
        colour = ramp({{0.0f, rgb_hex(0xB04A50)}, {0.25f, rgb_hex(0x5A2450)}, {1.0f, rgb_hex(0x0E0820)}},
                      std::sqrt(depth));
        // Wave streaks, flatter and finer toward the horizon.
        const float stretch = 0.15f + depth * 1.6f;
        const float waves = fbm(px / (60.0f * stretch + 8.0f), py / (1.5f + 6.0f * depth), 23u, 4);
        colour = colour * (0.8f + 0.4f * waves);
        // The sun's path on the water: broken glints, widening toward the viewer.
        const float width = 18.0f + 150.0f * depth;
        const float path = std::exp(-std::pow((px - kSunX) / width, 2.0f));
        const float glints = smoothstep(0.45f, 0.8f, waves) * path * (1.0f - 0.6f * depth);
        colour = colour + rgb_hex(0xFFC880) * (glints * 1.2f) +
                 rgb_hex(0xFF7040) * (0.25f * path * (1.0f - depth));
      }
      canvas_at(canvas, x, y) = colour * vignette(x, y, kW, kH, 0.35f);
    }
  }
  Rng rng{0x1A7E0};
  paint_stars(canvas, rng, 260, 110, 0.7f);
  return canvas;
}

Canvas background_skyb() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      const float t = py / fx(kH);
      Rgb colour = ramp({{0.0f, rgb_hex(0x1A4C9E)}, {0.55f, rgb_hex(0x4C8ADA)}, {1.0f, rgb_hex(0xC8E0F4)}}, t);
      colour = colour + rgb_hex(0xFFF4D8) * (0.35f * glow(px, py, 120.0f, 40.0f, 160.0f));
      // Cumulus: density grows toward the horizon. Light comes from the sun at the upper left and
      // is dimmed by the cloud it crosses on the way, a few steps sampled toward the sun.
      // The cover is the noise above a threshold; the thickness that shades keeps growing beyond
      // it, so the insides of the clouds show their billows.
      auto thickness = [](float sx, float sy) {
        const float n = fbm(sx / 150.0f, sy / 85.0f, 5u, 6, 0.55f);
        const float rise = 0.62f - 0.22f * (sy / 400.0f);
        return std::max(0.0f, n - rise);
      };
      const float d = smoothstep(0.0f, 0.18f, thickness(px, py));
      if (d > 0.0f) {
        float shadow = 0.0f;
        for (int step = 1; step <= 5; ++step) {
          const float k = static_cast<float>(step) * 4.0f;
          shadow += thickness(px - 0.8f * k, py - 0.6f * k);
        }
        const float light = std::exp(-2.5f * shadow);
        const float base = smoothstep(0.0f, 1.0f, py / 400.0f);
        const Rgb shade = rgb_mix(rgb_hex(0x8294BC), rgb_hex(0xA8B4CC), base);
        const Rgb cloud = rgb_mix(shade, rgb_hex(0xFFFCF4), light) + rgb_hex(0xFFE8C0) * (0.25f * light * (1.0f - d));
        colour = rgb_mix(colour, cloud, d);
      }
      // Haze toward the horizon.
      colour = rgb_mix(colour, rgb_hex(0xD8E8F8), 0.5f * smoothstep(260.0f, 400.0f, py));
      canvas_at(canvas, x, y) = colour;
    }
  }
  return canvas;
}

Canvas background_hda() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  constexpr float kHorizon = 285.0f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      Rgb colour = ramp({{0.0f, rgb_hex(0x060A20)}, {0.4f, rgb_hex(0x142450)}, {0.75f, rgb_hex(0x3A4C7A)},
                         {0.93f, rgb_hex(0xC07A62)}, {1.0f, rgb_hex(0xF0A868)}},
                        py / kHorizon);
      colour = colour + rgb_hex(0xE8ECFF) * (0.18f * glow(px, py, 500.0f, 92.0f, 70.0f));
      const float moon = smoothstep(17.0f, 15.5f, std::hypot(px - 500.0f, py - 92.0f));
      const float craters = 0.85f + 0.15f * fbm(px / 6.0f, py / 6.0f, 41u, 3);
      colour = rgb_mix(colour, rgb_hex(0xF4F0E0) * craters, moon);
      // Three ranges of hills, paler and bluer with distance.
      struct Range {
        std::uint32_t seed;
        float base, height, scale;
        Rgb colour;
      };
      constexpr Range kRanges[] = {
          {3u, 285.0f, 70.0f, 160.0f, rgb_hex(0x2E3658)},
          {4u, 300.0f, 55.0f, 110.0f, rgb_hex(0x1A2038)},
          {5u, 322.0f, 40.0f, 90.0f, rgb_hex(0x0C1418)},
      };
      for (const Range& range : kRanges) {
        // The far range is mountains; the nearer two are rolling hills.
        const float crest = range.seed == 3u ? ridge_height(px, range.seed, range.base, range.height, range.scale)
                                             : range.base - range.height * fbm(px / range.scale, 0.5f, range.seed, 4);
        const float inside = smoothstep(crest - 0.8f, crest + 0.8f, py);
        colour = rgb_mix(colour, range.colour * (0.85f + 0.3f * fbm(px / 20.0f, py / 20.0f, range.seed, 3)),
                         inside);
        // Mist lying in the valley at the foot of each range.
        const float mist = smoothstep(range.base - 8.0f, range.base + 6.0f, py) *
                           (1.0f - smoothstep(range.base + 6.0f, range.base + 20.0f, py));
        colour = rgb_mix(colour, rgb_hex(0x4A5A80), 0.35f * mist * fbm(px / 60.0f, py / 8.0f, range.seed + 50u, 3));
      }
      // The meadow in front, lit faintly by the afterglow.
      if (py > 330.0f) {
        const float grass = fbm(px / 4.0f, py / 14.0f, 9u, 4);
        const Rgb meadow = rgb_mix(rgb_hex(0x0E1C10), rgb_hex(0x2A3C1C), grass);
        colour = rgb_mix(colour, meadow, smoothstep(330.0f, 350.0f, py));
      }
      canvas_at(canvas, x, y) = colour;
    }
  }
  Rng rng{0xD05C};
  paint_stars(canvas, rng, 420, 250, 0.9f);
  // Windows of far farms on the middle hills: warm points with a faint halo.
  for (int i = 0; i < 18; ++i) {
    const float lx = rng_range(rng, 10.0f, fx(kW) - 10.0f);
    const float crest = 300.0f - 55.0f * fbm(lx / 110.0f, 0.5f, 4u, 4);
    const float ly = rng_range(rng, crest + 4.0f, 325.0f);
    const float strength = rng_range(rng, 0.4f, 1.0f);
    for (int y = static_cast<int>(ly) - 4; y <= static_cast<int>(ly) + 4; ++y) {
      for (int x = static_cast<int>(lx) - 4; x <= static_cast<int>(lx) + 4; ++x) {
        if (x < 0 || x >= kW || y < 0 || y >= kH) continue;
        const float near = glow(fx(x), fx(y), lx, ly, 0.9f) + 0.15f * glow(fx(x), fx(y), lx, ly, 3.5f);
        Rgb& cell = canvas_at(canvas, x, y);
        cell = cell + rgb_hex(0xFFB050) * (strength * near);
      }
    }
  }
  return canvas;
}

Canvas background_huset() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  constexpr float kShore = 292.0f;
  // The sky first, then the lake mirrors it below the shore.
  Canvas sky = canvas_create(kW, kH, Rgb{});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      Rgb colour = ramp({{0.0f, rgb_hex(0x02040E)}, {0.7f, rgb_hex(0x081830)}, {1.0f, rgb_hex(0x10304A)}},
                        py / kShore);
      // Curtains: ridged noise stretched up and down, swaying along the sky.
      const float sway = 60.0f * (fbm(px / 260.0f, 0.3f, 61u, 3) - 0.5f);
      const float curtain = ridged_fbm((px + sway * 2.0f) / 90.0f, py / 900.0f, 62u, 4);
      const float bottom = 200.0f + 60.0f * fbm(px / 200.0f, 1.7f, 63u, 3);
      const float height = clamp01((bottom - py) / 150.0f);
      const float body = std::pow(curtain, 3.0f) * smoothstep(0.0f, 0.18f, height) * (1.0f - height);
      const Rgb aurora = rgb_mix(rgb_hex(0x30FFA0), rgb_hex(0x9040E0), smoothstep(0.2f, 0.9f, height));
      colour = colour + aurora * (1.3f * body);
      canvas_at(sky, x, y) = colour;
    }
  }
  Rng rng{0x4E5E7};
  paint_stars(sky, rng, 520, static_cast<int>(kShore), 1.0f);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      Rgb colour;
      if (py < kShore) {
        colour = canvas_at(sky, x, y);
      } else {
        const float below = py - kShore;
        const float ripple = 3.0f * (fbm(px / 40.0f, py / 3.0f, 71u, 3) - 0.5f) * (1.0f + below / 40.0f);
        const int mirrored = std::clamp(static_cast<int>(kShore - below - 1.0f + ripple), 0, kH - 1);
        const int shifted = std::clamp(x + static_cast<int>(ripple * 2.0f), 0, kW - 1);
        colour = canvas_at(sky, shifted, mirrored) * (0.75f - 0.3f * below / (fx(kH) - kShore));
      }
      // Mountains black against the sky, reflected in the lake.
      // Two ranges against the sky, snow on the far one catching the aurora's green, both mirrored.
      const float mirror_y = py < kShore ? py : 2.0f * kShore - py;
      const float far_crest = ridge_height(px, 82u, kShore - 6.0f, 70.0f, 110.0f);
      const float near_crest = kShore - 2.0f - 22.0f * fbm(px / 90.0f, 0.5f, 83u, 5);
      const float far_land = smoothstep(far_crest - 0.8f, far_crest + 0.8f, mirror_y);
      const float near_land = smoothstep(near_crest - 0.8f, near_crest + 0.8f, mirror_y);
      const float snow = smoothstep(10.0f, 0.0f, mirror_y - far_crest) *
                         smoothstep(0.45f, 0.7f, fbm(px / 9.0f, mirror_y / 5.0f, 84u, 3));
      const Rgb far_colour = rgb_mix(rgb_hex(0x0A1420), rgb_hex(0x50A890), 0.6f * snow);
      const float water = py < kShore ? 1.0f : 0.5f;
      colour = rgb_mix(colour, far_colour * water, far_land * (py < kShore ? 1.0f : 0.9f));
      colour = rgb_mix(colour, rgb_hex(0x020406), near_land * (py < kShore ? 1.0f : 0.9f));
      canvas_at(canvas, x, y) = colour;
    }
  }
  return canvas;
}
