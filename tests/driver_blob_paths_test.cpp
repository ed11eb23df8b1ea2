// The fast ways of drawing blobs and laying the glow against plain per-pixel versions written
// here from the rules: random pictures, random planes already partly lit (so sums saturate),
// blobs off every edge, of size 1, of odd sizes and larger than the picture. Every byte of the
// plane and every pixel of the frame must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "driver/blobs.h"
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene_blobs.h"

namespace {

using Plane = std::array<std::uint8_t, kFramePixels>;

std::uint8_t plus(int a, int b) { return static_cast<std::uint8_t>(std::min(a + b, 255)); }

// blob_draw pixel by pixel: the texture coordinates step for every row and column, drawn or not.
void reference_blob(int x, int y, int size, const std::uint8_t* picture, std::uint8_t* plane) {
  if (size <= 0) return;
  const int half = size / 2;
  const int step = 65536 / size;
  int v = 0;
  for (int i = 0; i < size; ++i, v += step) {
    const long long row = static_cast<long long>(y) + i - half;
    if (row < 0 || row >= kFrameHeight) continue;
    int u = 0;
    for (int j = 0; j < size; ++j, u += step) {
      const long long column = static_cast<long long>(x) + j - half;
      if (column < 0 || column >= kFrameWidth) continue;
      std::uint8_t& b = plane[row * kFrameWidth + column];
      b = plus(b, picture[((v >> 8) & 255) * kBlobSide + (u >> 8)]);
    }
  }
}

// glow_apply as two passes of copy and four quadrant echoes, then the grey light over the frame.
void reference_glow(std::uint8_t* plane, Pixel32* frame) {
  std::vector<std::uint8_t> scratch(kFramePixels);
  for (int pass = 0; pass < 2; ++pass) {
    std::copy(plane, plane + kFramePixels, scratch.begin());
    for (int r : {0, 200}) {
      for (int c : {0, 320}) {
        for (int i = 0; i < 200; ++i) {
          for (int j = 0; j < 320; ++j) {
            std::uint8_t& b = plane[(r + i) * kFrameWidth + c + j];
            b = plus(b, scratch[2 * i * kFrameWidth + 2 * j] >> 1);
          }
        }
      }
    }
  }
  for (int i = 0; i < kFramePixels; ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = 8 * channel;
      const int sum = std::min(static_cast<int>((frame[i] >> shift) & 255u) + plane[i], 255);
      frame[i] = (frame[i] & ~(255u << shift)) | (static_cast<Pixel32>(sum) << shift);
    }
    frame[i] &= 0x00FFFFFFu;
  }
}

std::vector<BlobPath> available_paths() {
  std::vector<BlobPath> paths{BlobPath::kPlain};
  for (const BlobPath path : {BlobPath::kShuffle, BlobPath::kPermute}) {
    if (blob_path_available(path)) paths.push_back(path);
  }
  return paths;
}

class BlobPaths : public ::testing::Test {
 protected:
  int between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(generator);
  }

  void fill_random(std::uint8_t* bytes, int count, int lit_percent) {
    for (int i = 0; i < count; ++i) {
      bytes[i] = between(0, 99) < lit_percent ? static_cast<std::uint8_t>(between(0, 255)) : 0;
    }
  }

  // Sizes around the swarm's, the smallest, odd and even, the picture's own and beyond, wider
  // than the plane, and so large that the step is 0.
  int random_size() {
    const int pick = between(0, 49);
    if (pick == 0) return between(65535, 70000);
    if (pick < 5) return between(1, 3);
    if (pick < 10) return between(250, 262);
    if (pick < 14) return between(263, 900);
    if (pick < 16) return between(-3, 0);
    return between(4, 130);
  }

  // Centres inside and across every edge and corner, and far outside.
  int random_centre(int extent, int size) {
    const int reach = std::max(size, 1);
    switch (between(0, 4)) {
      case 0:
        return between(-reach, reach);
      case 1:
        return between(extent - reach, extent + reach);
      case 2:
        return between(-100000, 100000);
      default:
        return between(0, extent - 1);
    }
  }

  std::mt19937 generator{20261221};
  std::unique_ptr<std::array<std::uint8_t, kBlobPixels>> picture =
      std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  std::unique_ptr<Plane> expected = std::make_unique<Plane>();
  std::unique_ptr<Plane> drawn = std::make_unique<Plane>();
};

TEST_F(BlobPaths, EveryPathDrawsWhatThePlainRulesDraw) {
  for (const BlobPath path : available_paths()) {
    for (int round = 0; round < 40; ++round) {
      // Random entries everywhere, so a wrong column or row can not hide in the blob's symmetry.
      fill_random(picture->data(), kBlobPixels, 100);
      fill_random(expected->data(), kFramePixels, between(0, 60));
      *drawn = *expected;
      for (int n = 0; n < 25; ++n) {
        const int size = random_size();
        const int x = random_centre(kFrameWidth, size);
        const int y = random_centre(kFrameHeight, size);
        reference_blob(x, y, size, picture->data(), expected->data());
        blob_draw_path(path, x, y, size, *picture, *drawn);
        if (*drawn == *expected) continue;
        const auto at = std::mismatch(drawn->begin(), drawn->end(), expected->begin()).first;
        const auto i = at - drawn->begin();
        FAIL() << "path " << static_cast<int>(path) << " blob " << x << "," << y << " size " << size
               << " at " << i % kFrameWidth << "," << i / kFrameWidth;
      }
    }
  }
}

