#include "video/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "tests/video_raster_guard.h"

namespace {

struct SpriteFixture : ::testing::Test {
  std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(kSpritePixels);
  std::unique_ptr<GuardedBuffers> buffers = std::make_unique<GuardedBuffers>();

  SpritePicture sprite() const { return SpritePicture(texels.data(), kSpritePixels); }
  Pixel32 pixel(int x, int y) const { return buffers->frame[y * kFrameWidth + x]; }
  void stamp(int width, int height, int cx, int cy, int depth = 0, int red = 255, int green = 255,
             int blue = 255) {
    draw_sprite_additive(sprite(), buffers->frame, buffers->depth, width, height, cx, cy, depth,
                         red, green, blue);
  }
};

// A different intensity for each source index (37 is odd, so all 256 differ).
constexpr std::uint8_t intensity_of(int index) {
  return static_cast<std::uint8_t>(index * 37 + 11);
}

// What a multiplier of 255 adds to a black channel for that source index.
constexpr int added_by(int index) { return intensity_of(index) * 255 >> 8; }

TEST_F(SpriteFixture, ScalesTheSourceColumnsAndRowsOverTheOnScreenSize) {
  struct Sample {
    int offset, source;  // screen offset from the left (top) edge, the source column (row)
  };
  struct Case {
    int size;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {256, {{0, 0}, {1, 1}, {2, 2}, {254, 254}, {255, 255}}},
      {512, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {511, 255}}},  // each source twice
      {128, {{0, 0}, {1, 2}, {2, 4}, {127, 254}}},          // every other source
      {3, {{0, 0}, {1, 85}, {2, 170}}},                     // 2^24 / 3 = 5592405 per pixel
      {1, {{0, 0}}},                                        // one pixel: source 0 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Columns: a one-row stamp of a picture whose intensity follows the column.
    buffers->frame.fill(0);
    for (int i = 0; i < kSpritePixels; ++i) texels[i] = intensity_of(i % kSpriteSize);
    const int left = 10;
    stamp(c.size, 1, left + (c.size >> 1), 20, 0, 0, 0, 255);
    for (const Sample& s : c.samples) {
      EXPECT_EQ(pixel_blue(pixel(left + s.offset, 20)), added_by(s.source)) << s.offset;
    }
    // Rows: a one-column stamp of a picture whose intensity follows the row, cut by the
    // frame's bottom where it is taller than the frame.
    buffers->frame.fill(0);
    for (int i = 0; i < kSpritePixels; ++i) texels[i] = intensity_of(i / kSpriteSize);
    const int top = 0;
    stamp(1, c.size, 5, top + (c.size >> 1), 0, 0, 255, 0);
    for (const Sample& s : c.samples) {
      if (top + s.offset >= kFrameHeight) continue;
      EXPECT_EQ(pixel_green(pixel(5, top + s.offset)), added_by(s.source)) << s.offset;
    }
  }
}

TEST_F(SpriteFixture, AddsScaledColourWithSaturationAndKeepsTheFourthByte) {
  struct Case {
    std::uint8_t intensity;
    int red, green, blue;
    Pixel32 before, after;
  };
  const Case cases[] = {
      {255, 255, 128, 0, pixel_rgb(0, 0, 7, 0xAB), pixel_rgb(254, 127, 7, 0xAB)},
      {100, 255, 255, 255, pixel_rgb(200, 10, 250, 0x01), pixel_rgb(255, 109, 255, 0x01)},
      {0, 255, 255, 255, pixel_rgb(1, 2, 3, 0xFF), pixel_rgb(1, 2, 3, 0xFF)},
      // Multipliers beyond 0-255 are held to that range.
      {255, 1000, -40, 255, pixel_rgb(0, 50, 0), pixel_rgb(254, 50, 254)},
  };
  for (const Case& c : cases) {
    std::fill(texels.begin(), texels.end(), c.intensity);
    buffers->frame.fill(c.before);
    stamp(8, 8, 100, 100, 0, c.red, c.green, c.blue);
    EXPECT_EQ(pixel(100, 100), c.after) << std::hex << c.before;
    EXPECT_EQ(pixel(200, 200), c.before) << "outside the sprite";
  }
}

TEST_F(SpriteFixture, DrawsOnlyInFrontOfTheDepthBufferAndNeverWritesIt) {
  std::fill(texels.begin(), texels.end(), 200);
  for (int i = 0; i < kFramePixels; ++i) buffers->depth[i] = 100 + i % 3 - 1;  // 99, 100, 101
  const DepthBuffer depth_before = buffers->depth;
  stamp(64, 64, 320, 200, 100);
  for (int y = 168; y < 232; ++y) {
    for (int x = 288; x < 352; ++x) {
      const int i = y * kFrameWidth + x;
      EXPECT_EQ(buffers->frame[i] != 0, depth_before[i] > 100) << x << ", " << y;
    }
  }
  EXPECT_TRUE(buffers->depth == depth_before);
}

TEST_F(SpriteFixture, ACutSpriteShowsTheSameTexelsAsAWholeOne) {
  for (int i = 0; i < kSpritePixels; ++i) texels[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  stamp(64, 48, 320, 200, 0, 255, 0, 0);  // whole: left 288, top 176
  const FrameBuffer whole = buffers->frame;
  struct Corner {
    int cx, cy;  // the centre on a frame corner
  };
  for (const Corner c : {Corner{0, 0}, Corner{640, 0}, Corner{0, 400}, Corner{640, 400}}) {
    buffers->frame.fill(0);
    stamp(64, 48, c.cx, c.cy, 0, 255, 0, 0);
    int drawn = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const int sx = x - (c.cx - 32) + 288;  // the same sprite pixel in the whole stamp
        const int sy = y - (c.cy - 24) + 176;
        const bool in_sprite = sx >= 288 && sx < 352 && sy >= 176 && sy < 224;
        const Pixel32 want = in_sprite ? whole[sy * kFrameWidth + sx] : 0;
        ASSERT_EQ(pixel(x, y), want) << x << ", " << y << " corner " << c.cx << ", " << c.cy;
        drawn += in_sprite;
      }
    }
    EXPECT_EQ(drawn, 32 * 24);  // a quarter
  }
  EXPECT_TRUE(buffers->guards_untouched());
}

TEST_F(SpriteFixture, EmptyOrWildSizesStayInsideTheBuffers) {
  std::fill(texels.begin(), texels.end(), 255);
  struct Case {
    int width, height, cx, cy;
    bool draws;
  };
  const Case cases[] = {
      {0, 10, 320, 200, false},
      {10, 0, 320, 200, false},
      {-5, 10, 320, 200, false},
      {INT_MAX, INT_MAX, 0, 0, true},
      {300, 300, INT_MIN, INT_MAX, false},
      {50, 50, -24, 399, true},
      {2000, 3, 320, -1, true},
  };
  for (const Case& c : cases) {
    buffers->frame.fill(0);
    stamp(c.width, c.height, c.cx, c.cy);
    bool any = false;
    for (Pixel32 p : buffers->frame) any |= p != 0;
    EXPECT_EQ(any, c.draws) << c.width << " x " << c.height << " at " << c.cx << ", " << c.cy;
    EXPECT_TRUE(buffers->guards_untouched());
  }
}

}  // namespace
