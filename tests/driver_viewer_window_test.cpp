// What a viewer does with the demo's window, on an X server of its own (Xvfb) with a window
// manager (openbox): start at a scene, pause and resume, resize, go fullscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_file.h"
#include "tests/x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 2000;  // the largest whole multiple of 640 x 480 that fits is 3
constexpr int kScreenHeight = 1500;

// A window's picture as the X server holds it, read back as RGB bytes.
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  bool white(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb.compare(at, 3, "\xFF\xFF\xFF") == 0;
  }
  bool black(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb.compare(at, 3, std::string(3, '\0')) == 0;
  }
};

Shot read_shot(const fs::path& dir, const std::string& name, int width, int height) {
  Shot shot{width, height, read_file_text(dir / (name + ".rgb"))};
  EXPECT_EQ(shot.rgb.size(), static_cast<std::size_t>(width) * height * 3) << name;
  return shot;
}

// Width and height as `xdotool getwindowgeometry --shell` prints them.
std::pair<int, int> geometry(const std::string& text) {
  int width = 0, height = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return {width, height};
}

std::size_t file_size_in(const fs::path& dir, const std::string& name) {
  return static_cast<std::size_t>(std::atoll(read_file_text(dir / name).c_str()));
}

TEST(DemoForAViewer, StartsAtASceneThenPausesResizesAndGoesFullscreen) {
  const fs::path dir = temp_path("run");
  fs::create_directories(dir);
  for (const char* name : {"auto", "shadow.xm"})
    fs::create_symlink(fs::path(DIMSK_DATA_DIR) / name, dir / name);
  // Each step waits a little for the window manager and the demo to follow. The sound goes to
  // SDL's disk output, so whether the device plays can be seen from the file's size.
  std::ofstream(dir / "session.sh")
      << kFindWindowShell
      << "openbox --sm-disable >openbox.txt 2>&1 &\n"
      << "sleep 1\n"
      << "shot() { import -window $window $1.png && convert $1.png -depth 8 rgb:$1.rgb; }\n"
      << "size() { stat -c %s audio.raw >$1; }\n"
      << "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw "
      << "ASAN_OPTIONS=detect_leaks=0 timeout 90 '" << DIMSK_DEMO_BIN
      << "' --scene 6 --scale 2 </dev/null >out.txt 2>err.txt &\n"
      << "demo=$!\n"
      << "window=$(find_window $demo dimsk)\n"
      << "[ -n \"$window\" ] || { echo none >no-window; kill $demo; exit 0; }\n"
      << "timeout 20 xdotool windowfocus --sync $window\n"
      << "sleep 1\n"
      << "xdotool getwindowgeometry --shell $window >scaled.txt\n"
      << "shot scene6\n"
      << "xdotool key space; sleep 0.5\n"
      << "xprop -id $window WM_NAME >title-paused.txt\n"
      << "shot paused1; size size1; sleep 1; shot paused2; size size2\n"
      << "xdotool key p; sleep 0.5\n"
      << "xprop -id $window WM_NAME >title-playing.txt\n"
      << "size size3; sleep 0.5; shot playing; size size4\n"
      << "xdotool windowsize --sync $window 1000 1000; sleep 0.5\n"
      << "xdotool getwindowgeometry --shell $window >square.txt\n"
      << "shot square\n"
      << "xdotool key F11; sleep 1\n"
      << "xdotool getwindowgeometry --shell $window >fullscreen.txt\n"
      << "for i in 1 2 3 4; do xdotool key Escape; sleep 0.3; done\n"
      << "wait $demo\n"
      << "echo $? >status.txt\n";
  const std::string command = "cd '" + dir.string() + "' && " +
                              x_session_prefix(1000, kScreenWidth, kScreenHeight) +
                              "bash session.sh >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file_text(dir / "xvfb.txt");
  ASSERT_FALSE(fs::exists(dir / "no-window")) << "the window never showed";
  const std::string err = read_file_text(dir / "err.txt");
  EXPECT_EQ(read_file_text(dir / "status.txt"), "0\n") << err;

  // --scene 6: the music starts at order 11, and the first picture is the greetings' white.
  EXPECT_NE(err.find("starting at scene 6: music order 11\n"), std::string::npos) << err;
  EXPECT_EQ(geometry(read_file_text(dir / "scaled.txt")), std::make_pair(1280, 960));
  const Shot scene6 = read_shot(dir, "scene6", 1280, 960);
  int white = 0;
  for (int y = 80; y < 880; y += 8)
    for (int x = 0; x < 1280; x += 8) white += scene6.white(x, y) ? 1 : 0;
  EXPECT_GT(white, 100 * 160 / 5) << "scene 6 shows its white picture";

  // Paused: the picture and the sound stand still; resumed, both go on.
  EXPECT_NE(read_file_text(dir / "title-paused.txt").find("\"dimsk - paused\""), std::string::npos);
  EXPECT_NE(read_file_text(dir / "title-playing.txt").find("\"dimsk\""), std::string::npos);
  EXPECT_EQ(read_file_text(dir / "paused1.rgb"), read_file_text(dir / "paused2.rgb"));
  EXPECT_GT(file_size_in(dir, "size1"), 0u);
  EXPECT_EQ(file_size_in(dir, "size1"), file_size_in(dir, "size2")) << "sound while paused";
  EXPECT_NE(read_file_text(dir / "playing.rgb"), read_file_text(dir / "paused2.rgb"));
  EXPECT_GT(file_size_in(dir, "size4"), file_size_in(dir, "size3")) << "no sound after resuming";

  // A 1000 x 1000 window shows the picture once, 640 x 400 between its bands, centred.
  ASSERT_EQ(geometry(read_file_text(dir / "square.txt")), std::make_pair(1000, 1000));
  const Shot square = read_shot(dir, "square", 1000, 1000);
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1000; ++x)
      if (!square.black(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  EXPECT_EQ(left, 180);
  EXPECT_EQ(right, 820);
  EXPECT_EQ(top, 300);
  EXPECT_EQ(bottom, 700);

  // F11: the window manager gives the window the whole screen.
  EXPECT_EQ(geometry(read_file_text(dir / "fullscreen.txt")),
            std::make_pair(kScreenWidth, kScreenHeight));
  if (!HasFailure()) fs::remove_all(dir.parent_path());  // a failed run's files stay to be read
}

}  // namespace
