#include "tools/assets/art_strips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>

#include "driver/scene_depth.h"
#include "driver/scene_house.h"
#include "driver/scene_normals.h"
#include "tools/assets/art_backgrounds.h"
#include "tools/assets/art_canvas.h"
#include "tools/assets/art_noise.h"
#include "tools/assets/font.h"

namespace {

constexpr std::array<std::string_view, 3> kMessages = {
    "welcome to dimsk  \u00b7  quorvel paints with light and nothing but numbers  \u00b7  every "
    "picture, every letter and every note of this show was made by code  \u00b7  the camera "
    "never stops circling  \u00b7  ",
    "far things melt into the mist  \u00b7  depth is a feeling  \u00b7  ",
    "breathe in  \u00b7  breathe out  \u00b7  the sphere keeps time  \u00b7  ",
};

struct StripStyle {
  const char* face;
  int largest;       // pixel size to start fitting from
  int text_rows;     // rows the letters may use, from the top
  Rgb core;          // the letters' colour at their top
  Rgb core_bottom;   // and at their baseline
  Rgb glow;          // the halo around them
  int glow_radius;
  float reflection;  // strength of the mirror image below the letters, 0 for none
};

// The message laid exactly once around a loop of `loop` columns: its letters are spaced so that
// the last one's advance ends where the first begins, and letters crossing the seam wrap around.
// A message ends in spaces, the pause before it comes round again.
Mask loop_text(std::string_view message, const char* face, int largest, int loop, int rows,
               int* ink_top, int* ink_bottom) {
  constexpr float kMinTracking = -0.5f;
  std::size_t letters = 0;
  for (unsigned char c : message) letters += (c & 0xC0) != 0x80 ? 1 : 0;
  for (int size = largest;; --size) {
    Font font = font_open(face, size);
    const float natural = text_width(font, message);
    const float tracking = (static_cast<float>(loop) - natural) / static_cast<float>(letters);
    const int height = font.ascender + font.descender;
    if ((tracking < kMinTracking || height > rows) && size > 8) continue;
    Mask mask = mask_create(loop, rows);
    const int baseline = (rows - height) / 2 + font.ascender;
    // Starting half the trailing blank in puts the seam in the middle of the pause between two
    // passes of the message, where there is nothing to cut.
    const std::size_t last_letter = message.find_last_not_of(' ');
    const std::size_t trailing = message.size() - 1 - last_letter;
    const float blank = text_width(font, message.substr(last_letter + 1), tracking);
    text_draw(font, message, mask, trailing > 0 ? blank / 2.0f : 0.0f, baseline, tracking, EdgeMode::wrap);
    *ink_top = baseline - font.ascender;
    *ink_bottom = baseline + font.descender;
    return mask;
  }
}

Strip strip_paint(std::string_view message, int rows, int loop, const StripStyle& style) {
  int ink_top = 0, ink_bottom = 0;
  const Mask text = loop_text(message, style.face, style.largest, loop, style.text_rows, &ink_top,
                              &ink_bottom);
  const Mask halo = mask_blur(mask_dilate(text, 1, EdgeMode::wrap), style.glow_radius, EdgeMode::wrap);
  Canvas canvas = canvas_create(loop, rows, Rgb{});
  const int mirror = 2 * ink_bottom + 2;  // rows below the baseline show the letters upside down
  for (int y = 0; y < rows; ++y) {
    const float along = clamp01(static_cast<float>(y - ink_top) /
                                static_cast<float>(std::max(1, ink_bottom - ink_top)));
    const Rgb core = rgb_mix(style.core, style.core_bottom, along);
    for (int x = 0; x < loop; ++x) {
      Rgb colour{};
      if (y < style.text_rows) {
        colour = core * mask_get(text, x, y) + style.glow * mask_get(halo, x, y);
      } else if (style.reflection > 0.0f && mirror - y >= 0 && mirror - y < style.text_rows) {
        const int source = mirror - y;
        const float fade = style.reflection * (1.0f - static_cast<float>(y - style.text_rows) /
                                                          static_cast<float>(rows - style.text_rows));
        colour = (style.core_bottom * mask_get(text, x, source) + style.glow * mask_get(halo, x, source)) * fade;
      }
      canvas_at(canvas, x, y) = colour;
    }
  }
  const std::vector<Pixel32> looped = canvas_pixels(canvas);
  // The dither pattern has a period of 4 columns; a loop that is not a multiple of 4 would break it
  // at the seam by a quarter step at most, which nothing can see and the black parts do not show.
  Strip strip{loop + 1, rows, loop, std::vector<Pixel32>(static_cast<std::size_t>((loop + 1) * rows))};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x <= loop; ++x) {
      strip.pixels[static_cast<std::size_t>(y * (loop + 1) + x)] =
          looped[static_cast<std::size_t>(y * loop + x % loop)];
    }
  }
  return strip;
}

// What each strip says, once per loop: 1 to 3.
std::string_view strip_message(int strip) { return kMessages[static_cast<std::size_t>(strip - 1)]; }

}  // namespace

Strip strip_scroll1() {
  const StripStyle style{"DejaVuSans-Bold.ttf", 24, 32, rgb_hex(0xFFF4D8), rgb_hex(0xFFB040),
                         rgb_hex(0xB04A10), 5, 0.0f};
  return strip_paint(strip_message(1), kScroll1Strip.rows, kScroll1Strip.wrap, style);
}

