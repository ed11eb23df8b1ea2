// The greetings scene composed from the generated library's own greeting pages: spheres on white,
// no page in the scene's first frame, page 0 at weight 1 in the second, then its fade.
#include <gtest/gtest.h>


#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"
#include "tests/raytrace_frame_checks.h"

namespace {

TEST(SceneGreetsFrames, FirstPageComesWithTheSecondFrameAtWeightOne) {
  auto demo = library_demo();
  ASSERT_TRUE(demo);
  ASSERT_GE(demo->pictures.greets.size(), 16u * kGreetsCaption.height * kFrameWidth);
  // The scene begins as order 11 starts; frames follow at 60 per second.
  constexpr float kBegin = 90.0f;
  constexpr float kFrame = 1.0f / 60.0f;
  demo->clock.order = 11;
  demo->clock.seconds = kBegin;
  scene_greets_begin(*demo);
  struct Step {
    float seconds;
    int page;
    std::uint8_t weight;
  };
  const Step steps[] = {
      {kBegin + kFrame, -1, 0},
      {kBegin + 2 * kFrame, 0, 1},
      {kBegin + 0.4f, 0, cue_fade_weight(0.4f - 2 * kFrame)},
  };
  for (const Step& step : steps) {
    demo->clock.seconds = step.seconds;
    scene_greets_frame(*demo, 0.2f * (step.seconds - kBegin));
    ASSERT_EQ(demo->greet_page, step.page);
    SphereFrameCount count;
    const SphereFrameRule rule = greets_frame_rule(*demo, step.page, step.weight);
    EXPECT_EQ(sphere_frame_check(demo->frame, rule, count), "")
        << step.seconds << " s";
    EXPECT_GT(count.sphere_blocks, 1000);
    EXPECT_GT(count.background_blocks, 1000);
  }
  EXPECT_GT(cue_fade_weight(0.4f - 2 * kFrame), 100) << "the last frame is near the fade's peak";
}

}  // namespace
