// The compositing operations: keyed captions, strip scrollers and the cue fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/compose.h"
#include "driver/compose_path.h"
#include "driver/scenes.h"

namespace {

struct KeyCase {
  CaptionKey key;
  Pixel32 pixel;
  bool left_out;
};

TEST(ComposeCaption, EachCaptionKeyLeavesOutExactlyItsPixels) {
  const KeyCase cases[] = {
      {kLogoCaption.key, pixel_rgb(0, 255, 255), true},
      {kLogoCaption.key, pixel_rgb(1, 0, 0), false},
      {kNameCaption.key, pixel_rgb(64, 3, 9), true},
      {kNameCaption.key, pixel_rgb(63, 64, 64), false},
      {kNameCaption.key, pixel_rgb(65, 64, 64), false},
      {kGreetsCaption.key, pixel_rgb(0, 1, 0), true},
      {kGreetsCaption.key, pixel_rgb(255, 0, 255), false},
      {kCreditsCaption.key, pixel_rgb(0, 255, 0), true},
      {kCreditsCaption.key, pixel_rgb(17, 0, 17), false},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(caption_key_holds(c.key, c.pixel), c.left_out) << std::hex << c.pixel;
  }
}

class ComposeFrame : public ::testing::Test {
 protected:
  void SetUp() override { std::fill(frame->begin(), frame->end(), kGround); }
  Pixel32 at(int x, int y) const { return (*frame)[y * kFrameWidth + x]; }

  static constexpr Pixel32 kGround = pixel_rgb(100, 60, 20, 0x55);
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
};

TEST_F(ComposeFrame, OverlayBlendsAtTheCaptionPlaceAndSkipsKeyPixels) {
  const CaptionLayout& name = kNameCaption;
  std::vector<Pixel32> picture(static_cast<std::size_t>(name.width) * name.height,
                               pixel_rgb(64, 255, 255));  // all key
  const Pixel32 ink = pixel_rgb(255, 0, 200);
  picture[0] = ink;
  picture.back() = ink;
  picture[5 * name.width + 7] = ink;
  for (std::uint8_t weight : {std::uint8_t{255}, std::uint8_t{90}}) {
    SetUp();
    overlay_keyed(*frame, picture, name, weight);
    const Pixel32 blended = blend_pixel(kGround, ink, weight);
    EXPECT_EQ(at(187, 160), blended);
    EXPECT_EQ(at(187 + 265, 160 + 65), blended);
    EXPECT_EQ(at(187 + 7, 160 + 5), blended);
    int changed = 0;
    for (Pixel32 p : *frame) changed += p != kGround;
    EXPECT_EQ(changed, 3) << "key pixels must leave the frame alone at weight " << int{weight};
  }
}

TEST_F(ComposeFrame, PagesStartAtTheirRowAndAShortPictureDrawsOnlyWhatItHolds) {
  const CaptionLayout& credits = kCreditsCaption;
  // Three pages and half of a fourth; each pixel names its picture row in blue.
  const int rows = 3 * credits.height + credits.height / 2;
  std::vector<Pixel32> picture(static_cast<std::size_t>(rows) * credits.width);
  for (int r = 0; r < rows; ++r) {
    std::fill_n(picture.begin() + r * credits.width, credits.width,
                pixel_rgb(0, 0, static_cast<std::uint8_t>(r)));
  }
  overlay_keyed(*frame, caption_page(picture, credits, 2), credits, 255);
  EXPECT_EQ(pixel_blue(at(320, credits.y)), 2 * credits.height - 1);
  EXPECT_EQ(pixel_blue(at(0, credits.y + credits.height - 1)), 3 * credits.height - 2);

  SetUp();
  overlay_keyed(*frame, caption_page(picture, credits, 3), credits, 255);
  EXPECT_EQ(pixel_blue(at(5, credits.y + credits.height / 2 - 1)), rows - 2);
  EXPECT_EQ(at(5, credits.y + credits.height / 2), kGround);
  EXPECT_TRUE(caption_page(picture, credits, 4).empty());
  EXPECT_TRUE(caption_page(picture, credits, -1).empty());
}

// A strip whose pixel at (row r, column c) encodes c in green/blue and r in red.
std::vector<Pixel32> numbered_strip(const StripLayout& layout) {
  std::vector<Pixel32> strip(static_cast<std::size_t>(layout.rows) * layout.row_length);
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.row_length; ++c) {
      strip[static_cast<std::size_t>(r) * layout.row_length + c] =
          pixel_rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c >> 8),
                    static_cast<std::uint8_t>(c));
    }
  }
  return strip;
}

