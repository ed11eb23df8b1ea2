#include <algorithm>
#include <cmath>

#include "tools/assets/art_backgrounds.h"
#include "tools/assets/art_paint.h"

namespace {

constexpr int kW = kBackgroundWidth;
constexpr int kH = kBackgroundHeight;

float fx(int x) { return static_cast<float>(x); }

// Soft out-of-focus discs of light, added.
void paint_bokeh(Canvas& canvas, Rng& rng, int count, Rgb tint, float strength) {
  for (int i = 0; i < count; ++i) {
    const float cx = rng_range(rng, 0.0f, fx(kW)), cy = rng_range(rng, 0.0f, fx(kH));
    const float radius = rng_range(rng, 3.0f, 16.0f);
    // Dimmer the deeper they float, where less light reaches them.
    const float v = strength * rng_range(rng, 0.3f, 1.0f) * (1.0f - 0.6f * cy / fx(kH));
    const int reach = static_cast<int>(radius) + 2;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
      for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const float d = std::hypot(fx(x) - cx, fx(y) - cy);
        const float disc = smoothstep(radius + 1.0f, radius - 1.0f, d) * (0.6f + 0.4f * d / radius);
        Rgb& cell = canvas_at(canvas, x, y);
        cell = cell + tint * (v * disc);
      }
    }
  }
}

}  // namespace

Canvas background_pbak() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  // The glow adds the same light to all three channels, so a pixel turns white only where every
  // channel runs out of room. The picture is painted without blue: white comes only where the
  // light itself is full, and everywhere else the glow stays a warm white-hot over embers.
  // Clouds of every size keep the eye from the faint, evenly repeated echoes of the swarm.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      const float warp = fbm(px / 200.0f, py / 200.0f, 91u, 3);
      const float veil = fbm(px / 150.0f + warp * 1.5f, py / 120.0f, 92u, 6);
      const float wisps = ridged_fbm(px / 110.0f + warp, py / 90.0f, 93u, 5);
      const float grain = fbm(px / 18.0f + warp, py / 18.0f, 94u, 3);
      Rgb colour = rgb_hex(0x0C0400);
      colour = colour + rgb_hex(0x5A1C00) * (0.8f * smoothstep(0.3f, 0.8f, veil));
      colour = colour + rgb_hex(0xB04010) * (0.55f * std::pow(wisps, 3.0f));
      colour = colour + rgb_hex(0x301000) * (0.8f * grain * veil);
      // A hotter heart off to one side, and dark lanes of dust where the veil thins.
      colour = colour + rgb_hex(0x7A3000) * (0.7f * glow(px, py, 440.0f, 150.0f, 170.0f) * veil);
      const float lane = smoothstep(0.42f, 0.5f, veil) * (1.0f - smoothstep(0.5f, 0.6f, veil));
      colour = colour * (1.0f - 0.5f * lane);
      // Bright enough that the faint echoes read as warmer light, not as a grey film.
      canvas_at(canvas, x, y) = colour * (1.7f * vignette(x, y, kW, kH, 0.5f));
    }
  }
  Rng rng{0x9BA4};
  paint_stars(canvas, rng, 300, kH, 0.35f);
  for (Rgb& cell : canvas.pixels) {
    cell.b = 0.0f;
    cell.g = std::min(cell.g, 0.6f * cell.r);
  }
  return canvas;
}

Canvas background_esso() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      const float t = py / fx(kH);
      Rgb colour = ramp({{0.0f, rgb_hex(0x2A7A8C)}, {0.45f, rgb_hex(0x0E3A50)}, {1.0f, rgb_hex(0x03121E)}}, t);
      // Shafts of light from the surface, slanting, flickering along their length.
      const float slant = px + 0.35f * py;
      const float shafts = std::pow(fbm(slant / 45.0f, 0.5f, 101u, 3), 3.0f) *
                           (0.6f + 0.4f * fbm(slant / 20.0f, py / 60.0f, 102u, 2));
      colour = colour + rgb_hex(0x80E0E8) * (0.55f * shafts * (1.0f - smoothstep(0.0f, 0.9f, t)));
      // Caustic ripples just below the surface.
      const float caustic = std::pow(ridged_fbm(px / 50.0f, py / 25.0f, 103u, 3), 4.0f);
      colour = colour + rgb_hex(0x60C0C8) * (0.3f * caustic * (1.0f - smoothstep(0.0f, 0.3f, t)));
      canvas_at(canvas, x, y) = colour * vignette(x, y, kW, kH, 0.4f);
    }
  }
  Rng rng{0xE550};
  paint_bokeh(canvas, rng, 70, rgb_hex(0x70C8D0), 0.12f);
  return canvas;
}

