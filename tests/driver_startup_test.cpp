#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "tests/ims_xm_fixture.h"
#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

// ---- frame rate ------------------------------------------------------------------------------

TEST(Fps, FramesPerSecondOfTheMeasuredStretch) {
  struct Case {
    std::int32_t begin, frames, end;
    double fps;
  };
  const Case cases[] = {
      {0, 300, 1000, 30.0},
      {12345, 1, 12348, 100.0 / 3.0},  // the clock need not start at 0
      {50, 0, 150, 0.0},
      {100, 7, 300, 3.5},
  };
  for (const Case& c : cases) {
    FrameStats stats;
    std::int32_t presented = 99;  // fps_begin starts the count over
    fps_begin(stats, presented, c.begin);
    EXPECT_EQ(presented, 0);
    presented = c.frames;
    EXPECT_DOUBLE_EQ(fps_end(stats, presented, c.end), c.fps) << c.frames << " frames";
  }
}

// ---- allocation failure ----------------------------------------------------------------------

TEST(OutOfMemoryDeathTest, PrintsItsLineAndEndsWithStatusOne) {
  // The line goes to standard output; the death test watches standard error.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        out_of_memory();
      },
      testing::ExitedWithCode(1), "^out of memory\n$");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorReportsItself = true;  // AddressSanitizer ends the process its own way
#else
constexpr bool kAllocatorReportsItself = false;
#endif

TEST(OutOfMemoryDeathTest, AFailedAllocationEndsThroughTheHandler) {
  if (kAllocatorReportsItself)
    GTEST_SKIP() << "the sanitizer's allocator does not call the handler";
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::set_new_handler(out_of_memory);
        std::vector<char> huge(std::size_t{1} << 62);
        std::printf("allocated %zu\n", huge.size());
      },
      testing::ExitedWithCode(1), "^out of memory\n$");
}

// ---- the demo's start-up failures, run as a user would -----------------------------------------

struct DemoOutcome {
  int status = -1;
  std::string out;
  std::string err;
  bool terminal_restored = false;  // on a terminal: line editing, echo and signals on again
};

int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Runs the demo in `dir` with standard input from /dev/null (so the kit asks nothing) and the
// given environment settings, and collects standard output.
DemoOutcome run_demo(const fs::path& dir, const std::string& environment,
                     const std::string& arguments = "") {
  const fs::path out = dir / "stdout.txt";
  const std::string command = "cd '" + dir.string() + "' && env " + environment +
                              " '" DIMSK_DEMO_BIN "' " + arguments + " </dev/null >'" +
                              out.string() + "' 2>'" +
                              (dir / "stderr.txt").string() + "'";
  DemoOutcome run;
  run.status = exit_status(std::system(command.c_str()));
  run.out = read_file_text(out);
  run.err = read_file_text(dir / "stderr.txt");
  return run;
}

