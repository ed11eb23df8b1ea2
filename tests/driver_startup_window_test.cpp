// The demo as a user runs it: in a window on an X server of its own (Xvfb), keys typed into it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/temp_file.h"
#include "tests/x_session.h"

namespace {

namespace fs = std::filesystem;

bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DemoInAWindow, TwoScreenshotsThenNineEscapesEndThePresentationTwice) {
  for (const char* tool : {"xvfb-run", "xdotool"}) {
    if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
  }
  const fs::path dir = temp_path("run");
  fs::create_directories(dir);
  for (const char* name : {"auto", "shadow.xm"}) {
    fs::create_symlink(fs::path(DIMSK_DATA_DIR) / name, dir / name);
  }
  // The server shows nothing but the demo, so the first named window is its window. The keys are
  // typed once it has the focus; those that arrive while a frame is being drawn wait in the
  // window's queue. The pauses let each scene show a few frames of its own. Left alone the
  // presentation lasts over three minutes: the time limit tells an end by the escape key from the
  // music's own end (status 124 from timeout). The second run in the same folder numbers its
  // screenshots on from the first run's.
  std::ofstream(dir / "session.sh")
      << kFindWindowShell
      << "for run in 1 2; do\n"
      << "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 90 '"
      << DIMSK_DEMO_BIN << "' </dev/null >out$run.txt 2>err$run.txt &\n"
      << "demo=$!\n"
      << "window=$(find_window $demo .)\n"
      << "[ -n \"$window\" ] || echo none >no-window\n"
      << "timeout 20 xdotool windowfocus --sync $window\n"
      << "sleep 0.5\n"
      << "xdotool key s; sleep 0.2; xdotool key s\n"
      << "for i in 1 2 3 4 5 6 7 8 9; do sleep 0.3; xdotool key Escape; done\n"
      << "wait $demo\n"
      << "echo $? >status$run.txt\n"
      << "done\n";
  const std::string command = "cd '" + dir.string() + "' && " + x_session_prefix(200, 800, 600) +
                              "bash session.sh >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file_text(dir / "xvfb.txt");
  EXPECT_FALSE(fs::exists(dir / "no-window")) << "the window never showed";

  for (const char* run : {"1", "2"}) {
    const std::string err = read_file_text(dir / ("err" + std::string(run) + ".txt"));
    EXPECT_EQ(read_file_text(dir / ("status" + std::string(run) + ".txt")), "0\n") << err;
    const std::string out = read_file_text(dir / ("out" + std::string(run) + ".txt"));
    EXPECT_EQ(out.rfind("quorvel dimsk\ninstalling microwave owens..\nfps::", 0), 0u) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_NE(err.find("keys: Escape next scene, s screenshot, Space or p pause, F11 fullscreen; "
                       "close the window or press Ctrl+C to quit\n"),
              std::string::npos)
        << err;
    // Each run says where its two screenshots went.
    const int first = run[0] == '1' ? 1 : 3;
    for (int n = first; n < first + 2; ++n) {
      const std::string path = (fs::canonical(dir) / ("dezaza" + std::to_string(n) + ".tga")).string();
      EXPECT_NE(err.find("screenshot: " + path + "\n"), std::string::npos) << err;
    }
  }
  for (int n = 1; n <= 4; ++n) {
    const fs::path shot = dir / ("dezaza" + std::to_string(n) + ".tga");
    ASSERT_TRUE(fs::exists(shot)) << shot;
    EXPECT_EQ(fs::file_size(shot), 18u + 640u * 400 * 3);
  }
  EXPECT_FALSE(fs::exists(dir / "dezaza5.tga"));
  if (!HasFailure()) fs::remove_all(dir.parent_path());  // a failed run's files stay to be read
}

}  // namespace
