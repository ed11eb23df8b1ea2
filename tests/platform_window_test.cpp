// The SDL window of the display, looked at from outside: the test runs itself again under Xvfb,
// presents colour bars through the whole VBE path and reads the X screen back with ImageMagick.
#include <SDL.h>
#include <png.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/x_session.h"
#include "video/present.h"
#include "video/vbe.h"

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;
constexpr char kShotsVariable[] = "DIMSK_WINDOW_SHOTS";

// Full-intensity bars and one mid grey: every one of them survives a 5:6:5 display unchanged.
constexpr Pixel32 kBars[8] = {pixel_rgb(255, 255, 255), pixel_rgb(255, 255, 0),
                              pixel_rgb(0, 255, 255),   pixel_rgb(0, 255, 0),
                              pixel_rgb(255, 0, 255),   pixel_rgb(255, 0, 0),
                              pixel_rgb(0, 0, 255),     pixel_rgb(0x84, 0x82, 0x84)};

struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Pixel32 at(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return pixel_rgb(p[0], p[1], p[2]);
  }
};

bool read_png(const std::string& path, Shot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
}

// The X screen as ImageMagick sees it now.
Shot grab_screen(const std::string& path) {
  Shot shot;
  const std::string command = "import -window root " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(read_png(path, shot)) << path;
  return shot;
}

// The X screen once the server has drawn what the window was last given, shown once more.
Shot screenshot(Machine& machine, const std::string& path) {
  for (int i = 0; i < 20; ++i) {
    display_events(machine);
    display_show(machine, true);
    SDL_Delay(10);
  }
  return grab_screen(path);
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
};
// Non-black pixels inside the window's rectangle.
Box lit_box(const Shot& shot, int wx, int wy, int ww, int wh) {
  Box box;
  for (int y = std::max(wy, 0); y < std::min(wy + wh, shot.height); ++y)
    for (int x = std::max(wx, 0); x < std::min(wx + ww, shot.width); ++x)
      if (shot.at(x, y) != 0) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// The lit part must be the 640 x 400 picture, scaled like the 640 x 480 display to fit the window
// with square pixels and centred in it, with each bar's colour at its centre.
// Channel by channel within tolerance: the renderer widens 5- and 6-bit fields its own way.
bool near_colour(Pixel32 seen, Pixel32 wanted, int tolerance) {
  const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  return close(pixel_red(seen), pixel_red(wanted)) &&
         close(pixel_green(seen), pixel_green(wanted)) &&
         close(pixel_blue(seen), pixel_blue(wanted));
}

// Unless fitting at any ratio, the picture is the largest whole multiple that fits the window.
void expect_bars(const Shot& shot, SDL_Window* window, int bits, const char* what,
                 bool fit = false) {
  ASSERT_EQ(shot.width, kScreenWidth);
  ASSERT_EQ(shot.height, kScreenHeight);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  SDL_GetWindowSize(window, &ww, &wh);
  const double ratio = std::min(ww / 640.0, wh / 480.0);
  const double scale = fit ? ratio : std::max(1.0, std::floor(ratio));
  // At a fractional scale the smoothing lets each edge bleed by a pixel.
  const double slack = scale == static_cast<int>(scale) ? 0.5 : 2.5;
  const Box box = lit_box(shot, wx, wy, ww, wh);
  // The root around the window is white, so the black seen inside it is the window's own.
  const int beside = wx > 0 ? wx - 1 : wx + ww;
  ASSERT_TRUE(beside < shot.width && wy > 0) << what << ": the window must leave some root in view";
  EXPECT_EQ(shot.at(beside, wy + wh / 2), pixel_rgb(255, 255, 255)) << what;
  EXPECT_EQ(shot.at(wx + ww / 2, wy - 1), pixel_rgb(255, 255, 255)) << what;
  EXPECT_NEAR(box.right - box.left, 640 * scale, slack) << what;
  EXPECT_NEAR(box.bottom - box.top, 400 * scale, slack) << what;
  EXPECT_NEAR(box.left + box.right, 2 * wx + ww, slack) << what;
  EXPECT_NEAR(box.top + box.bottom, 2 * wy + wh, slack) << what;
  const int y = (box.top + box.bottom) / 2;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = box.left + static_cast<int>((bar * 80 + 40) * scale);
    const int tolerance = bits == 16 ? 2 : 0;
    EXPECT_TRUE(near_colour(shot.at(x, y), kBars[bar], tolerance))
        << what << " bar " << bar << std::hex << ": " << shot.at(x, y) << " for " << kBars[bar];
  }
}