// Runs the demo on a terminal, as typed at a shell, and answers the kit's set-up screen with the
// keys given once it has drawn itself, or with the signal given. Output processing is off, so
// line ends arrive as written; line editing, echo and signals are on, as at a shell.
DemoOutcome run_demo_on_terminal(const fs::path& dir, const std::string& keys,
                                 int signal_number = 0) {
  constexpr tcflag_t kShellModes = ICANON | ECHO | ISIG;
  termios settings{};
  cfmakeraw(&settings);
  settings.c_lflag |= kShellModes;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, &settings, nullptr);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(DIMSK_DEMO_BIN, DIMSK_DEMO_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  DemoOutcome run;
  if (child < 0) return run;
  bool answered = false;
  char buffer[4096];
  for (;;) {
    pollfd wait_for{terminal, POLLIN, 0};
    if (poll(&wait_for, 1, 10'000) <= 0) break;  // ten seconds of silence: give up
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the demo has ended and closed the terminal
    run.out.append(buffer, static_cast<std::size_t>(got));
    if (!answered && run.out.find("quit") != std::string::npos) {
      answered = signal_number != 0 ? kill(child, signal_number) == 0
                                    : write(terminal, keys.data(), keys.size()) ==
                                          static_cast<ssize_t>(keys.size());
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  termios after{};
  run.terminal_restored =
      tcgetattr(terminal, &after) == 0 && (after.c_lflag & kShellModes) == kShellModes;
  close(terminal);
  run.status = exit_status(status);
  return run;
}

class DemoStartupFailure : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_path("run");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  void copy_data(const char* name) { fs::copy_file(fs::path(DIMSK_DATA_DIR) / name, dir_ / name); }
  void write(const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void write_small_module() {
    const std::vector<std::uint8_t> bytes = xm_fixture_build(XmFixture{});
    write("shadow.xm", std::string(bytes.begin(), bytes.end()));
  }
  fs::path dir_;
};

constexpr const char* kStartLines = "quorvel dimsk\ninstalling microwave owens..\n";
constexpr const char* kQuietAudio = "SDL_AUDIODRIVER=dummy";

TEST_F(DemoStartupFailure, QuittingTheKitsSetUpScreen) {
  write_small_module();
  // Ctrl-C is a key there, not a signal: it quits the screen like q.
  for (const char* keys : {"q", "\x03"}) {
    const DemoOutcome run = run_demo_on_terminal(dir_, keys);
    EXPECT_EQ(run.out.rfind(kStartLines, 0), 0u) << run.out;
    const std::string end = "could not init\r\n";
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.terminal_restored);
  }
}

// A signal while the screen waits for a key ends the program with 128 + its number, the terminal
// as it was before the screen.
TEST_F(DemoStartupFailure, SignalAtTheKitsSetUpScreen) {
  write_small_module();
  for (const int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    const DemoOutcome run = run_demo_on_terminal(dir_, "", signal_number);
    EXPECT_EQ(run.status, 128 + signal_number) << signal_number << run.out;
    EXPECT_TRUE(run.terminal_restored) << signal_number;
    EXPECT_EQ(run.out.find("could not init"), std::string::npos) << signal_number << run.out;
  }
}

// The line after a file that would not open: the file, why, the folder, and where to run from.
std::string open_failure_line(const std::string& file, const fs::path& dir) {
  return file + ": No such file or directory in " + fs::canonical(dir).string() +
         "; run dimsk in the folder that holds auto and shadow.xm (build/data), or use make run\n";
}

TEST_F(DemoStartupFailure, ASoundOutputThatCannotOpenIsNamedWithTheOnesThereAre) {
  write_small_module();
  const DemoOutcome run = run_demo(dir_, kQuietAudio, "--device nonesuch");
  EXPECT_EQ(run.out, std::string(kStartLines) + "could not init\r\n");
  EXPECT_EQ(run.err,
            "no sound: sound output \"nonesuch\" cannot be opened: No such device; outputs here: "
            "\"System audio output device\"; --mute plays without sound\n");
  EXPECT_EQ(run.status, 1);
  // Named as SDL names it, the output opens: the demo goes on to the display (there is none).
  copy_data("auto");
  const DemoOutcome named =
      run_demo(dir_, std::string("-u DISPLAY -u WAYLAND_DISPLAY ") + kQuietAudio,
               "--device 'System audio output device'");
  EXPECT_EQ(named.out, std::string(kStartLines) + "You must have 640x480 in 32,24,16bpp\n\n")
      << named.err;
}

// With no sound output the default device plays silently: the viewer is told once, on the error
// stream, before anything else goes wrong (here: there is no display either).
TEST_F(DemoStartupFailure, WithoutASoundOutputTheDemoSaysItPlaysSilently) {
  write_small_module();
  copy_data("auto");
  const DemoOutcome run =
      run_demo(dir_, "-u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=nonesuch");
  const std::string line = "no sound output; playing silently\n";
  EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find(line, line.size()), std::string::npos) << run.err;
  EXPECT_EQ(run.out, std::string(kStartLines) + "You must have 640x480 in 32,24,16bpp\n\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(DemoStartupFailure, NoModule) {
  const DemoOutcome run = run_demo(dir_, kQuietAudio);
  EXPECT_EQ(run.out, std::string(kStartLines) + "[IMS ERROR]: could not open\r\n");
  EXPECT_EQ(run.err, open_failure_line("shadow.xm", dir_));
  EXPECT_EQ(run.status, 1);
}

TEST_F(DemoStartupFailure, DamagedModule) {
  const std::vector<std::uint8_t> module = xm_fixture_build(XmFixture{});
  struct Damage {
    const char* what;
    std::string bytes;
  };
  const Damage damages[] = {
      {"not a module", "this is not an extended module at all"},
      {"cut inside its header", std::string(module.begin(), module.begin() + 70)},
  };
  for (const Damage& d : damages) {
    write("shadow.xm", d.bytes);
    const DemoOutcome run = run_demo(dir_, kQuietAudio);
    EXPECT_EQ(run.out, std::string(kStartLines) + "[IMS ERROR]: could not load\r\n") << d.what;
    EXPECT_EQ(run.status, 1) << d.what;
  }
}

TEST_F(DemoStartupFailure, NoLibrary) {
  write_small_module();
  const DemoOutcome run = run_demo(dir_, kQuietAudio);
  EXPECT_EQ(run.out, std::string(kStartLines) + "CANNOT open library : auto\n");
  EXPECT_EQ(run.err, open_failure_line("auto", dir_));
  EXPECT_EQ(run.status, 1);
}

// A FIFO, a device or a folder where a file should be is refused at once, with the file's own
// line and one saying what is there; the demo neither waits at the open nor reads without end.
TEST_F(DemoStartupFailure, InputThatIsNoRegularFile) {
  struct Case {
    const char* file;
    const char* kind;
    const char* line;
  };
  const Case cases[] = {
      {"auto", "fifo", "CANNOT open library : auto\n"},
      {"auto", "device", "CANNOT open library : auto\n"},
      {"auto", "folder", "CANNOT open library : auto\n"},
      {"shadow.xm", "fifo", "[IMS ERROR]: could not open\r\n"},
      {"shadow.xm", "device", "[IMS ERROR]: could not open\r\n"},
      {"shadow.xm", "folder", "[IMS ERROR]: could not open\r\n"},
  };
  const std::map<std::string, std::string> what = {
      {"fifo", "a FIFO"}, {"device", "a character device"}, {"folder", "a folder"}};
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (std::string(c.file) == "auto") write_small_module();
    const fs::path path = dir_ / c.file;
    if (std::string(c.kind) == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (std::string(c.kind) == "device") fs::create_symlink("/dev/zero", path);
    if (std::string(c.kind) == "folder") fs::create_directories(path);
    // A demo that waits or walks without end is stopped after a while, and fails the case.
    const DemoOutcome run = run_demo(dir_, std::string(kQuietAudio) + " timeout -s KILL 20");
    const std::string context = std::string(c.file) + " as " + c.kind;
    EXPECT_EQ(run.out, std::string(kStartLines) + c.line) << context;
    EXPECT_EQ(run.err, std::string(c.file) + ": " + what.at(c.kind) + ", not a regular file\n")
        << context;
    EXPECT_EQ(run.status, 1) << context;
  }
}

TEST_F(DemoStartupFailure, NoDisplayMode) {
  // Without an X display no window can open, so the adapter sets none of the three depths; the
  // assets are loaded and the music is playing by then, as the message comes after both.
  // SDL's own choice without a display is a driver that draws into memory nobody sees: that is
  // no window either.
  copy_data("auto");
  write_small_module();
  struct Case {
    const char* environment;
    const char* why;
  };
  const Case cases[] = {
      {"SDL_VIDEODRIVER=x11 ", "DISPLAY and WAYLAND_DISPLAY are not set"},
      {"", "SDL found only its \"offscreen\" video driver, which shows no window"},
      {"SDL_VIDEODRIVER=dummy ", "SDL found only its \"dummy\" video driver"},
      {"SDL_VIDEODRIVER=offscreen ", "\"offscreen\" video driver"},
  };
  for (const Case& c : cases) {
    const DemoOutcome run = run_demo(
        dir_, std::string("-u DISPLAY -u WAYLAND_DISPLAY ") + c.environment + kQuietAudio);
    EXPECT_EQ(run.out, std::string(kStartLines) + "You must have 640x480 in 32,24,16bpp\n\n")
        << c.environment;
    EXPECT_EQ(run.status, 1) << c.environment;
    // One line says why, and nothing else is said (no display library's own complaint).
    EXPECT_EQ(run.err.rfind("no display could be opened: ", 0), 0u) << c.environment << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.environment << run.err;
  }
}

// --scene and --start: the music starts at the order asked for, as the kit reports it. The module
// here has 18 orders of 16 rows, each 0.96 s long, so order k begins at k x 0.96 s. The demo
// says where it starts before it looks for a display, so none is needed to see it.
TEST_F(DemoStartupFailure, SceneAndStartPickTheOrderTheMusicStartsAt) {
  copy_data("auto");
  XmFixture fixture;
  fixture.orders.assign(18, 0);
  for (std::size_t k = 1; k < fixture.orders.size(); k += 2) fixture.orders[k] = 1;
  const std::vector<std::uint8_t> bytes = xm_fixture_build(fixture);
  write("shadow.xm", std::string(bytes.begin(), bytes.end()));
  struct Case {
    const char* options;
    int status;
    const char* said;  // on the error stream; null: no line about the start
  };
  const Case cases[] = {
      {"--scene 6", 1, "starting at scene 6: music order 11\n"},
      {"--scene 2", 1, "starting at scene 2: music order 6\n"},
      {"--scene 9", 1, "starting at scene 9: music order 16\n"},
      {"--scene 1", 1, nullptr},
      {"--start 0.5", 1, nullptr},                                  // order 0
      {"--start 4.8", 1, "starting at scene 1: music order 5\n"},   // order 5 begins there
      {"--start 10", 1, "starting at scene 5: music order 10\n"},   // inside order 10
      {"--start 17.27", 1, "starting at scene 9: music order 17\n"},
      {"--start 17.28", 2, "dimsk: --start 17.280 is past the end of the music (17.280 s)\n"},
  };
  for (const Case& c : cases) {
    const DemoOutcome run =
        run_demo(dir_, std::string("-u DISPLAY -u WAYLAND_DISPLAY ") + kQuietAudio, c.options);
    EXPECT_EQ(run.status, c.status) << c.options << ": " << run.err;
    if (c.said) {
      EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << c.options << ": " << run.err;
    } else {
      EXPECT_EQ(run.err.find("starting at"), std::string::npos) << c.options << ": " << run.err;
    }
  }
}

}  // namespace
