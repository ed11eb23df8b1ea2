// The pictures and 2D layers of the scenes drawn over backgrounds: the name caption, the strip
// scrollers, the vertical strip with the credit pages on cues, and the fade to black of the finale.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"

namespace {

// Multiplying by a large odd constant scatters neighbouring indices, and unsigned wraparound keeps
// the result the same on every run. The mask holds each colour channel to 127 and clears the
// fourth byte, so two patterned pixels add to at most 254 and add_saturate never clips away a
// difference.
std::vector<Pixel32> patterned(std::size_t count, std::uint32_t seed) {
  std::vector<Pixel32> pixels(count);
  for (std::size_t i = 0; i < count; ++i) {
    pixels[i] = (static_cast<Pixel32>(i) * 2654435761u + seed) & 0x7F7F7Fu;  // no saturation
  }
  return pixels;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own Demo and these
// pictures. Because each expected pixel is computed from the same pictures, anything else drawn at
// a compared position fails the test.
class SceneLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    Pictures& p = demo->pictures;
    // Each background gets its own seed, so a scene that showed another scene's picture would fail
    // the comparison.
    std::uint32_t seed = 1;
    for (std::vector<Pixel32>* background :
         {&p.skyb, &p.hda, &p.esso, &p.bar, &p.sinobj, &p.huset}) {
      *background = patterned(kFramePixels, seed++ * 0x10203u);
    }
    // Strip rows are one pixel longer than the wraps tested below: 2096 against 2095, and 1024
    // against 1023.
    p.scroll1 = patterned(32 * 2096, 7);
    p.scroll2 = patterned(64 * 1024, 8);
    p.scroll3 = patterned(64 * 1024, 9);
    // The name caption: key colour (red 64) except a diagonal band.
    p.name.assign(266 * 66, pixel_rgb(64, 10, 10));
    // The band is 20 pixels wide in each row and ends at column 84, well inside the 266. Its red
    // of 250 differs from the key, so exactly these pixels are laid.
    for (int r = 0; r < 66; ++r) {
      for (int c = r; c < r + 20; ++c)
        p.name[r * 266 + c] = pixel_rgb(250, 200, static_cast<std::uint8_t>(c));
    }
    // Three credit pages: green 0 (shown) with the page number in red; columns 0 to 9 keyed out.
    p.credits.resize(3 * 42 * 640);
    // Red is 60, 120 or 180 for pages 0, 1 and 2, which tells a wrong page from a wrong weight.
    for (int row = 0; row < 3 * 42; ++row) {
      for (int x = 0; x < 640; ++x) {
        p.credits[row * 640 + x] = x < 10
                                       ? pixel_rgb(0, 255, 0)
                                       : pixel_rgb(static_cast<std::uint8_t>(60 + 60 * (row / 42)),
                                                   0, static_cast<std::uint8_t>(x));
      }
    }
    // The strip proper is 720 rows of 48, or 34560 bytes; the other 1440 stay 0. Values from 1 to
    // 101 change every pixel they light, and over a ground of at most 127 they reach 228 without
    // saturating.
    p.kina.assign(36000, 0);
    for (int i = 0; i < 720 * 48; ++i) p.kina[i] = static_cast<std::uint8_t>(1 + i % 101);
  }

  Pixel32 at(int x, int y) const { return demo->frame[y * kFrameWidth + x]; }

  std::unique_ptr<Demo> demo = std::make_unique<Demo>();
};

TEST_F(SceneLayers, SkyShowsItsPictureWithTheNameCaptionLaidOverIt) {
  scene_sky_frame(*demo, 0.7f);
  const Pictures& p = demo->pictures;
  int blended = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Pixel32 ground = p.skyb[y * kFrameWidth + x];
      Pixel32 expected = ground;
      if (x >= 187 && x < 187 + 266 && y >= 160 && y < 160 + 66) {
        const Pixel32 ink = p.name[(y - 160) * 266 + (x - 187)];
        if (pixel_red(ink) != 64) {
          // The expectation goes through blend_pixel because weight 255 can still leave a channel
          // one step short of the ink.
          expected = blend_pixel(ground, ink, 255);
          ++blended;
        }
      }
      ASSERT_EQ(at(x, y), expected) << x << "," << y;
    }
  }
  // Counting the blended pixels proves that the caption branch was reached for the whole band.
  EXPECT_EQ(blended, 66 * 20);
}