int strip_column(Pixel32 p) { return pixel_green(p) << 8 | pixel_blue(p); }

TEST_F(ComposeFrame, StripsWrapOneColumnShortOfTheirRowLength) {
  for (const StripLayout* layout : {&kScroll1Strip, &kScroll2Strip}) {
    const std::vector<Pixel32> strip = numbered_strip(*layout);
    for (std::int64_t offset : {std::int64_t{0}, std::int64_t{layout->wrap - 300},
                                std::int64_t{layout->wrap}, std::int64_t{-5}}) {
      std::fill(frame->begin(), frame->end(), 0);
      strip_scroller(*frame, strip, *layout, offset);
      const std::int64_t start = (offset % layout->wrap + layout->wrap) % layout->wrap;
      for (int r : {0, layout->rows - 1}) {
        for (int x = 0; x < kFrameWidth; ++x) {
          const Pixel32 p = at(x, layout->first_row + r);
          ASSERT_EQ(strip_column(p), (x + start) % layout->wrap) << "offset " << offset;
          ASSERT_EQ(pixel_red(p), r);
        }
      }
      EXPECT_EQ(at(9, layout->first_row + layout->rows), 0u);
      if (layout->first_row > 0) {
        EXPECT_EQ(at(9, layout->first_row - 1), 0u);
      }
    }
  }
}

TEST_F(ComposeFrame, StripAddsWithSaturationAndMovesWithSceneTime) {
  const StripLayout& layout = kScroll1Strip;
  std::vector<Pixel32> strip(static_cast<std::size_t>(layout.rows) * layout.row_length,
                             pixel_rgb(200, 10, 0));
  strip_scroller(*frame, strip, layout, 7);
  EXPECT_EQ(at(0, 0), pixel_rgb(255, 70, 20, 0));
  EXPECT_EQ(at(0, 32), kGround);

  EXPECT_EQ(strip_offset(layout.speed, 1.0f), 120);
  EXPECT_EQ(strip_offset(layout.speed, 0.0999f), 11);  // 11.988 truncated
  EXPECT_EQ(strip_offset(kScroll2Strip.speed, 2.5f), 350);
}

TEST_F(ComposeFrame, VerticalStripLightsTheLeftColumnsAndRepeatsAfter720Rows) {
  // 750 rows of 48 bytes; rows 720 and beyond hold a marker that must never appear.
  std::vector<std::uint8_t> kina(36000, 250);
  for (int row = 0; row < kKinaStrip.rows; ++row) {
    for (int x = 0; x < kKinaStrip.columns; ++x) {
      kina[row * kKinaStrip.columns + x] = static_cast<std::uint8_t>((row * 7 + x) % 200);
    }
  }
  for (std::int64_t offset : {std::int64_t{0}, std::int64_t{500}, std::int64_t{720 + 13}}) {
    std::fill(frame->begin(), frame->end(), pixel_rgb(10, 20, 30));
    vertical_strip(*frame, kina, kKinaStrip, offset);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x : {0, 47}) {
        const std::uint8_t v = kina[((y + offset) % 720) * 48 + x];
        ASSERT_EQ(at(x, y), add_saturate(pixel_rgb(10, 20, 30), v)) << y << " " << offset;
      }
      ASSERT_EQ(at(48, y), pixel_rgb(10, 20, 30));
    }
  }
}

