#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ims/device_clock.h"
#include "ims/ims.h"
#include "ims/tick_log.h"
#include "tests/ims_xm_fixture.h"
#include "tests/temp_file.h"

namespace {

constexpr std::uint64_t kTickSamples = 882;  // the fixture's 125 bpm at 44,100 Hz

// Plays the fixture on a real-time device for a short while, reading the kit as a frame loop
// would, and checks every reading against the ones around it.
void play_in_real_time(MusicDevice device) {
  const std::string path = xm_fixture_write("ims_devices.xm", xm_fixture_build(XmFixture{}));
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, device);
  ASSERT_NE(module, nullptr);

  const auto start = std::chrono::steady_clock::now();
  std::uint32_t last_timer = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) {
    const std::uint32_t before = music_timer();
    const std::uint16_t position = music_position();
    const std::uint32_t after = music_timer();
    ASSERT_GE(before, last_timer) << "the timer went back";
    ASSERT_GE(after, before) << "the timer went back";
    last_timer = after;
    // The position is the tick of a sample played between the two timer readings, give or
    // take the rounding of the timer to 1/65,536 s.
    const auto tick_at = [](std::uint32_t timer) { return timer * 44'100ull / 65'536 / kTickSamples; };
    const std::uint64_t low = tick_at(before) == 0 ? 0 : tick_at(before) - 1;
    const std::uint64_t high = tick_at(after) + 1;
    const std::uint64_t row_in_song = static_cast<std::uint64_t>((position >> 8) * 16 + (position & 0xFF));
    ASSERT_GE(row_in_song, low / 3) << before << " " << after;
    ASSERT_LE(row_in_song, high / 3) << before << " " << after;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Real time: the music's clock has moved on, and not faster than the wall clock allows.
  EXPECT_GT(last_timer, 0u);
  EXPECT_LT(last_timer / 65'536.0, elapsed + 0.05);
  music_stop();
  module_free(*module);
  music_close();
}

TEST(ImsKitDevices, SdlOutputKeepsPositionAndTimerInStep) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  play_in_real_time(MusicDevice::kSdlAudio);
}

TEST(ImsKitDevices, NoSoundStillRunsTheClock) { play_in_real_time(MusicDevice::kNoSound); }

TEST(ImsKitDevices, PlayedSamplesRunOneChunkBehindTheRequestsAndNeverBack) {
  DeviceClock clock;
  device_clock_reset(clock, 1000, 1000);  // one sample a millisecond makes the table readable
  constexpr std::int64_t kMs = 1'000'000;
  EXPECT_EQ(device_clock_played(clock, 5 * kMs), 0u) << "nothing asked yet";
  struct Step {
    std::int64_t request_at_ms;  // -1: no request at this step
    std::uint64_t requested;
    std::int64_t read_at_ms;
    std::uint64_t played;
  };
  const Step steps[] = {
      {0, 0, 500, 0},           // the first chunk is being buffered, nothing heard yet
      {1000, 1000, 1000, 0},    // the first chunk starts playing as the second is asked for
      {-1, 0, 1400, 400},
      {-1, 0, 2600, 1000},      // a late device: held at the end of what it was given
      {2700, 2000, 2700, 1000},
      {2900, 3000, 2900, 2000}, // an early one: jumps forward to its chunk, never back
      {-1, 0, 3000, 2100},
  };
  for (const Step& s : steps) {
    if (s.request_at_ms >= 0) device_clock_request(clock, s.requested, s.request_at_ms * kMs);
    EXPECT_EQ(device_clock_played(clock, s.read_at_ms * kMs), s.played) << "at " << s.read_at_ms;
  }
  // A wall clock that steps back between two readings cannot take the count back.
  EXPECT_EQ(device_clock_played(clock, 2950 * kMs), 2100u);
}

