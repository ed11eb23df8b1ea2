// Frames of the six 3D scenes as the capture tool shows them, with the scenes start-up loads from
// the library: each scene is reached early by scripted escape keys, and its model must stand over
// its picture where no 2D layer lies; the pulsating sphere must bristle with its normal lines.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/compose.h"
#include "driver/pictures.h"
#include "driver/scenes.h"
#include "tests/capture_shot.h"

#ifdef DIMSK_CAPTURE_BIN
namespace {

// Escapes leave scenes 1 to 8 one after another; each capture falls in the scene named.
constexpr const char* kKeys =
    "0.05:esc,0.35:esc,0.55:esc,0.95:esc,1.15:esc,1.2:esc,1.45:esc,1.65:esc";

struct Moment {
  const char* at;
  int scene;
  std::vector<Pixel32> Pictures::*picture;
  // Where a 2D layer may change the frame, so the model is not looked for there.
  std::function<bool(int x, int y)> layered;
};

bool rows(int y, int first, int count) { return y >= first && y < first + count; }

const Moment kMoments[] = {
    {"0.3", 2, &Pictures::skyb,
     [](int x, int y) {
       return rows(y, kNameCaption.y, kNameCaption.height) && x >= kNameCaption.x &&
              x < kNameCaption.x + kNameCaption.width;
     }},
    {"0.5", 3, &Pictures::hda, [](int, int y) { return rows(y, 0, kScroll1Strip.rows); }},
    {"1.1", 5, &Pictures::esso,
     [](int, int y) { return rows(y, kScroll2Strip.first_row, kScroll2Strip.rows); }},
    {"1.4", 7, &Pictures::bar,
     [](int x, int y) {
       return x < kKinaStrip.columns || rows(y, kCreditsCaption.y, kCreditsCaption.height);
     }},
    {"1.6", 8, &Pictures::sinobj,
     [](int, int y) { return rows(y, kScroll3Strip.first_row, kScroll3Strip.rows); }},
    {"1.8", 9, &Pictures::huset, [](int, int) { return false; }},
};

class Scene3dFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> times;
    for (const Moment& m : kMoments) times.push_back(m.at);
    frames_ = new CapturedFrames;
    captured_frames_take(*frames_, "dimsk-scene3d-frames", kKeys, times, "1.9");
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(frames_->pictures, nullptr) << "no data library in " DIMSK_DATA_DIR;
    ASSERT_TRUE(frames_->captured) << "the capture failed";
  }

  static const Shot* shot(const Moment& m) {
    const auto found = frames_->shots.find(m.at);
    return found == frames_->shots.end() ? nullptr : &found->second;
  }

  static CapturedFrames* frames_;
};

CapturedFrames* Scene3dFrames::frames_ = nullptr;

TEST_F(Scene3dFrames, EachModelStandsOverItsPictureWhereNoLayerLies) {
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.scene);
    const Shot* seen = shot(m);
    ASSERT_NE(seen, nullptr) << "no capture at " << m.at;
    const std::vector<Pixel32>& picture = (*frames_->pictures).*m.picture;
    int covered = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (m.layered(x, y)) continue;
        covered += seen->frame_pixel(x, y) != (picture[y * kFrameWidth + x] & 0x00FFFFFFu);
      }
    }
    // Each model covers a part of the view its camera starts from (the stars, the least, about
    // 1.6 %); a scene that draws nothing leaves every such pixel as its picture has it.
    EXPECT_GT(covered, kFramePixels / 100);
  }
}

TEST_F(Scene3dFrames, PulsatingSphereShowsItsNormalLines) {
  const Shot* seen = shot(kMoments[4]);
  ASSERT_NE(seen, nullptr);
  ASSERT_EQ(kMoments[4].scene, 8);
  int yellow = 0;
  int yellow_in_picture = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (rows(y, kScroll3Strip.first_row, kScroll3Strip.rows)) continue;
    for (int x = 0; x < kFrameWidth; ++x) {
      yellow += seen->frame_pixel(x, y) == kNormalLineColour;
      yellow_in_picture += (frames_->pictures->sinobj[y * kFrameWidth + x] & 0x00FFFFFFu) ==
                           kNormalLineColour;
    }
  }
  // Hundreds of faces, each with a line of a few pixels at least where it is not hidden.
  EXPECT_GT(yellow - yellow_in_picture, 500);
}

}  // namespace
#endif