TEST(ComposeCue, FadeWeightRisesFromOneToItsPeakAndBack) {
  struct Case {
    float age;
    int weight;
  };
  const Case cases[] = {{0.0f, 1},   {0.1f, 51}, {0.2f, 93}, {0.3f, 120}, {0.38f, 127},
                        {0.5f, 114}, {0.7f, 36}, {0.77f, 1}, {5.0f, 1},   {-2.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(cue_fade_weight(c.age), c.weight) << c.age;
}

TEST_F(ComposeFrame, WholeFrameCopyAndDarken) {
  std::vector<Pixel32> picture(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) picture[i] = static_cast<Pixel32>(i) * 2654435761u;
  frame_copy(*frame, picture);
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), frame->begin()));

  frame_darken(*frame, 40);
  for (int i : {0, 1, 12345, kFramePixels - 1}) EXPECT_EQ((*frame)[i], darken(picture[i], 40));
}

}  // namespace

namespace {

TEST_F(ComposeFrame, FogBlendsOnlyWhatLiesBeyondItsDepthAndEmptiesTheDepthBuffer) {
  auto depth = std::make_unique<DepthBuffer>();
  depth->fill(kDepthEmpty);
  const std::vector<Pixel32> picture(kFramePixels, pixel_rgb(0, 255, 40));
  const std::int32_t depths[] = {400, 401, 1000000000, kDepthEmpty, -5, 0};
  for (int i = 0; i < 6; ++i) (*depth)[i * 1000] = depths[i];
  depth_fog(*frame, *depth, picture, kSkyFogDepth, kSkyFogWeight);
  const Pixel32 fogged = blend_pixel(kGround, picture[0], 232);
  const Pixel32 expected[] = {kGround, fogged, fogged, kGround, kGround, kGround};
  for (int i = 0; i < 6; ++i) EXPECT_EQ((*frame)[i * 1000], expected[i]) << depths[i];
  EXPECT_TRUE(std::all_of(depth->begin(), depth->end(), [](auto z) { return z == kDepthEmpty; }));
}

// The blur's neighbours, mean per channel.
Pixel32 mean4(Pixel32 a, Pixel32 b, Pixel32 c, Pixel32 d) {
  Pixel32 result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const Pixel32 sum =
        ((a >> shift) & 255) + ((b >> shift) & 255) + ((c >> shift) & 255) + ((d >> shift) & 255);
    result |= (sum >> 2) << shift;
  }
  return result;
}

TEST_F(ComposeFrame, BlurWorksInPlaceInMemoryOrderAndWeighsByDepth) {
  for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = (static_cast<Pixel32>(i) * 2654435761u) >> 8;
  const FrameBuffer before = *frame;
  const std::vector<Pixel32> picture(kFramePixels, pixel_rgb(250, 250, 250));
  auto depth = std::make_unique<DepthBuffer>();
  depth->fill(kDepthEmpty);
  const int w = kFrameWidth;
  (*depth)[5] = 300;            // row 0: never blurred
  (*depth)[399 * w + 5] = 300;  // row 399: never blurred
  (*depth)[w] = 141;            // row 1, column 0: its left neighbour ends row 0
  (*depth)[w + 1] = 395;        // reads the pixel before it already blurred
  (*depth)[2 * w + 1] = 140;    // at the threshold: left alone
  (*depth)[3 * w - 1] = 9999;   // right edge: its right neighbour starts row 3
  depth_blur(*frame, *depth, picture, kDepthBlurNear);

  const Pixel32 first =
      blend_pixel(mean4(before[w + 1], before[w - 1], before[2 * w], before[0]), picture[0], 1);
  EXPECT_EQ((*frame)[w], first);
  EXPECT_EQ((*frame)[w + 1], blend_pixel(mean4(before[w + 2], first, before[2 * w + 1], before[1]),
                                         picture[0], 255));
  EXPECT_EQ((*frame)[3 * w - 1], blend_pixel(mean4(before[3 * w], before[3 * w - 2],
                                                   before[4 * w - 1], before[2 * w - 1]),
                                             picture[0], 255));
  int changed = 0;
  for (int i = 0; i < kFramePixels; ++i) changed += (*frame)[i] != before[i];
  EXPECT_EQ(changed, 3);
  EXPECT_EQ((*depth)[w], 141) << "the blur leaves the depths to the scene's reset";
}

