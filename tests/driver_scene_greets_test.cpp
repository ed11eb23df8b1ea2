// The greetings scene driven through a made-up run of music positions: the five sphere blocks on
// white, and the greeting pages stepping on the cues with their fade weight.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"

namespace {

constexpr Pixel32 kWhite = 0xFFFFFFFFu;
constexpr int kPageRows = kGreetsCaption.height;
constexpr int kGreetsRows = 1000;

// Page k is a stripe pattern of its own colour; every third pixel has green set and is left out.
Pixel32 greets_pixel(int x, int row) {
  if ((x + row) % 3 == 0) return pixel_rgb(0, 1, 0);
  const int page = row / kPageRows;
  return pixel_rgb(static_cast<std::uint8_t>(10 * page + 5), 0, static_cast<std::uint8_t>(x & 127));
}

std::unique_ptr<Demo> greets_demo(bool with_pages) {
  auto demo = std::make_unique<Demo>();
  if (with_pages) {
    demo->pictures.greets.resize(kFrameWidth * kGreetsRows);
    for (int row = 0; row < kGreetsRows; ++row) {
      for (int x = 0; x < kFrameWidth; ++x) {
        demo->pictures.greets[row * kFrameWidth + x] = greets_pixel(x, row);
      }
    }
  }
  demo->clock.order = 11;  // the order the scene opens in
  scene_greets_begin(*demo);
  return demo;
}

// One frame at the given playing position and timer; the scene began at timer 0.
void frame_at(Demo& demo, std::uint8_t order, std::uint8_t sync_row, float seconds) {
  demo.clock.order = order;
  demo.clock.sync_row = sync_row;
  demo.clock.seconds = seconds;
  scene_greets_frame(demo, 0.2f * seconds);
}

TEST(SceneGreets, BeginRebuildsTheSpheresAndRearmsTheCues) {
  auto demo = greets_demo(false);
  demo->greet_page = 9;
  demo->cues.cursor = 5;
  demo->cues.order = 12;
  scene_greets_begin(*demo);  // a second begin must not add five more
  EXPECT_EQ(demo->ray_b.sphere_count, 5);
  EXPECT_EQ(demo->greet_page, -1);
  EXPECT_EQ(demo->cues.cursor, 0);
  EXPECT_EQ(demo->cues.order, kCueListInitial.order);
  EXPECT_EQ(demo->cues.thresholds, kCueListInitial.thresholds);
}

// The centres at t = 0.74, worked out from the motion formulas by hand (in doubles from the float
// t); the eye stands at (0, 0, 1000).
TEST(SceneGreets, SpheresWanderOnTheirOwnLoops) {
  constexpr double kCentres[5][3] = {
      {19.693355, 186.725585, 72.386457},   {-29.815005, 187.269581, -301.342343},
      {286.582308, -105.462730, -383.079347}, {41.922759, 197.918871, 72.386457},
      {-299.492275, 82.226533, -365.330383},
  };
  auto demo = greets_demo(false);
  scene_greets_frame(*demo, 0.74f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(demo->ray_b.spheres[i].centre.x, kCentres[i][0], 1e-5) << i;
    EXPECT_NEAR(demo->ray_b.spheres[i].centre.y, kCentres[i][1], 1e-5) << i;
    EXPECT_NEAR(demo->ray_b.spheres[i].centre.z, kCentres[i][2], 1e-5) << i;
  }
  EXPECT_EQ(demo->ray_b.camera.eye.z, 1000.0);
}

// Without a page on show, every 4 x 4 block is white or one of the five sphere colours whole.
TEST(SceneGreets, BlocksAreWhiteOrOneSphereColour) {
  auto demo = greets_demo(false);
  std::set<Pixel32> spheres;
  for (int i = 0; i < demo->ray_b.sphere_count; ++i) spheres.insert(demo->ray_b.spheres[i].colour);
  ASSERT_EQ(spheres.size(), 5u);
  std::set<Pixel32> seen;
  for (const float seconds : {0.0f, 1.3f, 4.0f, 9.7f, 15.2f}) {
    scene_greets_begin(*demo);
    frame_at(*demo, 10, 0, seconds);  // a first frame: the cue list only re-arms
    ASSERT_EQ(demo->greet_page, -1);
    int white = 0;
    for (int y0 = 0; y0 < kFrameHeight; y0 += 4) {
      for (int x0 = 0; x0 < kFrameWidth; x0 += 4) {
        const Pixel32 first = demo->frame[y0 * kFrameWidth + x0];
        for (int y = y0; y < y0 + 4; ++y) {
          for (int x = x0; x < x0 + 4; ++x) {
            ASSERT_EQ(demo->frame[y * kFrameWidth + x], first) << x << ", " << y;
          }
        }
        if (first == kWhite) {
          ++white;
        } else {
          ASSERT_TRUE(spheres.count(first)) << "block " << x0 << ", " << y0;
          seen.insert(first);
        }
      }
    }
    EXPECT_GT(white, 100) << seconds;
  }
  EXPECT_EQ(seen, spheres) << "each sphere shows at some time";
}

// A made-up run through orders 11 to 13 (thresholds 0, 8, 16, 22, 32, 40, 48, 54): the page on
// show after each frame, and whether the cue stepped in it.
struct CueFrame {
  std::uint8_t order;
  std::uint8_t sync_row;
  int page;
  bool stepped;
};

constexpr CueFrame kCueRun[] = {
    {11, 0, -1, false},  // the first poll in an order only re-arms the list
    {11, 0, 0, true},    // the first page comes with the second frame
    {11, 3, 0, false},  {11, 8, 1, true},   {11, 8, 1, false},  {11, 20, 2, true},
    {11, 20, 2, false}, {11, 60, 3, true},  // several thresholds passed: one step per frame
    {11, 60, 4, true},  {11, 60, 5, true},  {11, 60, 6, true},  {11, 60, 7, true},
    {11, 63, 7, false},                     // past the last threshold
    {12, 0, 7, false},  {12, 0, 8, true},   {12, 54, 9, true},  {12, 54, 10, true},
    {12, 54, 11, true}, {12, 54, 12, true}, {12, 54, 13, true}, {12, 54, 14, true},
    {12, 54, 15, true}, {12, 60, 15, false},
    {13, 0, 15, false}, {13, 0, 16, true},  // from the seventeenth step on no page shows
    {13, 8, 17, true},  {13, 10, 17, false},
};

// Each frame is compared with the same frame drawn without a greetings picture: inside the band,
// the page's shown pixels are blended at cue_fade_weight(seconds since the step), the rest and
// everything outside the band stay as they were.
TEST(SceneGreets, PagesStepOnCuesAndFadeFromWeightOne) {
  auto demo = greets_demo(true);
  auto bare = greets_demo(false);
  float seconds = 0.0f;
  float step_seconds = 0.0f;
  int weights_seen_above_100 = 0;
  for (const CueFrame& f : kCueRun) {
    seconds += 0.125f;
    frame_at(*demo, f.order, f.sync_row, seconds);
    frame_at(*bare, f.order, f.sync_row, seconds);
    ASSERT_EQ(demo->greet_page, f.page) << "order " << int{f.order} << " row " << int{f.sync_row};
    if (f.stepped) step_seconds = seconds;
    EXPECT_EQ(demo->cue_time, step_seconds);

    const bool shown = f.page >= 0 && f.page < 16;
    const std::uint8_t weight = cue_fade_weight(seconds - step_seconds);
    if (f.stepped) {
      EXPECT_EQ(weight, 1);
    }
    if (shown && weight > 100) ++weights_seen_above_100;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const int i = y * kFrameWidth + x;
        Pixel32 expected = bare->frame[i];
        const int r = y - kGreetsCaption.y;
        if (shown && r >= 0 && r < kPageRows) {
          const Pixel32 p = greets_pixel(x, f.page * kPageRows + r);
          if (pixel_green(p) == 0) expected = blend_pixel(expected, p, weight);
        }
        ASSERT_EQ(demo->frame[i], expected)
            << "page " << f.page << " at " << x << ", " << y << " weight " << int{weight};
      }
    }
  }
  EXPECT_GT(weights_seen_above_100, 0) << "the run must reach the fade's peak";
}

}  // namespace
