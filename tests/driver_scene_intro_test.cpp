// The intro scene rendered at chosen times from pictures filled here: the dissolve through the map,
// the sphere blocks over it and the logo on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene_intro.h"
#include "driver/scenes.h"

namespace {

constexpr Pixel32 kPicture = pixel_rgb(250, 240, 230, 0x5A);

int map_value(int x, int y) { return (7 * x + 3 * y) & 255; }  // every value in every region

// The dissolve level the scene must use at time t.
int expected_fade(float t) {
  const double time = t;
  return static_cast<int>(80.0 - 80.0 * std::sin(3.3 * time - std::cos(2.0 * time)));
}

// The picture pixel at (x, y) after the dissolve at `fade`.
Pixel32 dissolved(int x, int y, int fade) {
  const int excess = map_value(x, y) - fade;
  return darken(kPicture, static_cast<std::uint8_t>(excess > 0 ? excess : 0));
}

// The time at which 3.3t - cos 2t (rising everywhere) reaches `phase`.
float time_at_phase(double phase) {
  double low = 0.0, high = 3.0;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (low + high);
    (3.3 * mid - std::cos(2.0 * mid) < phase ? low : high) = mid;
  }
  return static_cast<float>(low);
}

std::unique_ptr<Demo> intro_demo() {
  auto demo = std::make_unique<Demo>();
  demo->pictures.intro.assign(kFramePixels, kPicture);
  demo->pictures.barnet.resize(kFramePixels);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      demo->pictures.barnet[y * kFrameWidth + x] = static_cast<std::uint8_t>(map_value(x, y));
    }
  }
  demo->pictures.logo.assign(kLogoCaption.width * kLogoCaption.height, pixel_rgb(0, 99, 99));
  scene_intro_build(*demo);
  return demo;
}

std::set<Pixel32> intro_sphere_colours(const Demo& demo) {
  std::set<Pixel32> colours;
  for (int i = 0; i < demo.ray_a.sphere_count; ++i) colours.insert(demo.ray_a.spheres[i].colour);
  return colours;
}

struct DissolveCase {
  int fade;
  std::uint8_t map;
  Pixel32 picture;
  Pixel32 expected;
};

// The darkening is the map's excess over the fade level, nothing at or below it.
TEST(SceneIntro, DissolveDarkensByTheExcessOverTheFade) {
  const DissolveCase cases[] = {
      {0, 255, pixel_rgb(255, 255, 255), pixel_rgb(0, 0, 0)},   // fully dark at the map's top
      {0, 40, pixel_rgb(200, 30, 41, 0x77), pixel_rgb(160, 0, 1)},  // per channel, at least 0
      {0, 0, pixel_rgb(9, 8, 7, 0x77), pixel_rgb(9, 8, 7)},     // darken writes fourth byte 0
      {160, 160, pixel_rgb(100, 100, 100), pixel_rgb(100, 100, 100)},  // at the level: unchanged
      {160, 161, pixel_rgb(100, 100, 100), pixel_rgb(99, 99, 99)},
      {160, 255, pixel_rgb(100, 100, 100), pixel_rgb(5, 5, 5)},
      {90, 20, pixel_rgb(100, 100, 100), pixel_rgb(100, 100, 100)},  // below the level
  };
  auto frame = std::make_unique<FrameBuffer>();
  for (const DissolveCase& c : cases) {
    const std::vector<Pixel32> picture(kFramePixels, c.picture);
    const std::vector<std::uint8_t> map(kFramePixels, c.map);
    intro_dissolve(*frame, picture, map, c.fade);
    EXPECT_EQ((*frame)[0], c.expected) << "fade " << c.fade << " map " << int{c.map};
    EXPECT_EQ((*frame)[kFramePixels - 1], c.expected);
  }
  // A short map dissolves only what it covers; the frame keeps the rest.
  frame->fill(pixel_rgb(1, 2, 3));
  const std::vector<Pixel32> picture(kFramePixels, pixel_rgb(50, 50, 50));
  const std::vector<std::uint8_t> map(1000, 10);
  intro_dissolve(*frame, picture, map, 0);
  EXPECT_EQ((*frame)[999], pixel_rgb(40, 40, 40));
  EXPECT_EQ((*frame)[1000], pixel_rgb(1, 2, 3));
}

// Every vector way of dissolving against the one-pixel form, over random pictures and maps at every
// level a byte holds (and a few past it), with pictures and maps of lengths that end in the
// middle of a vector step, so that the steps' tails and the frame's untouched rest are checked.
TEST(SceneIntro, DissolveMatchesTheOnePixelFormOverRandomPictures) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<std::uint32_t> any_pixel;
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::vector<Pixel32> picture(kFramePixels);
  std::vector<std::uint8_t> map(kFramePixels);
  for (Pixel32& p : picture) p = any_pixel(random);
  for (std::uint8_t& m : map) m = static_cast<std::uint8_t>(any_byte(random));
  auto expected = std::make_unique<FrameBuffer>();
  auto frame = std::make_unique<FrameBuffer>();
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 33, 1000, kFramePixels - 7, kFramePixels};
  int compared = 0;
  for (int fade = -3; fade <= 258; ++fade) {
    const std::size_t picture_length = lengths[static_cast<std::size_t>(fade + 3) % std::size(lengths)];
    const std::size_t map_length = lengths[static_cast<std::size_t>(fade + 3) / 3 % std::size(lengths)];
    const std::span<const Pixel32> pictures =
        std::span<const Pixel32>(picture).first(fade % 2 == 0 ? kFramePixels : picture_length);
    const std::span<const std::uint8_t> maps =
        std::span<const std::uint8_t>(map).first(fade % 4 < 2 ? kFramePixels : map_length);
    for (int i = 0; i < kFramePixels; ++i) (*expected)[i] = static_cast<Pixel32>(i * 77);
    intro_dissolve_path(*expected, pictures, maps, fade, DissolvePath::kPixels);
    for (const DissolvePath path : {DissolvePath::kSse2, DissolvePath::kAvx2}) {
      if (!intro_dissolve_available(path)) continue;
      ++compared;
      for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = static_cast<Pixel32>(i * 77);
      intro_dissolve_path(*frame, pictures, maps, fade, path);
      for (int i = 0; i < kFramePixels; ++i) {
        ASSERT_EQ((*frame)[i], (*expected)[i])
            << "path " << static_cast<int>(path) << " fade " << fade << " pixel " << i << " of "
            << pictures.size() << " and " << maps.size();
      }
    }
    // Fresh bytes for the next level, so that each meets other pixels and map values.
    std::shuffle(map.begin(), map.end(), random);
  }
  if (compared == 0) GTEST_SKIP() << "no vector way of dissolving in this build";
}