// The blur as one plain chain in memory order, pixel by pixel, as the fast pass must give it.
void depth_blur_reference(FrameBuffer& frame, const DepthBuffer& depth,
                          std::span<const Pixel32> picture, std::int32_t near) {
  for (int i = kFrameWidth; i < kFramePixels - kFrameWidth; ++i) {
    const std::int32_t z = depth[i];
    if (z <= near || z == kDepthEmpty) continue;
    const Pixel32 own = frame[i];
    const Pixel32 blurred =
        (own & 0xFF000000u) |
        mean4(frame[i + 1], frame[i - 1], frame[i + kFrameWidth], frame[i - kFrameWidth]);
    frame[i] = blend_pixel(blurred, picture[i], static_cast<std::uint8_t>(std::min(z - near, 255)));
  }
}

// Random frames, pictures and depths: every pixel blurred at one weight, at random weights, and
// runs of blurred pixels broken by empty, near and extreme depths, so that the chains along the
// rows start and stop anywhere, across the row ends too.
TEST_F(ComposeFrame, BlurEqualsThePlainChainOnRandomFramesAndDepths) {
  std::mt19937 random(20261221);
  auto depth = std::make_unique<DepthBuffer>();
  auto expected = std::make_unique<FrameBuffer>();
  std::vector<Pixel32> picture(kFramePixels);
  constexpr std::int32_t kDepths[] = {kDepthEmpty, kDepthEmpty - 1, INT32_MIN, -7, 0, 140, 141, 395,
                                      396,         100000};
  for (int trial = 0; trial < 9; ++trial) {
    for (Pixel32& p : *frame) p = random();
    for (Pixel32& p : picture) p = random();
    if (trial == 0) {
      depth->fill(200);
    } else if (trial >= 6) {
      // A model on an empty ground: rectangles of any size, at the edges of the frame too.
      depth->fill(kDepthEmpty);
      for (int box = 0; box < 3 * (trial - 5); ++box) {
        const int x0 = static_cast<int>(random() % kFrameWidth);
        const int y0 = static_cast<int>(random() % kFrameHeight);
        const int x1 = std::min(kFrameWidth, x0 + 1 + static_cast<int>(random() % 200));
        const int y1 = std::min(kFrameHeight, y0 + 1 + static_cast<int>(random() % 100));
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) (*depth)[y * kFrameWidth + x] = 141 + (x ^ y) % 300;
      }
    } else if (trial == 1) {
      for (auto& z : *depth) z = 141 + static_cast<std::int32_t>(random() % 300);
    } else {
      // Runs whose length grows with the trial, each of one depth drawn from the table or at
      // random.
      for (int i = 0; i < kFramePixels;) {
        const int run = 1 + static_cast<int>(random() % (trial * 60));
        const std::int32_t z = random() % 2 ? kDepths[random() % std::size(kDepths)]
                                            : static_cast<std::int32_t>(random() % 600);
        for (int k = 0; k < run && i < kFramePixels; ++k) (*depth)[i++] = z;
      }
    }
    *expected = *frame;
    depth_blur_reference(*expected, *depth, picture, kDepthBlurNear);
    depth_blur(*frame, *depth, picture, kDepthBlurNear);
    int differing = 0;
    for (int i = 0; i < kFramePixels; ++i) differing += (*frame)[i] != (*expected)[i];
    EXPECT_EQ(differing, 0) << "trial " << trial;
  }
}

}  // namespace

