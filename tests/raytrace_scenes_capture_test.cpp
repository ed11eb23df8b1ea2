// Frames of the two sphere scenes as dimsk-capture shows them, from the generated assets: the intro
// block by block over its dissolved picture, and the greetings' first page arriving with the
// second frame of the scene's first order, at weight 1.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/compose.h"
#include "driver/scenes.h"
#include "tests/raytrace_frame_checks.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCaptureFps = 2;   // few frames: the run reaches the greetings in well under a second
constexpr int kPictureTop = 40;  // display lines above the picture
constexpr int kIntroScene = 1;
constexpr int kGreetsScene = 6;

struct ShownFrame {
  long index;
  std::string seconds;  // as logged, six decimals: also the name of the picture taken at it
  int order;
  int scene;
};

int run_capture(const std::string& arguments) {
  const std::string command = "cd '" DIMSK_DATA_DIR "' && '" DIMSK_CAPTURE_BIN "' --fps " +
                              std::to_string(kCaptureFps) + " " + arguments +
                              " </dev/null >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<ShownFrame> read_frame_log(const fs::path& path) {
  std::vector<ShownFrame> frames;
  std::ifstream in(path);
  ShownFrame f{};
  int sync_row = 0;
  while (in >> f.index >> f.seconds >> f.order >> sync_row >> f.scene) frames.push_back(f);
  return frames;
}

// The 640 x 400 picture inside a captured 640 x 480 display, as frame pixels with fourth byte 0.
std::unique_ptr<FrameBuffer> read_shown_picture(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return nullptr;
  if (image.width != kFrameWidth || image.height != kFrameHeight + 2 * kPictureTop) return nullptr;
  auto frame = std::make_unique<FrameBuffer>();
  for (int i = 0; i < kFramePixels; ++i) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(kPictureTop) * kFrameWidth + i) * 3];
    (*frame)[i] = pixel_rgb(p[0], p[1], p[2]);
  }
  return frame;
}

// One capture run to learn which frame shows what, a second one to take the pictures wanted.
class SphereScenesCapture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::path(testing::TempDir()) /
                        ("dimsk-sphere-capture-" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    status_ = run_capture("--log '" + (*dir_ / "frames.log").string() + "'");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Takes the pictures shown at the frames' times; false when the capture fails.
  static bool take(const std::vector<ShownFrame>& frames, const std::string& out) {
    std::string times;
    for (const ShownFrame& f : frames) times += (times.empty() ? "" : ",") + f.seconds;
    return run_capture("--at " + times + " --out '" + (*dir_ / out).string() + "'") == 0;
  }

  static std::unique_ptr<FrameBuffer> picture(const ShownFrame& f, const std::string& out) {
    return read_shown_picture(*dir_ / out / ("at-" + f.seconds + ".png"));
  }

  static std::vector<ShownFrame> scene_frames(int scene) {
    std::vector<ShownFrame> frames;
    for (const ShownFrame& f : read_frame_log(*dir_ / "frames.log")) {
      if (f.scene == scene) frames.push_back(f);
    }
    return frames;
  }

  static fs::path* dir_;
  static int status_;
};

fs::path* SphereScenesCapture::dir_ = nullptr;
int SphereScenesCapture::status_ = -1;

// Scene 1's t is 0.2 x the music's seconds, as the music clock holds them; the logged time may
// differ from that by a timer step, so the dissolve level is taken as the one the picture fits
// among those of the neighbouring times.
TEST_F(SphereScenesCapture, IntroBlocksAreDissolvedPictureOrOneSphereColour) {
  ASSERT_EQ(status_, 0);
  const std::vector<ShownFrame> intro = scene_frames(kIntroScene);
  ASSERT_GE(intro.size(), 20u);
  std::vector<ShownFrame> chosen;
  for (std::size_t k = 1; k <= 5; ++k) chosen.push_back(intro[k * (intro.size() - 1) / 5]);
  ASSERT_TRUE(take(chosen, "intro"));

  auto demo = library_demo();
  ASSERT_TRUE(demo);
  scene_intro_build(*demo);
  for (const ShownFrame& f : chosen) {
    const auto shown = picture(f, "intro");
    ASSERT_TRUE(shown) << f.seconds;
    const double seconds = std::stod(f.seconds);
    std::string failure = "no dissolve level fits";
    SphereFrameCount count;
    for (const double nearby : {seconds, seconds - 1e-4, seconds + 1e-4}) {
      const double t = static_cast<float>(0.2 * nearby);
      const int fade = static_cast<int>(80.0 - 80.0 * std::sin(3.3 * t - std::cos(2.0 * t)));
      count = {};
      failure = sphere_frame_check(*shown, intro_frame_rule(*demo, fade), count);
      if (failure.empty()) break;
    }
    EXPECT_EQ(failure, "") << f.seconds << " s";
    EXPECT_GT(count.sphere_blocks, 500) << f.seconds << " s";
  }
}

// The first frame of the greetings re-arms the cue list in its order and shows no page; the second
// steps to page 0 and lays it at cue_fade_weight(0) = 1.
TEST_F(SphereScenesCapture, GreetingPageComesWithTheSecondFrameAtWeightOne) {
  ASSERT_EQ(status_, 0);
  const std::vector<ShownFrame> greets = scene_frames(kGreetsScene);
  ASSERT_GE(greets.size(), 2u);
  ASSERT_EQ(greets[0].order, greets[1].order) << "both frames in the scene's first order";
  ASSERT_TRUE(take({greets[0], greets[1]}, "greets"));

  auto demo = library_demo();
  ASSERT_TRUE(demo);
  demo->clock.order = static_cast<std::uint8_t>(greets[0].order);
  scene_greets_begin(*demo);
  const int pages[] = {-1, 0};
  for (int k = 0; k < 2; ++k) {
    const auto shown = picture(greets[k], "greets");
    ASSERT_TRUE(shown) << greets[k].seconds;
    SphereFrameCount count;
    EXPECT_EQ(sphere_frame_check(*shown, greets_frame_rule(*demo, pages[k], 1), count), "")
        << "frame " << k << " of the scene";
    EXPECT_GT(count.sphere_blocks, 1000);
  }
}

}  // namespace
