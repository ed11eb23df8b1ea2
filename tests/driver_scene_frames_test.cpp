// Frames of the scenes over pictures as the capture tool shows them at exact music times: each
// scene is reached early by scripted escape keys, and each frame is checked for what its 2D layers
// fix whatever lies under them (the glow over its picture, the name caption, the strips).
#include <gtest/gtest.h>
#include <png.h>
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
#include "driver/pictures.h"

// The capture tool is part of every build; without it there is nothing to look at.
#ifdef DIMSK_CAPTURE_BIN
namespace {

namespace fs = std::filesystem;

constexpr int kShownWidth = 640;
constexpr int kShownHeight = 480;
constexpr int kBandLines = 40;  // display lines above and below the frame

// One captured display picture, read back into Pixel32 with the frame's rows.
struct Shot {
  std::vector<std::uint8_t> rgb;
  Pixel32 frame_pixel(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y + kBandLines) * kShownWidth + x) * 3;
    return pixel_rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

bool read_shot(const fs::path& path, Shot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width != kShownWidth || image.height != kShownHeight) return false;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
}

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
    const fs::path data = DIMSK_DATA_DIR;
    if (!fs::exists(data / kLibraryFileName)) return;
    pictures_ = new Pictures;
    pictures_allocate(*pictures_, (data / kLibraryFileName).c_str());
    pictures_read(*pictures_);

    const fs::path out =
        fs::temp_directory_path() / ("dimsk-scene-frames-" + std::to_string(getpid()));
    fs::create_directories(out);
    std::string times;
    for (const Moment& m : kMoments) times += std::string(times.empty() ? "" : ",") + m.at;
    const std::string command = "cd '" + data.string() + "' && '" DIMSK_CAPTURE_BIN "' --keys " +
                                kKeys + " --at " + times + " --out '" + out.string() +
                                "' --until 1.7 --log '" + (out / "log").string() + "' 2>/dev/null";
    captured_ = std::system(command.c_str()) == 0;
    // frame, music seconds, order, sync row, scene
    std::ifstream log(out / "log");
    double seconds = 0;
    int frame = 0, order = 0, row = 0, scene = 0;
    while (log >> frame >> seconds >> order >> row >> scene) scene_at_frame_[frame] = scene;
    for (const Moment& m : kMoments) {
      Shot shot;
      if (read_shot(out / (std::string("at-") + m.at + ".png"), shot)) shots_[m.at] = shot;
    }
    fs::remove_all(out);
  }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(pictures_, nullptr) << "no data library in " DIMSK_DATA_DIR;
    ASSERT_TRUE(captured_) << "the capture failed";
  }

  // The capture at `at`, after checking that the timeline ran `scene` around that moment.
  static const Shot& shot(const Moment& m) {
    const auto found = shots_.find(m.at);
    EXPECT_NE(found, shots_.end()) << "no capture at " << m.at;
    static const Shot none{std::vector<std::uint8_t>(kShownWidth * kShownHeight * 3, 0)};
    return found == shots_.end() ? none : found->second;
  }
  static bool scene_runs_around(const Moment& m, int fps = 60) {
    const int frame = static_cast<int>(std::atof(m.at) * fps);
    for (int k = frame - 1; k <= frame + 1; ++k) {
      const auto found = scene_at_frame_.find(k);
      if (found == scene_at_frame_.end() || found->second != m.scene) return false;
    }
    return true;
  }

  static Pictures* pictures_;
  static bool captured_;
  static std::map<int, int> scene_at_frame_;
  static std::map<std::string, Shot> shots_;
};

Pictures* SceneFrames::pictures_ = nullptr;
bool SceneFrames::captured_ = false;
std::map<int, int> SceneFrames::scene_at_frame_;
std::map<std::string, Shot> SceneFrames::shots_;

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
  for (int o = 0; found < 0 && o < kVerticalStripRows; ++o) {
    bool fits = true;
    for (int y = 0; fits && y < kFrameHeight; ++y) {
      if (y >= kCreditsCaption.y && y < kCreditsCaption.y + kCreditsCaption.height) continue;
      for (int x = 0; fits && x < kVerticalStripColumns; ++x) {
        const int v = kina[((y + o) % kVerticalStripRows) * kVerticalStripColumns + x];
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