// Every 4 x 4 block is either the dissolved picture, pixel for pixel, or one sphere colour whole.
// The fade extremes are among the times: at fade 0 every map value darkens (255 to black), at the
// highest fade reached (159) only values above it do.
TEST(SceneIntro, BlocksAreDissolvedPictureOrOneSphereColour) {
  auto demo = intro_demo();
  ASSERT_EQ(demo->ray_a.sphere_count, 10);
  const std::set<Pixel32> spheres = intro_sphere_colours(*demo);
  const float fade_zero = time_at_phase(std::numbers::pi / 2.0);
  const float fade_top = time_at_phase(1.5 * std::numbers::pi);
  ASSERT_EQ(expected_fade(fade_zero), 0);
  ASSERT_EQ(expected_fade(fade_top), 159);
  for (const float t : {0.0f, fade_zero, 0.9f, fade_top, 2.3f, 7.75f}) {
    scene_intro_frame(*demo, t);
    const int fade = expected_fade(t);
    int picture_blocks = 0, sphere_blocks = 0;
    for (int y0 = 0; y0 < kFrameHeight; y0 += 4) {
      for (int x0 = 0; x0 < kFrameWidth; x0 += 4) {
        bool picture = true, uniform = true;
        const Pixel32 first = demo->frame[y0 * kFrameWidth + x0];
        for (int y = y0; y < y0 + 4; ++y) {
          for (int x = x0; x < x0 + 4; ++x) {
            const Pixel32 p = demo->frame[y * kFrameWidth + x];
            picture = picture && p == dissolved(x, y, fade);
            uniform = uniform && p == first;
          }
        }
        if (picture) {
          ++picture_blocks;
        } else {
          ASSERT_TRUE(uniform && spheres.count(first)) << "t " << t << " block " << x0 << ", " << y0;
          ++sphere_blocks;
        }
      }
    }
    EXPECT_GT(sphere_blocks, 100) << "t " << t;
    EXPECT_GT(picture_blocks, 100) << "t " << t;
  }
}

// Logo pixels with red 0 are left out; the others replace the frame at weight 255.
TEST(SceneIntro, LogoIsLaidOverWithItsKey) {
  auto plain = intro_demo();
  auto with_logo = intro_demo();
  for (int i = 0; i < kLogoCaption.width * kLogoCaption.height; ++i) {
    if (i % 3 == 0) continue;
    with_logo->pictures.logo[i] = pixel_rgb(static_cast<std::uint8_t>(1 + i % 250), 30, 60);
  }
  const float t = 1.1f;
  scene_intro_frame(*plain, t);
  scene_intro_frame(*with_logo, t);
  int covered = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const int i = y * kFrameWidth + x;
      const int c = x - kLogoCaption.x;
      const int r = y - kLogoCaption.y;
      Pixel32 expected = plain->frame[i];
      if (c >= 0 && c < kLogoCaption.width && r >= 0 && r < kLogoCaption.height) {
        const Pixel32 logo = with_logo->pictures.logo[r * kLogoCaption.width + c];
        if (pixel_red(logo) != 0) {
          expected = blend_pixel(expected, logo, 255);
          ++covered;
        }
      }
      ASSERT_EQ(with_logo->frame[i], expected) << x << ", " << y;
    }
  }
  EXPECT_EQ(covered, kLogoCaption.width * kLogoCaption.height * 2 / 3);
}

// The eye at t = 0.74, worked out from the motion formulas by hand (in doubles from the float t).
TEST(SceneIntro, EyeFollowsTheCircuitBelowTheSpheres) {
  auto demo = intro_demo();
  scene_intro_frame(*demo, 0.74f);
  EXPECT_NEAR(demo->ray_a.camera.eye.x, 698.135022, 1e-5);
  EXPECT_NEAR(demo->ray_a.camera.eye.y, -1299.501976, 1e-5);
  EXPECT_NEAR(demo->ray_a.camera.eye.z, 109.143443, 1e-5);
  EXPECT_EQ(demo->ray_a.camera.target.x, 0.0);
  EXPECT_EQ(demo->ray_a.camera.target.y, 0.0);
  EXPECT_EQ(demo->ray_a.camera.target.z, 0.0);
}

// Motion follows the scene time alone: no frame carries anything into the next.
TEST(SceneIntro, SameTimeGivesTheSameFrame) {
  auto demo = intro_demo();
  scene_intro_frame(*demo, 0.5f);
  const auto first = std::make_unique<FrameBuffer>(demo->frame);
  scene_intro_frame(*demo, 1.7f);
  EXPECT_FALSE(demo->frame == *first);
  scene_intro_frame(*demo, 0.5f);
  EXPECT_TRUE(demo->frame == *first);
}

}  // namespace