namespace {

// The plain per-pixel rules the vector passes must give, pixel for pixel.
void overlay_reference(FrameBuffer& frame, std::span<const Pixel32> picture,
                       const CaptionLayout& layout, std::uint8_t weight) {
  for (int r = 0; r < layout.height; ++r) {
    for (int c = 0; c < layout.width; ++c) {
      const Pixel32 p = picture[static_cast<std::size_t>(r) * layout.width + c];
      Pixel32& f = frame[(layout.y + r) * kFrameWidth + layout.x + c];
      if (!caption_key_holds(layout.key, p)) f = blend_pixel(f, p, weight);
    }
  }
}

void strip_reference(FrameBuffer& frame, std::span<const Pixel32> strip, const StripLayout& layout,
                     std::int64_t offset) {
  const std::int64_t start = (offset % layout.wrap + layout.wrap) % layout.wrap;
  for (int r = 0; r < layout.rows; ++r) {
    for (int x = 0; x < kFrameWidth; ++x) {
      Pixel32& f = frame[(layout.first_row + r) * kFrameWidth + x];
      f = add_saturate(f, strip[r * layout.row_length + (x + start) % layout.wrap]);
    }
  }
}

void fog_reference(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
                   std::int32_t near, std::uint8_t weight) {
  for (int i = 0; i < kFramePixels; ++i) {
    if (depth[i] > near && depth[i] != kDepthEmpty)
      frame[i] = blend_pixel(frame[i], picture[i], weight);
    depth[i] = kDepthEmpty;
  }
}

// Pixels whose channels sit at 0, 255, the key values and at random, so that saturation, keys and
// blends meet their edges often.
Pixel32 edgy_pixel(std::mt19937& random) {
  constexpr std::uint8_t kChannels[] = {0, 1, 64, 127, 128, 254, 255};
  Pixel32 p = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c =
        random() % 3 == 0 ? random() & 255u : kChannels[random() % std::size(kChannels)];
    p |= c << shift;
  }
  return p;
}

class ComposePaths : public ::testing::TestWithParam<ComposePath> {
 protected:
  void SetUp() override {
    if (!compose_use_path(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    for (Pixel32& p : *ground) p = edgy_pixel(random);
  }
  void TearDown() override { compose_use_widest_path(); }

  // The random ground, from a random place in it on.
  void fill_random() {
    const auto shift = static_cast<std::ptrdiff_t>(random() % kFramePixels);
    std::rotate_copy(ground->begin(), ground->begin() + shift, ground->end(), frame->begin());
    *expected = *frame;
  }
  int differing() const {
    int count = 0;
    for (int i = 0; i < kFramePixels; ++i) count += (*frame)[i] != (*expected)[i];
    return count;
  }

  std::mt19937 random{4u + static_cast<unsigned>(GetParam())};
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<FrameBuffer> expected = std::make_unique<FrameBuffer>();
  std::unique_ptr<FrameBuffer> ground = std::make_unique<FrameBuffer>();
};

TEST_P(ComposePaths, DarkenAddAndOverlayEqualTheirPerPixelRules) {
  for (std::uint8_t v : {0, 1, 77, 254, 255}) {
    fill_random();
    frame_darken(*frame, v);
    for (Pixel32& p : *expected) p = darken(p, v);
    EXPECT_EQ(differing(), 0) << "darken by " << int{v};
  }

  // Every caption layout of the timeline, each at the weights' ends and between; a picture half
  // of whose pixels match the key.
  for (const CaptionLayout* layout :
       {&kLogoCaption, &kNameCaption, &kGreetsCaption, &kCreditsCaption}) {
    std::vector<Pixel32> picture(static_cast<std::size_t>(layout->width) * layout->height);
    for (Pixel32& p : picture) {
      p = edgy_pixel(random);
      if (random() % 2) {
        p = (p & ~(255u << layout->key.shift)) | Pixel32{layout->key.value} << layout->key.shift;
      }
    }
    for (std::uint8_t weight : {0, 1, 100, 128, 255}) {
      fill_random();
      overlay_keyed(*frame, picture, *layout, weight);
      overlay_reference(*expected, picture, *layout, weight);
      EXPECT_EQ(differing(), 0) << "caption at " << layout->x << "," << layout->y << " weight "
                                << int{weight};
    }
  }

  // Strips at offsets that start their runs at every alignment, the wrap and below zero.
  for (const StripLayout* layout : {&kScroll1Strip, &kScroll2Strip}) {
    std::vector<Pixel32> strip(static_cast<std::size_t>(layout->rows) * layout->row_length);
    for (Pixel32& p : strip) p = edgy_pixel(random);
    for (std::int64_t offset : {0, 1, 2, 3, 5, 383, layout->wrap - 641, layout->wrap - 1,
                                layout->wrap, -1, -7, 123456789}) {
      fill_random();
      strip_scroller(*frame, strip, *layout, offset);
      strip_reference(*expected, strip, *layout, offset);
      EXPECT_EQ(differing(), 0) << "strip offset " << offset;
    }
  }

  std::vector<std::uint8_t> kina(36000);
  for (std::uint8_t& v : kina) v = static_cast<std::uint8_t>(edgy_pixel(random));
  for (std::int64_t offset : {0, 1, 719, 720, 1000}) {
    fill_random();
    vertical_strip(*frame, kina, kKinaStrip, offset);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kKinaStrip.columns; ++x) {
        Pixel32& f = (*expected)[y * kFrameWidth + x];
        f = add_saturate(f, kina[((y + offset) % kKinaStrip.rows) * kKinaStrip.columns + x]);
      }
    }
    EXPECT_EQ(differing(), 0) << "vertical strip offset " << offset;
  }
}

