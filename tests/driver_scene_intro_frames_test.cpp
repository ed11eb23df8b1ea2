// The intro scene composed from the generated library's own pictures at chosen music times: every
// block is the dissolved picture or one sphere colour, with the logo laid over it.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"
#include "tests/raytrace_frame_checks.h"

namespace {

TEST(SceneIntroFrames, LibraryPicturesDissolveUnderWholeSphereBlocks) {
  auto demo = library_demo();
  ASSERT_TRUE(demo);
  scene_intro_build(*demo);
  // Scene 1 starts with the music, so its t is 0.2 x the music's seconds.
  for (const float seconds : {0.5f, 3.7f, 9.0f, 16.5f, 24.0f}) {
    const float t = 0.2f * seconds;
    scene_intro_frame(*demo, t);
    const double time = t;
    const int fade = static_cast<int>(80.0 - 80.0 * std::sin(3.3 * time - std::cos(2.0 * time)));
    SphereFrameCount count;
    EXPECT_EQ(sphere_frame_check(demo->frame, intro_frame_rule(*demo, fade), count), "")
        << seconds << " s";
    EXPECT_GT(count.sphere_blocks, 500) << seconds << " s";
    EXPECT_GT(count.background_blocks, 5000) << seconds << " s";
  }
}

}  // namespace
