// Frames of the scenes over pictures as the capture tool shows them at exact music times: each
// scene is reached early by scripted escape keys, and each frame is checked for what its 2D layers
// fix whatever lies under them (the glow over its picture, the name caption, the strips).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/compose.h"
#include "driver/scenes.h"
#include "driver/pictures.h"
#include "tests/capture_shot.h"

// The capture tool is part of every build; without it there is nothing to look at.
#ifdef DIMSK_CAPTURE_BIN
namespace {

namespace fs = std::filesystem;

// When each capture is taken (music seconds) and which scene the timeline runs then: escape keys
// leave scenes 1 to 7 one after another, so every scene over a picture is reached in two seconds.
struct Moment {
  const char* at;
  int scene;
};
constexpr const char* kKeys = "0.05:esc,0.35:esc,0.55:esc,0.95:esc,1.15:esc,1.2:esc,1.45:esc";
constexpr Moment kMoments[] = {{"0.3", 2}, {"0.5", 3}, {"0.7", 4}, {"0.9", 4},
                               {"1.1", 5}, {"1.4", 7}, {"1.6", 8}};

class SceneFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> times;
    for (const Moment& m : kMoments) times.push_back(m.at);
    frames_ = new CapturedFrames;
    captured_frames_take(*frames_, "dimsk-scene-frames", kKeys, times, "1.7",
                         [](const fs::path& log_path) {
                           // frame, music seconds, order, sync row, scene
                           std::ifstream log(log_path);
                           double seconds = 0;
                           int frame = 0, order = 0, row = 0, scene = 0;
                           while (log >> frame >> seconds >> order >> row >> scene)
                             scene_at_frame_[frame] = scene;
                         });
    pictures_ = frames_->pictures.get();
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
    pictures_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(pictures_, nullptr) << "no data library in " DIMSK_DATA_DIR;
    ASSERT_TRUE(frames_->captured) << "the capture failed";
  }

  // The capture at `at`, after checking that the timeline ran `scene` around that moment.
  static const Shot& shot(const Moment& m) {
    const auto found = frames_->shots.find(m.at);
    EXPECT_NE(found, frames_->shots.end()) << "no capture at " << m.at;
    static const Shot none{std::vector<std::uint8_t>(kShownWidth * kShownHeight * 3, 0)};
    return found == frames_->shots.end() ? none : found->second;
  }
  static bool scene_runs_around(const Moment& m, int fps = 60) {
    const int frame = static_cast<int>(std::atof(m.at) * fps);
    for (int k = frame - 1; k <= frame + 1; ++k) {
      const auto found = scene_at_frame_.find(k);
      if (found == scene_at_frame_.end() || found->second != m.scene) return false;
    }
    return true;
  }

  static CapturedFrames* frames_;
  static const Pictures* pictures_;
  static std::map<int, int> scene_at_frame_;
};

CapturedFrames* SceneFrames::frames_ = nullptr;
const Pictures* SceneFrames::pictures_ = nullptr;
std::map<int, int> SceneFrames::scene_at_frame_;

const Moment& moment_of_scene(int scene, int nth = 0) {
  for (const Moment& m : kMoments) {
    if (m.scene == scene && nth-- == 0) return m;
  }
  return kMoments[0];
}

TEST_F(SceneFrames, EveryCaptureIsInItsSceneWithBlackBands) {
  for (const Moment& m : kMoments) {
    EXPECT_TRUE(scene_runs_around(m)) << "scene " << m.scene << " at " << m.at;
    const Shot& s = shot(m);
    const auto black = [&](int line) {
      return std::all_of(s.rgb.begin() + line * kShownWidth * 3,
                         s.rgb.begin() + (line + 1) * kShownWidth * 3,
                         [](auto b) { return b == 0; });
    };
    EXPECT_TRUE(black(0) && black(kBandLines - 1) && black(kShownHeight - kBandLines) &&
                black(kShownHeight - 1))
        << m.at;
  }
}