TEST(ImsKitDevices, TickLogFindsTheTickOfASampleAfterWrappingRound) {
  auto log = std::make_unique<TickLog>();
  tick_log_reset(*log);
  EXPECT_EQ(tick_log_position(*log, 12345), 0);
  // Three laps of the ring; tick n starts at sample 10 n, plays order n / 64, row n % 64.
  const std::uint64_t ticks = 3 * kTickLogSize + 17;
  for (std::uint64_t n = 0; n < ticks; ++n)
    tick_log_append(*log, 10 * n, static_cast<std::uint8_t>(n / 64), static_cast<std::uint8_t>(n % 64));
  for (std::uint64_t n : {ticks - 1, ticks - 2, ticks - kTickLogSize + 1}) {
    const std::uint16_t expected = static_cast<std::uint16_t>((n / 64 % 256) << 8 | n % 64);
    EXPECT_EQ(tick_log_position(*log, 10 * n), expected) << n;
    EXPECT_EQ(tick_log_position(*log, 10 * n + 9), expected) << n;
  }
  EXPECT_EQ(tick_log_position(*log, 10 * ticks + 1'000'000), ((ticks - 1) / 64 % 256) << 8 | (ticks - 1) % 64);
}


std::vector<std::int16_t> offline_samples(const std::string& path, std::size_t stereo_samples) {
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, MusicDevice::kOffline);
  if (module == nullptr) return {};
  std::vector<std::int16_t> out(stereo_samples * 2);
  music_offline_render(out);
  music_stop();
  music_close();
  return out;
}