Canvas background_bar() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  constexpr float kPillar = 48.0f;  // the grey strip's columns
  // The credits are laid over rows 170 to 211 in letters that can only darken: the bar of a
  // galaxy seen edge-on lies across them, its core smooth and bright through those rows, its dust
  // lanes and star clouds above and below.
  constexpr float kBarRow = 190.5f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      Rgb colour = ramp({{0.0f, rgb_hex(0x04060C)}, {0.5f, rgb_hex(0x060A12)}, {1.0f, rgb_hex(0x0A0E16)}},
                        py / fx(kH));
      const float d = py - kBarRow;
      const float reach = (px - 340.0f) / 330.0f;
      const float along = 1.0f - 0.12f * reach * reach;
      // Flat through the letters' rows, then falling away quickly.
      const float core = std::exp(-std::pow(d / 46.0f, 4.0f)) * along;
      const float halo = std::exp(-std::pow(d / 95.0f, 2.0f)) * (1.0f - 0.35f * reach * reach);
      const float clouds = fbm(px / 90.0f, py / 45.0f, 112u, 5);
      const float lanes = std::pow(ridged_fbm(px / 140.0f, py / 24.0f, 111u, 3), 3.0f);
      // Dust only where the core has faded, so it never crosses the letters' rows.
      const float dust = smoothstep(0.25f, 0.6f, lanes) * smoothstep(30.0f, 48.0f, std::fabs(d)) *
                         (1.0f - smoothstep(90.0f, 140.0f, std::fabs(d)));
      colour = colour + ramp({{0.0f, rgb_hex(0x1A2C4C)}, {0.6f, rgb_hex(0x46689A)}, {1.0f, rgb_hex(0xA8C4E0)}},
                             clouds) * (0.5f * halo);
      colour = colour + rgb_mix(rgb_hex(0xFFD9A8), rgb_hex(0xFFF6EA), core) * (0.62f * core);
      colour = colour * (1.0f - 0.75f * dust);
      if (px < kPillar) {
        // The pillar: brushed dark metal with a bevel on its right side.
        const float brushed = 0.8f + 0.2f * fbm(px / 30.0f, py / 1.5f, 113u, 3);
        colour = rgb_hex(0x0C0C12) * brushed;
      } else if (px < kPillar + 3.0f) {
        colour = rgb_hex(0x2A2A36) * (1.0f - (px - kPillar) / 3.0f) + colour * ((px - kPillar) / 3.0f);
      }
      canvas_at(canvas, x, y) = colour;
    }
  }
  Rng rng{0xBA7};
  paint_stars(canvas, rng, 900, kH, 0.9f);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < static_cast<int>(kPillar); ++x) {
      const float brushed = 0.8f + 0.2f * fbm(fx(x) / 30.0f, fx(y) / 1.5f, 113u, 3);
      canvas_at(canvas, x, y) = rgb_hex(0x0C0C12) * brushed;
    }
  }
  return canvas;
}

Canvas background_sinobj() {
  Canvas canvas = canvas_create(kW, kH, Rgb{});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = fx(x), py = fx(y);
      // Interference of three ring sources, the way ripples cross on a pond: amber lines where the
      // crests meet, on a deep indigo ground that shifts slowly. Indigo and amber are the scene's
      // palette: the sphere wears them, its normals are drawn in yellow, the strip is gold.
      const float a = std::sin(std::hypot(px - 150.0f, py - 120.0f) / 9.0f);
      const float b = std::sin(std::hypot(px - 520.0f, py - 90.0f) / 12.0f);
      const float c = std::sin(std::hypot(px - 330.0f, py - 420.0f) / 10.0f);
      const float crossing = std::pow(1.0f - std::fabs(a + b + c) / 3.0f, 14.0f);
      const float ground = fbm(px / 160.0f, py / 160.0f, 121u, 4);
      Rgb colour = ramp({{0.0f, rgb_hex(0x04030F)}, {0.5f, rgb_hex(0x140C34)}, {1.0f, rgb_hex(0x281650)}}, ground);
      const Rgb line = rgb_mix(rgb_hex(0x8A4A18), rgb_hex(0xE0A040), 0.5f + 0.5f * a * b);
      colour = colour + line * (0.6f * crossing);
      canvas_at(canvas, x, y) = colour * vignette(x, y, kW, kH, 0.7f);
    }
  }
  return canvas;
}
