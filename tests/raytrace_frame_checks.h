// Checks a whole frame of a sphere scene block by block: each 4 x 4 block must be either what the
// frame holds where no sphere is drawn, or one sphere colour whole, with any caption laid on top.
// Colours are compared on red, green and blue only, so captured pictures can be checked too.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "driver/compose.h"
#include "driver/scenes.h"
#include "driver/demo.h"
#include "driver/pictures.h"
#include "raytrace/raytrace.h"
#include "tests/program_exit_capture.h"

struct SphereFrameRule {
  std::function<Pixel32(int x, int y)> background;  // the frame where no sphere is drawn
  std::vector<Pixel32> spheres;                     // the scene's sphere colours
  // The final pixel at (x, y) given what lies under the captions there; null: no caption.
  std::function<Pixel32(int x, int y, Pixel32 under)> layer;
};

struct SphereFrameCount {
  int background_blocks = 0;
  int sphere_blocks = 0;
};

inline std::vector<Pixel32> sphere_colours(const RayScene& scene) {
  std::vector<Pixel32> colours;
  for (int i = 0; i < scene.sphere_count; ++i) colours.push_back(scene.spheres[i].colour);
  return colours;
}

// Empty when every block passes; otherwise where the first failing block is and what it holds.
inline std::string sphere_frame_check(std::span<const Pixel32> frame, const SphereFrameRule& rule,
                                      SphereFrameCount& count) {
  constexpr Pixel32 kColour = 0x00FFFFFFu;
  const auto block_is = [&](int x0, int y0, const std::function<Pixel32(int, int)>& under) {
    for (int y = y0; y < y0 + kRayBlock; ++y) {
      for (int x = x0; x < x0 + kRayBlock; ++x) {
        const Pixel32 below = under(x, y);
        const Pixel32 expected = rule.layer ? rule.layer(x, y, below) : below;
        if (((frame[y * kFrameWidth + x] ^ expected) & kColour) != 0) return false;
      }
    }
    return true;
  };
  for (int y0 = 0; y0 < kFrameHeight; y0 += kRayBlock) {
    for (int x0 = 0; x0 < kFrameWidth; x0 += kRayBlock) {
      if (block_is(x0, y0, rule.background)) {
        ++count.background_blocks;
        continue;
      }
      bool sphere = false;
      for (const Pixel32 colour : rule.spheres) {
        sphere = sphere || block_is(x0, y0, [colour](int, int) { return colour; });
      }
      if (!sphere) {
        std::ostringstream failure;
        failure << "block at " << x0 << ", " << y0 << " is neither background nor one sphere; "
                << "top left pixel " << std::hex << frame[y0 * kFrameWidth + x0];
        return failure.str();
      }
      ++count.sphere_blocks;
    }
  }
  return {};
}

// A demo record with every picture of the generated library read, as start-up leaves it; null
// (and a failed expectation) when the library cannot be read.
inline std::unique_ptr<Demo> library_demo() {
  auto demo = std::make_unique<Demo>();
  const std::string library = std::string(DIMSK_DATA_DIR) + "/auto";
  const ProgramOutcome loaded = run_until_exit([&] {
    pictures_allocate(demo->pictures, library.c_str());
    pictures_read(demo->pictures);
  });
  EXPECT_FALSE(loaded.status) << loaded.output;
  if (loaded.status) return nullptr;
  return demo;
}

// The intro composed at dissolve level `fade`: the dissolved picture where no sphere is, and the
// logo over everything, its red = 0 pixels left out.
inline SphereFrameRule intro_frame_rule(const Demo& demo, int fade) {
  const Pictures& pictures = demo.pictures;
  SphereFrameRule rule;
  rule.spheres = sphere_colours(demo.ray_a);
  rule.background = [&pictures, fade](int x, int y) {
    const int i = y * kFrameWidth + x;
    const int excess = pictures.barnet[i] - fade;
    return darken(pictures.intro[i], static_cast<std::uint8_t>(excess > 0 ? excess : 0));
  };
  rule.layer = [&pictures](int x, int y, Pixel32 under) {
    const int c = x - kLogoCaption.x;
    const int r = y - kLogoCaption.y;
    if (c < 0 || c >= kLogoCaption.width || r < 0 || r >= kLogoCaption.height) return under;
    const Pixel32 logo = pictures.logo[r * kLogoCaption.width + c];
    return pixel_red(logo) == 0 ? under : blend_pixel(under, logo, kCaptionFullWeight);
  };
  return rule;
}

// The greetings: spheres on white, with greeting page `page` (none when negative) blended at
// `weight`, its green != 0 pixels left out.
inline SphereFrameRule greets_frame_rule(const Demo& demo, int page, std::uint8_t weight) {
  SphereFrameRule rule;
  rule.spheres = sphere_colours(demo.ray_b);
  rule.background = [](int, int) { return pixel_rgb(255, 255, 255); };
  if (page < 0) return rule;
  const Pixel32* pixels = demo.pictures.greets.data() + page * kGreetsCaption.height * kFrameWidth;
  rule.layer = [pixels, weight](int x, int y, Pixel32 under) {
    const int r = y - kGreetsCaption.y;
    if (r < 0 || r >= kGreetsCaption.height) return under;
    const Pixel32 p = pixels[r * kFrameWidth + x];
    return pixel_green(p) != 0 ? under : blend_pixel(under, p, weight);
  };
  return rule;
}