// Every channel of a glowing frame is the picture's raised by one grey level, saturating at 255.
TEST_F(SceneFrames, BlobsAreGreyLightOverTheirPictureInsideTheirBand) {
  for (int nth : {0, 1}) {
    const Moment& m = moment_of_scene(4, nth);
    const Shot& s = shot(m);
    int lit = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const Pixel32 ground = pictures_->pbak[y * kFrameWidth + x];
        const Pixel32 seen = s.frame_pixel(x, y);
        int grey = 0;
        for (int shift : {0, 8, 16})
          grey = std::max(grey, int((seen >> shift) & 255) - int((ground >> shift) & 255));
        ASSERT_EQ(seen, add_saturate(ground, static_cast<std::uint8_t>(grey)))
            << m.at << " at " << x << "," << y;
        // The swarm and its echoes never reach the outer rows and columns.
        if (y <= 21 || y >= 379 || x <= 3 || x >= 636) {
          ASSERT_EQ(grey, 0) << x << "," << y;
        }
        lit += grey > 0;
      }
    }
    EXPECT_GT(lit, kFramePixels / 10) << m.at;
  }
}

// Laid at full weight, a caption pixel ends at its own colour, or one step short where it rose.
TEST_F(SceneFrames, NameCaptionShowsItsOwnColoursWhateverLiesUnder) {
  const Shot& s = shot(moment_of_scene(2));
  const CaptionLayout& c = kNameCaption;
  int shown = 0;
  for (int r = 0; r < c.height; ++r) {
    for (int col = 0; col < c.width; ++col) {
      const Pixel32 ink = pictures_->name[r * c.width + col];
      if (caption_key_holds(c.key, ink)) continue;
      const Pixel32 seen = s.frame_pixel(c.x + col, c.y + r);
      for (int shift : {0, 8, 16}) {
        const int step = int((ink >> shift) & 255) - int((seen >> shift) & 255);
        ASSERT_TRUE(step == 0 || step == 1) << col << "," << r;
      }
      ++shown;
    }
  }
  EXPECT_GT(shown, 1000);
}

// The offset at which every pixel of the band is at least the strip's, channel by channel, as a
// saturating add leaves it; -1 when there is none.
int strip_offset_seen(const Shot& s, const std::vector<Pixel32>& strip, const StripLayout& layout) {
  for (int o = 0; o < layout.wrap; ++o) {
    bool fits = true;
    for (int r = 0; fits && r < layout.rows; r += 3) {
      for (int x = 0; fits && x < kFrameWidth; ++x) {
        const Pixel32 p = strip[r * layout.row_length + (x + o) % layout.wrap];
        const Pixel32 seen = s.frame_pixel(x, layout.first_row + r);
        for (int shift : {0, 8, 16}) fits = fits && ((seen >> shift) & 255) >= ((p >> shift) & 255);
      }
    }
    if (fits) return o;
  }
  return -1;
}

TEST_F(SceneFrames, StripsAreAddedIntoTheirBands) {
  EXPECT_GE(strip_offset_seen(shot(moment_of_scene(3)), pictures_->scroll1, kScroll1Strip), 0);
  EXPECT_GE(strip_offset_seen(shot(moment_of_scene(5)), pictures_->scroll2, kScroll2Strip), 0);
  EXPECT_GE(strip_offset_seen(shot(moment_of_scene(8)), pictures_->scroll3, kScroll3Strip), 0);
  // The same search finds no strip where none is laid: scene 4 has none in those rows.
  EXPECT_LT(strip_offset_seen(shot(moment_of_scene(4)), pictures_->scroll2, kScroll2Strip), 0);
}

TEST_F(SceneFrames, VerticalStripLightsTheLeftEdge) {
  const Shot& s = shot(moment_of_scene(7));
  const auto& kina = pictures_->kina;
  int found = -1;
  for (int o = 0; found < 0 && o < kKinaStrip.rows; ++o) {
    bool fits = true;
    for (int y = 0; fits && y < kFrameHeight; ++y) {
      if (y >= kCreditsCaption.y && y < kCreditsCaption.y + kCreditsCaption.height) continue;
      for (int x = 0; fits && x < kKinaStrip.columns; ++x) {
        const int v = kina[((y + o) % kKinaStrip.rows) * kKinaStrip.columns + x];
        const Pixel32 seen = s.frame_pixel(x, y);
        for (int shift : {0, 8, 16}) fits = fits && int((seen >> shift) & 255) >= v;
      }
    }
    if (fits) found = o;
  }
  EXPECT_GE(found, 0);
}

}  // namespace
#endif
