// The glowing blobs scene: grey light over its picture, a fresh plane every frame, the swarm and
// its echoes inside the band the motion allows.
#include <gtest/gtest.h>

#include <memory>

#include "driver/blobs.h"
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"

namespace {

class SceneBlobs : public ::testing::Test {
 protected:
  void SetUp() override {
    Pictures& p = demo->pictures;
    p.blob.resize(kBlobPixels);
    blob_table_build(BlobPicture(p.blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
    p.intensity.assign(kFramePixels, 77);  // whatever the last frame left
    p.pbak.resize(kFramePixels);
    for (int i = 0; i < kFramePixels; ++i) {
      p.pbak[i] =
          pixel_rgb(static_cast<std::uint8_t>(i % 97), static_cast<std::uint8_t>(40 + i % 50),
                    static_cast<std::uint8_t>(i % 211));
    }
  }
  std::unique_ptr<Demo> demo = std::make_unique<Demo>();
};

TEST_F(SceneBlobs, GlowIsGreyLightAddedToThePicture) {
  scene_blobs_frame(*demo, 0.37f);
  int lit = 0;
  for (int i = 0; i < kFramePixels; ++i) {
    const Pixel32 ground = demo->pictures.pbak[i];
    const std::uint8_t glow = demo->pictures.intensity[i];
    ASSERT_EQ(demo->frame[i], add_saturate(ground, glow)) << i;
    lit += glow != 0;
  }
  EXPECT_GT(lit, kFramePixels / 10);
}

TEST_F(SceneBlobs, EachFrameStartsFromAClearPlaneAndFollowsSceneTime) {
  scene_blobs_frame(*demo, 1.25f);
  const auto first = std::make_unique<FrameBuffer>(demo->frame);
  scene_blobs_frame(*demo, 1.25f);
  EXPECT_EQ(demo->frame, *first);
  scene_blobs_frame(*demo, 1.5f);
  EXPECT_NE(demo->frame, *first);
}

TEST_F(SceneBlobs, SwarmAndEchoesStayInsideTheirBand) {
  // Centres lie within 80 rows and 270 columns of the middle and blobs are at most 65 wide, so the
  // swarm covers rows 88 to 312; its echoes at half and quarter size never reach the outer rows.
  for (float t : {0.0f, 0.8f, 2.9f, 7.3f}) {
    scene_blobs_frame(*demo, t);
    for (int y : {0, 21, 379, 399}) {
      for (int x = 0; x < kFrameWidth; ++x) {
        ASSERT_EQ(demo->pictures.intensity[y * kFrameWidth + x], 0) << t << " " << x << "," << y;
      }
    }
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x : {0, 3, 636, 639}) {
        ASSERT_EQ(demo->pictures.intensity[y * kFrameWidth + x], 0) << t << " " << x << "," << y;
      }
    }
    int middle = 0;
    for (int x = 0; x < kFrameWidth; ++x)
      middle += demo->pictures.intensity[200 * kFrameWidth + x] != 0;
    EXPECT_GT(middle, 0) << t;
  }
}

}  // namespace