// The display's one window (no other is open).
SDL_Window* the_window() {
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  return nullptr;
}

void fill_bars(FrameBuffer& frame) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) frame[y * kFrameWidth + x] = kBars[x / 80] | 0xFF000000u;
}

void push_key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

int window_width(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return w;
}

// The window's first size: the largest whole multiple of 640 x 480 that fits the 1600 x 1200
// screen, or the scale asked for; fitting at any ratio, the picture fills a wide window.
void window_sizes_and_fit(const char* shots) {
  FrameBuffer frame;
  fill_bars(frame);
  // The window opens anew at each mode set, with the options the machine holds then.
  std::unique_ptr<Machine> machine = machine_create_window();
  ASSERT_TRUE(machine);
  for (const int scale : {0, 1, 2, kScaleFit}) {
    machine->window_options.scale = scale;
    Vbe vbe{machine.get()};
    VideoMode* mode = vbe_set_mode(vbe, 640, 480, 32);
    ASSERT_TRUE(mode) << "scale " << scale << ": " << machine->display_failure;
    mode->frame_buffer += present_top_offset(32);
    Presentation presentation{mode->frame_buffer, 32, 0};
    present_frame(presentation, frame);
    SDL_Window* window = the_window();
    ASSERT_TRUE(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const int expected = scale == 1 ? 1 : 2;
    EXPECT_EQ(w, 640 * expected) << "scale " << scale;
    EXPECT_EQ(h, 480 * expected) << "scale " << scale;
    if (scale == kScaleFit) {
      SDL_SetWindowSize(window, 960, 600);
      const std::string wide = std::string(shots) + "/window_fit_wide.png";
      expect_bars(screenshot(*machine, wide), window, 32, wide.c_str(), true);
    }
    vbe_restore_text_mode(vbe);
  }
}

// Runs only inside the Xvfb session DisplayWindow.ShowsTheFrameUnderXvfb starts, where it is
// registered; elsewhere it does not exist, so a test list never shows it skipped.
void colour_bars_at_each_depth_and_keys(const char* shots) {
  window_sizes_and_fit(shots);
  std::unique_ptr<Machine> machine = machine_create_window();
  ASSERT_TRUE(machine);
  FrameBuffer frame;
  fill_bars(frame);
  for (std::uint8_t bits : {32, 24, 16}) {
    Vbe vbe{machine.get()};
    VideoMode* mode = vbe_set_mode(vbe, 640, 480, bits);
    ASSERT_TRUE(mode) << int(bits) << ": " << machine->display_failure;
    ASSERT_TRUE(machine->window) << "a graphics mode opens the window";
    mode->frame_buffer += present_top_offset(bits);
    Presentation presentation{mode->frame_buffer, bits, 0};
    present_frame(presentation, frame);
    SDL_Window* window = the_window();
    ASSERT_TRUE(window);
    const std::string name = std::string(shots) + "/window_" + std::to_string(bits) + ".png";
    expect_bars(screenshot(*machine, name), window, bits, name.c_str());
    if (bits == 32) {
      // A wide window: the largest whole multiple that fits, once, centred.
      SDL_SetWindowSize(window, 960, 600);
      const std::string wide = std::string(shots) + "/window_wide.png";
      expect_bars(screenshot(*machine, wide), window, bits, wide.c_str());
      // A square one: the 640 x 400 picture in the middle of 1000 x 1000.
      SDL_SetWindowPosition(window, 100, 100);
      SDL_SetWindowSize(window, 1000, 1000);
      const std::string square = std::string(shots) + "/window_square.png";
      const Shot centred = screenshot(*machine, square);
      expect_bars(centred, window, bits, square.c_str());
      const Box box = lit_box(centred, 100, 100, 1000, 1000);
      EXPECT_EQ(box.left, 100 + 180);
      EXPECT_EQ(box.right, 100 + 180 + 640);
      EXPECT_EQ(box.top, 100 + 300);
      EXPECT_EQ(box.bottom, 100 + 300 + 400);
      // Smaller than the mode: scaled down to fit rather than cut.
      SDL_SetWindowSize(window, 480, 360);
      const std::string small = std::string(shots) + "/window_small.png";
      expect_bars(screenshot(*machine, small), window, bits, small.c_str(), true);
      EXPECT_EQ(window_width(window), 480);
      // Twice the size: whole multiples stay sharp, each bar edge falls between two pixels.
      SDL_SetWindowPosition(window, 0, 32);
      SDL_SetWindowSize(window, 1280, 960);
      const std::string twice = std::string(shots) + "/window_twice.png";
      const Shot sharp = screenshot(*machine, twice);
      expect_bars(sharp, window, bits, twice.c_str());
      for (int bar = 1; bar < 8; ++bar) {
        EXPECT_EQ(sharp.at(bar * 160 - 1, 512), kBars[bar - 1]) << "left of edge " << bar;
        EXPECT_EQ(sharp.at(bar * 160, 512), kBars[bar]) << "right of edge " << bar;
      }
      // The frame loop's present step alone shows a new frame: one display_show a refresh
      // after the last, with no event handled and no key asked for.
      FrameBuffer flat;
      flat.fill(kBars[4]);
      present_frame(presentation, flat);
      SDL_Delay(50);
      display_show(*machine);
      SDL_Delay(300);
      const std::string shown = std::string(shots) + "/window_presented.png";
      const Shot presented = grab_screen(shown);
      EXPECT_EQ(presented.at(160, 512), kBars[4]) << shown;
      EXPECT_EQ(presented.at(1120, 512), kBars[4]) << shown;
      present_frame(presentation, frame);
      SDL_SetWindowSize(window, 640, 480);
      // F11 and Alt+Enter toggle fullscreen. Without a window manager Xvfb does not resize the
      // window for it, so only the request is checked here.
      push_key(SDLK_F11);
      display_events(*machine);
      EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
      push_key(SDLK_RETURN, KMOD_LALT);
      display_events(*machine);
      EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
      EXPECT_FALSE(console_key_waiting(*machine)) << "window keys are not console keys";
    }
    vbe_restore_text_mode(vbe);
    EXPECT_FALSE(machine->window) << "the text mode closes the window";
  }

  Vbe vbe{machine.get()};
  ASSERT_TRUE(vbe_set_mode(vbe, 640, 480, 32));
  push_key(SDLK_s);
  push_key(SDLK_s, KMOD_LSHIFT);  // a capital is another key to the program
  push_key(SDLK_F1);              // no console byte
  push_key(SDLK_ESCAPE);
  ASSERT_TRUE(console_key_waiting(*machine));
  EXPECT_EQ(console_read_key(*machine), 's');
  EXPECT_EQ(console_read_key(*machine), 'S');
  EXPECT_EQ(console_read_key(*machine), kKeyEscape);
  EXPECT_FALSE(console_key_waiting(*machine));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  for (int next = 0; next < 3; ++next) {
    ASSERT_TRUE(console_key_waiting(*machine)) << "closing the window keeps escape coming";
    EXPECT_EQ(console_read_key(*machine), kKeyEscape);
    EXPECT_FALSE(console_key_waiting(*machine)) << "one escape a frame";
  }
  vbe_restore_text_mode(vbe);
}

struct DisplayWindowUnderX : testing::Test {
  void TestBody() override { colour_bars_at_each_depth_and_keys(std::getenv(kShotsVariable)); }
};

const bool kInnerRegistered = [] {
  if (!std::getenv(kShotsVariable)) return false;
  testing::RegisterTest("DisplayWindowUnderX", "ShowsColourBarsAtEachDepthAndFollowsKeys",
                        nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new DisplayWindowUnderX; });
  return true;
}();

TEST(DisplayWindow, ShowsTheFrameUnderXvfb) {
  ASSERT_FALSE(kInnerRegistered) << "the session runs only the inner half";
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path shots = self.parent_path() / "window_shots";
  std::filesystem::create_directories(shots);
  const std::string log = (shots / "session.log").string();
  std::ostringstream command;
  command << x_session_prefix(700, kScreenWidth, kScreenHeight, " -wr") << "env "
          << kShotsVariable << "=" << shots.string() << " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy"
          // The X and GL client libraries keep caches to the end of the process by design.
          << " ASAN_OPTIONS=detect_leaks=0 "
          << self.string() << " --gtest_filter=DisplayWindowUnderX.* > " << log << " 2>&1";
  const int status = std::system(command.str().c_str());
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_EQ(status, 0) << output.str();
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

}  // namespace
