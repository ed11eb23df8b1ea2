// Only the rows and columns that fall inside the frame are visited. The source row of screen row i
// is (i x dv) >> 16 and the source column of screen column j is (j x du) >> 16: exactly what
// 16.16 accumulators started at 0 would hold there, so a sprite cut by the frame's edge shows
// the same texels as a whole one. Both products stay below 2^24 (i < height, dv = 2^24 / height).
#include "video/sprite.h"

#include <algorithm>

#include "core/pixel.h"

namespace {

constexpr std::int64_t kSpriteScale = std::int64_t{kSpriteSize} << 16;  // 2^24

}  // namespace

void draw_sprite_additive(SpritePicture sprite, FrameBuffer& frame, const DepthBuffer& depth_buffer,
                          int width, int height, int centre_x, int centre_y, int depth, int red,
                          int green, int blue) {
  if (width <= 0 || height <= 0) return;
  const auto multiplier = [](int m) { return static_cast<std::uint32_t>(std::clamp(m, 0, 255)); };
  const std::uint32_t red_m = multiplier(red), green_m = multiplier(green),
                      blue_m = multiplier(blue);
  // 64-bit: a centre near the int range's ends must not overflow into the frame.
  const std::int64_t left = std::int64_t{centre_x} - (width >> 1);
  const std::int64_t top = std::int64_t{centre_y} - (height >> 1);
  const std::int64_t du = kSpriteScale / width;
  const std::int64_t dv = kSpriteScale / height;
  const std::int64_t first_row = std::max<std::int64_t>(0, -top);
  const std::int64_t end_row = std::min<std::int64_t>(height, kFrameHeight - top);
  const std::int64_t first_column = std::max<std::int64_t>(0, -left);
  const std::int64_t end_column = std::min<std::int64_t>(width, kFrameWidth - left);
  for (std::int64_t i = first_row; i < end_row; ++i) {
    const std::uint8_t* source = sprite.data() + ((i * dv) >> 16) * kSpriteSize;
    Pixel32* row = frame.data() + (top + i) * kFrameWidth;
    const std::int32_t* depth_row = depth_buffer.data() + (top + i) * kFrameWidth;
    auto column = static_cast<std::uint32_t>(first_column * du);
    const auto column_step = static_cast<std::uint32_t>(du);
    const auto x_end = static_cast<int>(left + end_column);
    for (auto x = static_cast<int>(left + first_column); x < x_end; ++x) {
      if (depth < depth_row[x]) {
        const std::uint32_t s = source[column >> 16];
        const Pixel32 glow = pixel_rgb(static_cast<std::uint8_t>(s * red_m >> 8),
                                       static_cast<std::uint8_t>(s * green_m >> 8),
                                       static_cast<std::uint8_t>(s * blue_m >> 8));
        row[x] = (row[x] & 0xFF000000u) | add_saturate(row[x], glow);
      }
      column += column_step;
    }
  }
}