// The host-fed device: the host mixes ahead of its output and tells the kit what was consumed.
TEST(ImsKitDevices, HostFedDeviceIsTheOfflineStreamTimedByWhatTheOutputConsumed) {
  const std::string path = xm_fixture_write("ims_host.xm", xm_fixture_build(XmFixture{}));
  constexpr std::size_t kMixed = 20'000;
  const std::vector<std::int16_t> offline = offline_samples(path, kMixed);
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, MusicDevice::kHost);
  ASSERT_NE(module, nullptr);
  std::vector<std::int16_t> mixed(kMixed * 2);
  music_host_render(std::span(mixed).first(4'000));
  music_host_render(std::span(mixed).subspan(4'000));
  EXPECT_EQ(mixed, offline) << "the same mix as the offline device, however it is sliced";
  EXPECT_EQ(music_host_rendered(), kMixed);
  EXPECT_EQ(music_timer(), 0u) << "mixed ahead is not heard";

  const auto samples_of = [](std::uint32_t timer) { return timer * 44'100ull / 65'536; };
  constexpr std::uint64_t kChunk = 2'048;  // the default buffer setting of 8192 bytes
  music_host_consumed(9'000, 0);
  EXPECT_NEAR(static_cast<double>(samples_of(music_timer())), 9'000.0, 400.0);
  const std::uint64_t row_in_song = 9'000 / kTickSamples / 3;  // the fixture's speed is 3
  const std::uint16_t position = music_position();
  EXPECT_NEAR(static_cast<double>((position >> 8) * 16 + (position & 0xFF)),
              static_cast<double>(row_in_song), 1.0);
  // An output that stopped reporting (a starved queue) is held one chunk on.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_NEAR(static_cast<double>(samples_of(music_timer())), 9'000.0 + kChunk, 1.0);
  // A report of long ago counts its age; a stale one never takes the clock back.
  music_host_consumed(12'000, 20'000'000);
  EXPECT_NEAR(static_cast<double>(samples_of(music_timer())), 12'000.0 + 882.0, 400.0);
  const std::uint32_t before = music_timer();
  music_host_consumed(1'000, 0);
  EXPECT_GE(music_timer(), before);
  music_stop();
  module_free(*module);
  music_close();
}

TEST(ImsKitDevices, SdlRecordingIsTheOfflineStreamAndTheTimerMatchesWhatWasWritten) {
  // SDL's disk output writes exactly the samples the device consumed.
  const std::string path = xm_fixture_write("ims_disk.xm", xm_fixture_build(XmFixture{}));
  const std::string recording = path + ".raw";
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1), 0);
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, MusicDevice::kSdlAudio);
  ASSERT_NE(module, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  music_stop();
  const std::uint32_t timer = music_timer();  // frozen where the music stopped
  music_close();  // closes the recording

  std::ifstream in(recording, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // SDL writes silence while the device is paused, before module_play and after music_stop:
  // whole buffers of it, which the fixture's never-ending notes cannot be mistaken for.
  constexpr std::size_t kBufferBytes = 8192;
  const auto silent = [&raw](std::size_t at) {
    return std::all_of(raw.begin() + static_cast<std::ptrdiff_t>(at),
                       raw.begin() + static_cast<std::ptrdiff_t>(at + kBufferBytes),
                       [](char c) { return c == 0; });
  };
  std::size_t start = 0;
  std::size_t end = raw.size() / kBufferBytes * kBufferBytes;
  while (start < end && silent(start)) start += kBufferBytes;
  while (end > start && silent(end - kBufferBytes)) end -= kBufferBytes;
  const std::size_t recorded = (end - start) / 4;
  ASSERT_GT(recorded, 0u);
  std::vector<std::int16_t> heard(recorded * 2);
  std::memcpy(heard.data(), raw.data() + start, heard.size() * sizeof(std::int16_t));
  EXPECT_EQ(heard, offline_samples(path, recorded));
  // The timer stopped no further than what the device had written, and at most two device
  // buffers (2,048 samples each) behind it: one being played, one being mixed.
  const std::uint64_t timer_samples = timer * 44'100ull / 65'536;
  EXPECT_LE(timer_samples, recorded);
  EXPECT_GE(timer_samples + 2 * 2048 + 1, recorded);
  std::remove(recording.c_str());
}

// Pausing stops the device and the timer with it; resuming goes on from the same time.
// The timer once it has passed `ticks`, waiting as long as a loaded machine needs (at most 10 s).
std::uint32_t timer_past(std::uint32_t ticks) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (music_timer() <= ticks && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return music_timer();
}

void pause_and_resume(MusicDevice device, const std::string& recording) {
  const std::string path = xm_fixture_write("ims_pause.xm", xm_fixture_build(XmFixture{}));
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, device);
  ASSERT_NE(module, nullptr);
  const auto size = [&recording] {
    return recording.empty() ? 0 : std::filesystem::file_size(recording);
  };
  timer_past(65'536u / 10);
  music_pause();
  const std::uint32_t paused_at = music_timer();
  const std::uint16_t position = music_position();
  const auto written = size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(music_timer(), paused_at);
  EXPECT_EQ(music_position(), position);
  EXPECT_EQ(size(), written) << "the device still writes while paused";
  EXPECT_GT(paused_at, 65'536u / 10);

  const auto resumed_at = std::chrono::steady_clock::now();
  music_resume();
  const std::uint32_t resumed = music_timer();
  EXPECT_GE(resumed, paused_at);
  EXPECT_LT(resumed, paused_at + 65'536u / 10) << "the timer jumped over the pause";
  const std::uint32_t later = timer_past(paused_at + 65'536u / 10);
  const double since_resume =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed_at).count();
  EXPECT_GT(later, paused_at + 65'536u / 10) << "the timer runs again";
  // No more music than the wall clock allows since the resume, give or take the two device
  // chunks of 2,048 samples that were mixed but not yet heard: the 300 ms of the pause are not in
  // it.
  EXPECT_LT((later - paused_at) / 65'536.0, since_resume + 2 * 2048.0 / 44'100 + 0.02)
      << "the pause was counted";
  music_stop();
  module_free(*module);
  music_close();
}

TEST(ImsKitDevices, PauseStopsTheTimerAndTheOutput) {
  // In the test's own folder: test runs side by side must not record into one file.
  const std::string recording = temp_path("ims_pause.raw").string();
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1), 0);
  pause_and_resume(MusicDevice::kSdlAudio, recording);
  std::remove(recording.c_str());
  pause_and_resume(MusicDevice::kNoSound, "");
}

TEST(ImsKitDevices, ProgramEndsCleanlyWhileTheMusicPlays) {
  // The demo's failure exits end the process with the music running and the module still held,
  // here even in a static released after the kit's other state.
  const std::string path = xm_fixture_write("ims_exit.xm", xm_fixture_build(XmFixture{}));
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  for (MusicDevice device : {MusicDevice::kNoSound, MusicDevice::kSdlAudio}) {
    EXPECT_EXIT(
        {
          static std::unique_ptr<XmModule> module;
          module = xm_fixture_play(path, device);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          std::exit(module != nullptr ? 0 : 3);
        },
        testing::ExitedWithCode(0), "")
        << static_cast<int>(device);
  }
}

}  // namespace
