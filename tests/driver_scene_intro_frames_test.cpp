// The intro scene composed from the generated library's own pictures at chosen music times: every
// block is the dissolved picture or one sphere colour, with the logo laid over it.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"
#include "tests/raytrace_frame_checks.h"

namespace {

// The rule for a frame composed at dissolve level `fade`.
SphereFrameRule intro_rule(const Demo& demo, int fade) {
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
    EXPECT_EQ(sphere_frame_check(demo->frame, intro_rule(*demo, fade), count), "")
        << seconds << " s";
    EXPECT_GT(count.sphere_blocks, 500) << seconds << " s";
    EXPECT_GT(count.background_blocks, 5000) << seconds << " s";
  }
}

}  // namespace