Strip strip_scroll2() {
  const StripStyle style{"DejaVuSans-Bold.ttf", 44, 46, rgb_hex(0xE8FFFC), rgb_hex(0x40E0FF),
                         rgb_hex(0x1060A0), 7, 0.45f};
  return strip_paint(strip_message(2), kScroll2Strip.rows, kScroll2Strip.wrap, style);
}

Strip strip_scroll3() {
  // Gold, in the sphere scene's indigo and amber.
  const StripStyle style{"DejaVuSerif-BoldItalic.ttf", 44, 46, rgb_hex(0xFFF4D8), rgb_hex(0xFFB838),
                         rgb_hex(0x9A4A12), 7, 0.45f};
  return strip_paint(strip_message(3), kScroll3Strip.rows, kScroll3Strip.wrap, style);
}

std::vector<std::uint8_t> intensity_kina() {
  // Painted lying down as a loop of kKinaLoop columns, then turned a quarter clockwise, so that
  // the words read from top to bottom and enter from below first letter first.
  int ink_top = 0, ink_bottom = 0;
  const Mask text = loop_text("QUORVEL \u00b7 DIMSK \u00b7 QUORVEL \u00b7 DIMSK \u00b7 ",
                              "DejaVuSansCondensed-Bold.ttf", 40, kKinaLoop, kKinaWidth - 8, &ink_top, &ink_bottom);
  Mask lying = mask_create(kKinaLoop, kKinaWidth);
  mask_paste(lying, text, 0, 4, EdgeMode::wrap);
  const Mask halo = mask_blur(mask_dilate(lying, 1, EdgeMode::wrap), 6, EdgeMode::wrap);
  Mask light = mask_create(kKinaLoop, kKinaWidth);
  constexpr float kPulses = 8.0f;  // bright beads along the rails, a whole number per loop
  for (int y = 0; y < kKinaWidth; ++y) {
    const float across = std::fabs(static_cast<float>(y) - 23.5f) / 23.5f;
    const float rail = std::exp(-std::pow((across - 0.93f) * 25.0f, 2.0f));
    for (int x = 0; x < kKinaLoop; ++x) {
      const float phase = static_cast<float>(x) / static_cast<float>(kKinaLoop) * kPulses * 6.2831853f;
      const float bead = 0.35f + 0.65f * std::pow(0.5f + 0.5f * std::cos(phase), 6.0f);
      mask_at(light, x, y) = 0.85f * mask_get(lying, x, y) + 0.5f * mask_get(halo, x, y) +
                             0.8f * rail * bead + 0.06f * (1.0f - across);
    }
  }
  const std::vector<std::uint8_t> flat = mask_bytes(light);
  std::vector<std::uint8_t> kina(static_cast<std::size_t>(kKinaWidth * kKinaHeight));
  for (int row = 0; row < kKinaHeight; ++row) {
    for (int column = 0; column < kKinaWidth; ++column) {
      const int x = row % kKinaLoop, y = kKinaWidth - 1 - column;
      kina[static_cast<std::size_t>(row * kKinaWidth + column)] = flat[static_cast<std::size_t>(y * kKinaLoop + x)];
    }
  }
  return kina;
}

std::vector<std::uint8_t> intensity_barnet() {
  constexpr int kWidth = kBarnetEntry.width, kHeight = kBarnetEntry.height;
  // A raw field whose low values are the first to show. The spheres hide the middle of the frame,
  // so the reveal follows the picture instead: dawn breaks at the sun on the horizon, spreads
  // along it and climbs the sky and the sea in beams, frayed by warped noise.
  std::vector<float> field(static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      const float from_horizon = std::fabs(py - kIntroHorizon) / 140.0f;
      const float sx = (px - kIntroSunX) / 640.0f, sy = (py - kIntroSunY) / 400.0f;
      const float from_sun = std::sqrt(sx * sx + sy * sy);
      const float beams = (0.5f + 0.5f * std::sin(14.0f * std::atan2(sy, sx))) * smoothstep(0.05f, 0.4f, from_sun);
      const float warp = fbm(px / 120.0f, py / 120.0f, 76u, 3);
      const float noise = fbm(px / 45.0f + 2.0f * warp, py / 45.0f - 2.0f * warp, 77u, 5);
      field[static_cast<std::size_t>(y * kWidth + x)] =
          0.45f * from_horizon + 0.5f * from_sun + 0.12f * beams + 0.3f * noise;
    }
  }
  std::vector<int> order(field.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const float fa = field[static_cast<std::size_t>(a)], fb = field[static_cast<std::size_t>(b)];
    return fa != fb ? fa < fb : a < b;
  });
  // The fade climbs to 160 at most: ranks spread the first fifths evenly below it, so the reveal
  // grows steadily with the fade, and the last fifth (far corners) above it, never fully shown.
  constexpr std::size_t kShownFifths = 4;
  constexpr std::size_t kFadePeak = 160;
  std::vector<std::uint8_t> map(field.size());
  const std::size_t count = order.size();
  const std::size_t shown = count * kShownFifths / 5;
  for (std::size_t rank = 0; rank < count; ++rank) {
    const std::size_t value = rank < shown ? rank * (kFadePeak + 1) / shown
                                           : kFadePeak + 1 + (rank - shown) * (255 - kFadePeak) / (count - shown);
    map[static_cast<std::size_t>(order[rank])] = static_cast<std::uint8_t>(value);
  }
  return map;
}