// Depths at and around the fog's threshold, empty and extreme, alone and in runs and in whole
// empty stretches, which the pass may only read.
TEST_P(ComposePaths, FogEqualsItsPerPixelRuleAndEmptiesEveryEntry) {
  auto depth = std::make_unique<DepthBuffer>();
  auto expected_depth = std::make_unique<DepthBuffer>();
  std::vector<Pixel32> picture(kFramePixels);
  constexpr std::int32_t kDepths[] = {kDepthEmpty, kDepthEmpty - 1, INT32_MIN, -1, 0, 399, 400, 401,
                                      5000};
  for (int trial = 0; trial < 4; ++trial) {
    fill_random();
    for (Pixel32& p : picture) p = edgy_pixel(random);
    for (int i = 0; i < kFramePixels;) {
      const int run = 1 + static_cast<int>(random() % (trial == 0 ? 3 : 40 * trial));
      const std::int32_t z =
          random() % 3 == 0 ? kDepthEmpty : kDepths[random() % std::size(kDepths)];
      for (int k = 0; k < run && i < kFramePixels; ++k) (*depth)[i++] = z;
    }
    *expected_depth = *depth;
    for (std::uint8_t weight : {std::uint8_t{232}, std::uint8_t{0}, std::uint8_t{255}}) {
      if (weight != 232) *depth = *expected_depth;
      const DepthBuffer drawn = *depth;
      fog_reference(*expected, *expected_depth, picture, 400, weight);
      depth_fog(*frame, *depth, picture, 400, weight);
      EXPECT_EQ(differing(), 0) << "trial " << trial << " weight " << int{weight};
      EXPECT_TRUE(
          std::all_of(depth->begin(), depth->end(), [](auto z) { return z == kDepthEmpty; }));
      *expected_depth = drawn;
    }
  }
}

// Each row's blurred stretch of its own length (1 to 640 pixels over the rows of the trials) and
// place, with gaps of depths the blur leaves alone inside it, rows with no blurred pixel, one,
// and all; frames of noise (where a chain started from a guess takes long to forget it) and of
// smooth ramps.
TEST_P(ComposePaths, BlurEqualsThePlainChainOnEveryStretchLengthAndPlace) {
  auto depth = std::make_unique<DepthBuffer>();
  std::vector<Pixel32> picture(kFramePixels);
  for (Pixel32& p : picture) p = edgy_pixel(random);
  constexpr std::int32_t kLeftAlone[] = {kDepthEmpty, 140, 0, INT32_MIN};
  for (int trial = 0; trial < 4; ++trial) {
    if (trial % 2 == 0) {
      fill_random();
    } else {
      for (int i = 0; i < kFramePixels; ++i) {
        const int x = i % kFrameWidth, y = i / kFrameWidth;
        (*frame)[i] = pixel_rgb(static_cast<std::uint8_t>(x / 3), static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(i));
      }
      *expected = *frame;
    }
    depth->fill(kDepthEmpty);
    for (int y = 1; y < kFrameHeight - 1; ++y) {
      const int length = (y - 1 + trial * (kFrameHeight - 2)) % kFrameWidth + 1;
      int first = static_cast<int>(random() % (kFrameWidth - length + 1));
      if (y % 7 == 0) first = 0;
      if (y % 11 == 0) first = kFrameWidth - length;
      std::int32_t* row = depth->data() + y * kFrameWidth;
      if (y % 13 == 0) continue;  // nothing blurred
      for (int x = first; x < first + length; ++x) {
        row[x] = 141 + static_cast<std::int32_t>(random() % 300);
        if (x > first && x + 1 < first + length && random() % 16 == 0) {
          row[x] = kLeftAlone[random() % std::size(kLeftAlone)];
        }
      }
    }
    const auto before = std::make_unique<FrameBuffer>(*frame);
    depth_blur_reference(*expected, *depth, picture, kDepthBlurNear);
    depth_blur(*frame, *depth, picture, kDepthBlurNear);
    EXPECT_EQ(differing(), 0) << "trial " << trial;

    // The same blur with the depths emptied in its pass.
    *frame = *before;
    DepthBuffer emptied = *depth;
    depth_blur_reset(*frame, emptied, picture, kDepthBlurNear);
    EXPECT_EQ(differing(), 0) << "trial " << trial << ", emptying the depths";
    EXPECT_TRUE(
        std::all_of(emptied.begin(), emptied.end(), [](auto z) { return z == kDepthEmpty; }));
  }
}

