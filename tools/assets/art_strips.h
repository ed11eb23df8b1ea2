// The scrolling strips, added onto the frame with saturation (black adds nothing), and the grey
// intensity strip of the left edge. Each repeats seamlessly: its content is painted on a loop of
// exactly the scroller's wrap, and the columns (rows) beyond the wrap continue the loop.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "driver/pictures.h"
#include "driver/scene_stars.h"

struct Strip {
  int width = 0;   // stored row length: the wrap and one column more
  int height = 0;
  int wrap = 0;    // columns after which the strip repeats
  std::vector<Pixel32> pixels;
};

// 2096 x 32, repeating after 2095 columns: the house scene's banner along the top.
Strip strip_scroll1();
// 1024 x 64, repeating after 1023 columns: across the middle of the depth scene.
Strip strip_scroll2();
// 1024 x 64, repeating after 1023 columns: across the middle of the pulsating sphere.
Strip strip_scroll3();

// 48 x 750 bytes of intensity: rows 0 to 719 repeat, rows 720 to 749 continue the loop.
inline constexpr int kKinaWidth = kKinaEntry.width, kKinaHeight = kKinaEntry.height;
inline constexpr int kKinaLoop = kKinaStrip.rows;
std::vector<std::uint8_t> intensity_kina();

// 640 x 400 bytes, the dissolve map of the opening: where the fade level passes a pixel's value
// the picture appears, so the values' layout is the order of the reveal.
std::vector<std::uint8_t> intensity_barnet();