TEST_F(BlobPaths, DrawingTheBuiltPictureMatchesThePlainRules) {
  blob_table_build(*picture, kBlobProfileA, kBlobProfileB);
  expected->fill(0);
  *drawn = *expected;
  for (int n = 0; n < 400; ++n) {
    const int size = between(35, 65);
    const int x = between(-40, kFrameWidth + 40);
    const int y = between(-40, kFrameHeight + 40);
    reference_blob(x, y, size, picture->data(), expected->data());
    blob_draw(x, y, size, *picture, *drawn);
  }
  EXPECT_EQ(*drawn, *expected);
}

TEST_F(BlobPaths, GlowMatchesTwoPassesOfEchoesAndTheGreyLight) {
  auto scratch = std::make_unique<GlowScratch>();
  auto frame = std::make_unique<FrameBuffer>();
  auto under = std::make_unique<FrameBuffer>();
  auto expected_frame = std::make_unique<FrameBuffer>();
  std::vector<GlowPath> paths{GlowPath::kPlain};
  for (const GlowPath path : {GlowPath::kAvx2, GlowPath::kAvx512}) {
    if (glow_path_available(path)) paths.push_back(path);
  }
  for (int round = 0; round < 12; ++round) {
    // From a dark plane to one lit all over, so every stage saturates somewhere.
    fill_random(expected->data(), kFramePixels, round * 9);
    if (round % 3 == 0) {
      for (auto& b : *expected) b = static_cast<std::uint8_t>(b / 4);
    }
    const auto swarm = std::make_unique<Plane>(*expected);
    for (Pixel32& p : *under) {
      p = static_cast<Pixel32>(between(0, 255)) * 0x01000000u |
          static_cast<Pixel32>(between(0, 0xFFFFFF));
    }
    *expected_frame = *under;
    reference_glow(expected->data(), expected_frame->data());
    // Each way of laying it, and the light laid over a picture not yet in the frame.
    for (int way = 0; way <= static_cast<int>(paths.size()); ++way) {
      *drawn = *swarm;
      scratch->fill(static_cast<std::uint8_t>(round * 37));  // whatever the last frame left
      if (way < static_cast<int>(paths.size())) {
        *frame = *under;
        glow_apply_path(paths[way], *drawn, *scratch, *frame);
      } else {
        frame->fill(0x00808080u);
        glow_apply_over(*drawn, *scratch, *under, *frame);
      }
      for (int i = 0; i < kFramePixels; ++i) {
        ASSERT_EQ((*drawn)[i], (*expected)[i])
            << "round " << round << " way " << way << " plane at " << i;
        ASSERT_EQ((*frame)[i], (*expected_frame)[i])
            << "round " << round << " way " << way << " frame at " << i;
      }
    }
  }
}

// The whole scene frame: the swarm placed with each blob's own formulas, drawn and lit by the
// plain rules over the picture.
TEST_F(BlobPaths, SceneFrameIsThePlainSwarmLitOverItsPicture) {
  const auto demo = std::make_unique<Demo>();
  Pictures& p = demo->pictures;
  p.blob.resize(kBlobPixels);
  blob_table_build(BlobPicture(p.blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
  p.intensity.assign(kFramePixels, 99);
  p.pbak.resize(kFramePixels);
  for (Pixel32& pixel : p.pbak) pixel = static_cast<Pixel32>(between(0, 0x7FFFFFFF));
  auto expected_frame = std::make_unique<FrameBuffer>();
  for (const float t : {0.0f, 0.37f, 2.5f, 11.125f}) {
    expected->fill(0);
    for (int n = 0; n < 200; ++n) {
      const double q = 3.1415 * n;
      const double time = t;
      const int size = static_cast<int>(50.0 + 15.0 * std::sin(7 * n));
      const int y = static_cast<int>(
          200.0 + 80.0 * std::sin(3.0 * time + 4.0 * q / 200.0 -
                                  std::cos(std::cos(1.3 * time) + 6.0 * q / 200.0 - 2.76 * time)));
      const int x = static_cast<int>(
          320.0 + 270.0 * std::cos(std::sin(std::cos(time) + 4.0 * q / 200.0 - 4.0 * time) +
                                   2.0 * q / 200.0 + time));
      reference_blob(x, y, size, p.blob.data(), expected->data());
    }
    std::copy(p.pbak.begin(), p.pbak.end(), expected_frame->begin());
    reference_glow(expected->data(), expected_frame->data());
    demo->frame.fill(0x00404040u);
    scene_blobs_frame(*demo, t);
    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), p.intensity.begin())) << t;
    EXPECT_EQ(demo->frame, *expected_frame) << t;
  }
}

}  // namespace