// A stretch of row 1 built so that a chain started from too high a guess never forgets it: each
// of its pixels is blurred with weight 1 toward black (each step gives mean - 1), and each one's
// neighbour below is picked so that the exact left value plus the other three neighbours lies
// one short of a multiple of four, where one more in the left value raises the mean by one. An
// error of +1 then lasts to the stretch's end, so every guess the pass makes, the pixels' own
// values above the exact chain's, must be mended. The whole row, and stretches short enough to
// run on fewer segments.
TEST_P(ComposePaths, BlurMendsAChainThatNeverForgetsItsGuess) {
  auto depth = std::make_unique<DepthBuffer>();
  const std::vector<Pixel32> black(kFramePixels, 0);
  const auto grey = [](int v, Pixel32 fourth) {
    const auto c = static_cast<std::uint8_t>(v);
    return pixel_rgb(c, c, c, static_cast<std::uint8_t>(fourth));
  };
  struct Stretch {
    int first, count;
  };
  for (const Stretch stretch : {Stretch{0, kFrameWidth}, Stretch{100, 60}, Stretch{300, 12}}) {
    for (int trial = 0; trial < 3; ++trial) {
      fill_random();
      depth->fill(kDepthEmpty);
      Pixel32* above = frame->data();
      Pixel32* row = above + kFrameWidth;
      Pixel32* below = row + kFrameWidth;
      const int end = stretch.first + stretch.count;
      for (int x = 0; x < kFrameWidth; ++x) {
        above[x] = grey(100 + static_cast<int>(random() % 100), random());
        row[x] = grey(250 - trial, random());
      }
      for (int x = stretch.first; x < end; ++x) depth->at(kFrameWidth + x) = kDepthBlurNear + 1;
      // The exact chain, from the pixel before the stretch (the row above's last for the row).
      int left = pixel_blue(row[stretch.first - 1]);
      for (int x = stretch.first; x < end; ++x) {
        // For the row's last pixel, the right neighbour is row 2's first, picked already.
        const int sum = left + pixel_blue(row[x + 1]) + pixel_blue(above[x]);
        int down = 100 + static_cast<int>(random() % 150);
        down += 3 - (sum + down) % 4;
        below[x] = grey(down, random());
        left = (sum + down) / 4 - 1;
      }
      *expected = *frame;
      depth_blur_reference(*expected, *depth, black, kDepthBlurNear);
      depth_blur(*frame, *depth, black, kDepthBlurNear);
      EXPECT_EQ(differing(), 0) << "stretch at " << stretch.first << ", trial " << trial;
    }
  }
}

std::string path_name(const ::testing::TestParamInfo<ComposePath>& param) {
  constexpr const char* kNames[] = {"Four", "Eight", "Sixteen"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(EachPath, ComposePaths,
                         ::testing::Values(ComposePath::kFour, ComposePath::kEight,
                                           ComposePath::kSixteen),
                         path_name);

}  // namespace