TEST_F(SceneLayers, StripScenesAddTheirStripIntoTheirBandOverTheirPicture) {
  struct Case {
    void (*frame)(Demo&, float);
    const std::vector<Pixel32>* background;
    const std::vector<Pixel32>* strip;
    int first_row, rows, row_length, wrap, speed;
  };
  const Pictures& p = demo->pictures;
  const Case cases[] = {
      {scene_house_frame, &p.hda, &p.scroll1, 0, 32, 2096, 2095, 120},
      {scene_depth_frame, &p.esso, &p.scroll2, 170, 64, 1024, 1023, 140},
      {scene_normals_frame, &p.sinobj, &p.scroll3, 170, 64, 1024, 1023, 140},
  };
  for (const Case& c : cases) {
    for (float t : {0.0f, 0.5f, 9.0f}) {
      c.frame(*demo, t);
      // The offset is cut to whole pixels. At t 9 a strip of speed 140 has moved 1260, so column 0
      // shows strip column 1260 % 1023 = 237.
      const int offset = static_cast<int>(c.speed * static_cast<double>(t));
      for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
          Pixel32 expected = (*c.background)[y * kFrameWidth + x];
          const int r = y - c.first_row;
          if (r >= 0 && r < c.rows) {
            expected = add_saturate(expected, (*c.strip)[r * c.row_length + (x + offset) % c.wrap]);
          }
          ASSERT_EQ(at(x, y), expected)
              << "rows from " << c.first_row << " t " << t << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(SceneLayers, StarsStepCreditPagesOnCuesAndFadeThemIn) {
  // Scene 6 left its working list in order 13 with its last cue at 3 s.
  demo->cues = kCueListInitial;
  demo->cues.order = 13;
  demo->cues.cursor = 8;
  demo->cue_time = 3.0f;
  // Page 5 lies beyond the three pages here, so the first frame's page 0 shows that the old value
  // was dropped. The old cue time stays in use until the first step.
  demo->credit_page = 5;
  scene_stars_begin(*demo);

  struct Step {
    std::uint8_t sync_row;
    float seconds;
    int page;
    float cue;  // seconds of the cue step the weight comes from
  };
  const Step steps[] = {
      {0, 10.0f, 0, 3.0f},    // first poll of order 14 only re-arms the list
      {0, 10.2f, 1, 10.2f},   // threshold 0
      {8, 10.5f, 2, 10.5f},   // threshold 8
      {8, 10.8f, 2, 10.5f},   // no step: the weight rises
      {16, 11.0f, 0, 11.0f},  // third step wraps to page 0
      {15, 11.2f, 0, 11.0f},
  };
  const Pictures& p = demo->pictures;
  for (const Step& s : steps) {
    demo->clock.order = 14;
    demo->clock.sync_row = s.sync_row;
    demo->clock.seconds = s.seconds;
    // Scene time is held at 0.4, which fixes the vertical strip at offset 32, while the clock
    // alone drives the pages and their fade.
    scene_stars_frame(*demo, 0.4f);
    EXPECT_EQ(demo->credit_page, s.page) << s.seconds;
    const std::uint8_t weight = cue_fade_weight(s.seconds - s.cue);
    // Rows 170 and 211 are the first and last of the 42-row page. Column 5 is keyed out and shows
    // the strip; columns 100 and 639 lie right of the strip and show the page over the ground.
    for (int y : {170, 190, 211}) {
      for (int x : {5, 100, 639}) {
        const Pixel32 ground = p.bar[y * kFrameWidth + x];
        const Pixel32 ink = p.credits[(s.page * 42 + y - 170) * 640 + x];
        const Pixel32 expected = x < 10 ? add_saturate(ground, p.kina[((y + 32) % 720) * 48 + x])
                                        : blend_pixel(ground, ink, weight);
        ASSERT_EQ(at(x, y), expected) << s.seconds << " at " << x << "," << y;
      }
    }
    // The rows just above and below the page must keep the bare picture.
    EXPECT_EQ(at(300, 169), p.bar[169 * kFrameWidth + 300]);
    EXPECT_EQ(at(300, 212), p.bar[212 * kFrameWidth + 300]);
  }
  EXPECT_FLOAT_EQ(demo->cue_time, 11.0f);
}

TEST_F(SceneLayers, StarsStripLightsTheLeftEdgeMovingUp) {
  demo->cues = kCueListInitial;
  scene_stars_begin(*demo);
  scene_stars_frame(*demo, 2.0f);  // offset 160
  const Pictures& p = demo->pictures;
  // Rows 169 and 212 border the credit page, so the strip is seen there without it; columns 47 and
  // 48 are its last column and the first one past it.
  for (int y : {0, 169, 212, 399}) {
    for (int x : {0, 47}) {
      ASSERT_EQ(at(x, y),
                add_saturate(p.bar[y * kFrameWidth + x], p.kina[((y + 160) % 720) * 48 + x]));
    }
    EXPECT_EQ(at(48, y), p.bar[y * kFrameWidth + 48]);
  }
}

TEST_F(SceneLayers, FinaleFadesToBlackFromTheFirstFrameOfItsLastOrder) {
  demo->cue_time = 55.0f;  // whatever the credits left
  scene_torus_begin(*demo);
  const Pictures& p = demo->pictures;
  struct Step {
    std::uint8_t order;
    float seconds;
    int darken_by;
  };
  // At 109 s the fade is 0.12 x 8 = 0.96 of the way, giving trunc(244.8) = 244; at 130 s it would
  // pass 1 and is held at 255.
  const Step steps[] = {
      {16, 100.0f, 0},   // order 16: never darkened, and the fade has not started
      {17, 101.0f, 0},   // first frame of order 17: the fade starts here
      {17, 103.0f, 61},  // 0.12 x 2 s of the way: trunc(255 x 0.24)
      {17, 109.0f, 244}, {17, 130.0f, 255},
  };
  for (const Step& s : steps) {
    demo->clock.order = s.order;
    demo->clock.seconds = s.seconds;
    scene_torus_frame(*demo, 0.1f);
    for (int i : {0, 777, 128000, kFramePixels - 1}) {
      const Pixel32 expected =
          s.order == 17 ? darken(p.huset[i], static_cast<std::uint8_t>(s.darken_by)) : p.huset[i];
      ASSERT_EQ(demo->frame[i], expected) << s.seconds << " pixel " << i;
    }
  }
  // The start time is taken once, in the first frame of order 17; later frames must not move it,
  // or the fade would never advance.
  EXPECT_FLOAT_EQ(demo->cue_time, 101.0f);
}

TEST_F(SceneLayers, EveryDepthEntryIsEmptyAfterTheFrameOfEachSceneOverAPicture) {
  for (auto frame : {scene_sky_frame, scene_house_frame, scene_depth_frame, scene_stars_frame,
                     scene_normals_frame, scene_torus_frame}) {
    // The scenes share one Demo, so the plane is dirtied again before each; otherwise the clearing
    // done by one scene would hide a lapse in the next.
    demo->depth.fill(1234);
    demo->depth_drawn.widen_whole();  // written by hand, everywhere
    frame(*demo, 0.25f);
    EXPECT_TRUE(std::all_of(demo->depth.begin(), demo->depth.end(),
                            [](std::int32_t z) { return z == kDepthEmpty; }));
    // A row's drawn span is empty when first is not below end. Spans must be reset along with the
    // depths, so that they agree with the cleared plane.
    for (int y = 0; y < kFrameHeight; ++y) {
      ASSERT_GE(demo->depth_drawn.first[static_cast<std::size_t>(y)],
                demo->depth_drawn.end[static_cast<std::size_t>(y)])
          << "row " << y;
    }
  }
}

}  // namespace
