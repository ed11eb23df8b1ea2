// How a capture ends when it is not left to reach the end of the presentation: a song that loops
// back before the timeline is done, --until beside --at, a failure before the first frame, and a
// signal half way, which leaves no half-made file behind and a WAV that is valid as it stands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/ims_xm_fixture.h"
#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ended {
  int status = -1;
  std::string out, err;
};

class CaptureEnding : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_path("run");
    fs::create_directories(dir_);
    fs::create_symlink(fs::path(DIMSK_DATA_DIR) / "auto", dir_ / "auto");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_.parent_path());
  }
  void use_module(const std::vector<std::uint8_t>* bytes) {
    fs::remove(dir_ / "shadow.xm");
    if (bytes == nullptr) {
      fs::create_symlink(fs::path(DIMSK_DATA_DIR) / "shadow.xm", dir_ / "shadow.xm");
    } else {
      write_temp_file("run/shadow.xm", *bytes);
    }
  }
  Ended capture(const std::string& arguments) {
    const std::string command = "cd '" + dir_.string() + "' && timeout -s KILL 120 '" +
                                DIMSK_CAPTURE_BIN "' " + arguments +
                                " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file_text(dir_ / "out.txt"),
            read_file_text(dir_ / "err.txt")};
  }
  fs::path dir_;
};

// Two patterns of 16 rows, 3 ticks each at 125 bpm: the song is over after 1.92 s, long before
// the first scene's end order, and then starts again from its first order.
TEST_F(CaptureEnding, MusicThatLoopsBeforeThePresentationEndsStopsIt) {
  const std::vector<std::uint8_t> module = xm_fixture_build(XmFixture{});
  use_module(&module);
  const Ended looped = capture("--fps 10 --log log.txt");
  EXPECT_EQ(looped.status, 1);
  EXPECT_NE(looped.err.find("dimsk-capture: the music loops back to its start at 1.92 s, before "
                            "the presentation has ended"),
            std::string::npos)
      << looped.err;
  EXPECT_EQ(looped.out.find("fps::"), std::string::npos) << looped.out;
  // Every frame before the loop, none after.
  const std::string log = read_file_text(dir_ / "log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20) << log;
  // --until says how far: the capture goes there, looping music and all.
  const Ended until = capture("--fps 10 --until 3 --log log.txt");
  EXPECT_EQ(until.status, 0) << until.err;
  const std::string longer = read_file_text(dir_ / "log.txt");
  EXPECT_EQ(std::count(longer.begin(), longer.end(), '\n'), 31) << longer;
}

// --until stops the capture, a later --at does not move it; a moment past --until is refused
// before anything is rendered, with no frame-rate line in front of the reason.
TEST_F(CaptureEnding, UntilAndAtStopAtWhicheverComesFirst) {
  use_module(nullptr);
  const Ended both = capture("--fps 10 --until 1 --at 0.5 --out shots --log log.txt");
  EXPECT_EQ(both.status, 0) << both.err;
  const std::string log = read_file_text(dir_ / "log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 11) << log;
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "at-0.5.png"));
  // Nothing but moments wanted: the moment comes first and ends it.
  const Ended moment = capture("--fps 10 --until 5 --at 0.5 --out shots");
  EXPECT_EQ(moment.status, 0) << moment.err;
  const Ended past = capture("--fps 10 --until 1 --at 2 --out shots --log log.txt");
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("dimsk-capture: --at 2 is past --until 1\n"), std::string::npos)
      << past.err;
  EXPECT_EQ(past.out.find("fps::"), std::string::npos) << past.out;
}

// The header's sizes as the file holds them: RIFF size, data size, and the file's own size.
struct WavSizes {
  std::uint32_t riff = 0, data = 0;
  std::uintmax_t file = 0;
};

WavSizes wav_sizes(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  WavSizes s;
  s.file = bytes.size();
  if (bytes.size() < 44) return s;
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[i + 3]) << 24;
  };
  s.riff = at(4);
  s.data = at(40);
  return s;
}

// Starts the capture, waits until `ready` holds, sends the signal and measures how long the
// capture takes to end after it.
struct Signalled {
  int status = -1;
  std::chrono::milliseconds took{};
};

template <typename Ready>
Signalled capture_signalled(const fs::path& dir, const std::vector<std::string>& arguments,
                            int signal_number, const Ready& ready) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(DIMSK_CAPTURE_BIN)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "r", stdin) || !freopen("out.txt", "w", stdout) ||
        !freopen("err.txt", "w", stderr))
      _exit(127);
    execv(DIMSK_CAPTURE_BIN, argv.data());
    _exit(127);
  }
  Signalled s;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!ready() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  const auto sent = std::chrono::steady_clock::now();
  kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  s.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 sent);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

TEST_F(CaptureEnding, ASignalEndsItWithItsStatusAndNoHalfMadeFiles) {
  use_module(nullptr);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    // A video: the encoder's pictures and the sound beside them are temporary files.
    const fs::path pictures = dir_ / "v.mp4.pictures.mp4";
    const Signalled video = capture_signalled(dir_, {"--video", "v.mp4"}, signal_number, [&] {
      return fs::exists(pictures) && fs::file_size(pictures) > 0;
    });
    EXPECT_EQ(video.status, 128 + signal_number) << read_file_text(dir_ / "err.txt");
    EXPECT_LT(video.took, 1000ms);
    for (const char* left : {"v.mp4", "v.mp4.pictures.mp4", "v.mp4.sound.wav"})
      EXPECT_FALSE(fs::exists(dir_ / left)) << left;
    EXPECT_EQ(read_file_text(dir_ / "out.txt").find("fps::"), std::string::npos);
    // A WAV of its own: kept, its header counting exactly the samples it holds.
    const Signalled wav = capture_signalled(dir_, {"--wav", "s.wav"}, signal_number, [&] {
      return fs::exists(dir_ / "s.wav") && fs::file_size(dir_ / "s.wav") > 200'000;
    });
    EXPECT_EQ(wav.status, 128 + signal_number);
    EXPECT_LT(wav.took, 1000ms);
    const WavSizes sizes = wav_sizes(dir_ / "s.wav");
    EXPECT_GT(sizes.data, 0u);
    EXPECT_EQ(sizes.data + 44, sizes.file);
    EXPECT_EQ(sizes.riff + 8, sizes.file);
    fs::remove(dir_ / "s.wav");
  }
}

}  // namespace
