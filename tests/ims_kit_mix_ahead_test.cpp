#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ims/ims.h"
#include "ims/mix_ahead.h"
#include "tests/ims_xm_fixture.h"

namespace {

constexpr int kRate = 44'100;

MusicConfig offline_config(int rate, bool mix_ahead) {
  MusicConfig config;
  music_config_defaults(config);
  config.device = MusicDevice::kOffline;
  config.mixing_rate = rate;
  config.offline_mix_ahead = mix_ahead;
  return config;
}

std::vector<std::int16_t> render(std::size_t stereo_samples) {
  std::vector<std::int16_t> out(stereo_samples * 2);
  music_offline_render(out);
  return out;
}

std::uint32_t timer_after(std::uint64_t samples, int rate) {
  return static_cast<std::uint32_t>(samples * 65'536 / static_cast<std::uint64_t>(rate));
}

struct Reading {
  std::uint16_t position;
  std::uint32_t timer;
  bool operator==(const Reading&) const = default;
};

struct SlicedRun {
  std::vector<std::int16_t> samples;
  std::vector<Reading> readings;  // before the first slice and after each
  std::uint64_t mixed_after_first = 0;  // what the kit had mixed once the first slice was out
};

// Plays the module from its start in slices taken round from `slices`, reading position and timer
// between them as a frame loop does.
SlicedRun play_in_slices(const std::string& path, const MusicConfig& config,
                         std::span<const std::size_t> slices, std::size_t total) {
  SlicedRun run;
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, config);
  EXPECT_NE(module, nullptr);
  if (module == nullptr) return run;
  run.readings.push_back({music_position(), music_timer()});
  for (std::size_t done = 0, i = 0; done < total; ++i) {
    const std::size_t n = std::min(slices[i % slices.size()], total - done);
    const std::vector<std::int16_t> part = render(n);
    run.samples.insert(run.samples.end(), part.begin(), part.end());
    done += n;
    run.readings.push_back({music_position(), music_timer()});
    if (i == 0) run.mixed_after_first = music_host_rendered();
  }
  music_stop();
  module_free(*module);
  music_close();
  return run;
}

TEST(ImsKitMixAhead, SamplesPositionsAndTimesAreTheSameAsMixingInTheCall) {
  ASSERT_TRUE(kMixAheadAvailable);
  struct Case {
    const char* name;
    XmFixture fixture;
    int rate;
  };
  XmFixture shortest;
  shortest.bpm = 255;  // at 4,000 Hz a tick of 39 samples: the most ticks the ring can hold
  XmFixture tempo_change;
  tempo_change.patterns = {{16, 0}, {16, 150}};
  const Case cases[] = {
      {"125 bpm at 44,100 Hz", XmFixture{}, kRate},
      {"255 bpm at 4,000 Hz", shortest, 4'000},
      {"a tempo change", tempo_change, kRate},
  };
  // One sample, a frame at 60 and at 25 fps, odd sizes inside and across ticks, and one slice
  // longer than the whole ring, which the host takes while the worker refills it.
  const std::size_t slices[] = {1, 735, 881, 3, kMixAheadSamples + 4'001, 1'764, 7, 4'099};
  const std::size_t total = 3 * kMixAheadSamples + 12'345;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = xm_fixture_write("ims_ahead.xm", xm_fixture_build(c.fixture));
    const SlicedRun plain = play_in_slices(path, offline_config(c.rate, false), slices, total);
    const SlicedRun ahead = play_in_slices(path, offline_config(c.rate, true), slices, total);
    ASSERT_EQ(plain.samples.size(), total * 2);
    EXPECT_TRUE(plain.samples == ahead.samples) << "the same samples in the same order";
    EXPECT_TRUE(plain.readings == ahead.readings) << "the same position and timer";
    EXPECT_EQ(plain.readings.back().timer, timer_after(total, c.rate));
    // Both ways really differ in what they have mixed: the worker runs ahead of the host.
    EXPECT_EQ(plain.mixed_after_first, 1u);
    EXPECT_GT(ahead.mixed_after_first, 1u);
    // Readings that stood still, or sound that stayed silent, would compare equal too.
    std::set<std::uint16_t> positions;
    for (const Reading& r : plain.readings) positions.insert(r.position);
    EXPECT_GE(positions.size(), 6u);
    EXPECT_GT(std::count_if(plain.samples.begin(), plain.samples.end(),
                            [](std::int16_t s) { return s > 1000 || s < -1000; }),
              static_cast<std::ptrdiff_t>(total / 4));
  }
}

// The first samples from row 0 of `order`, mixed in the render call.
std::vector<std::int16_t> plain_samples(const std::string& path, int order, std::size_t n) {
  const std::unique_ptr<XmModule> module = xm_fixture_play(path, offline_config(kRate, false));
  if (module == nullptr || !module_play_from(*module, order)) return {};
  std::vector<std::int16_t> out = render(n);
  music_stop();
  module_free(*module);
  music_close();
  return out;
}

TEST(ImsKitMixAhead, StoppingOrRestartingMidRunStopsTheWorkerAndStartsOverCleanly) {
  XmFixture fixture;
  fixture.patterns = {{16, 0}, {16, 0}, {16, 200}};  // order 2 sounds apart by its tempo
  fixture.orders = {0, 1, 2};
  const std::string path = xm_fixture_write("ims_ahead_restart.xm", xm_fixture_build(fixture));
  constexpr std::size_t kHeard = 20'000;
  const std::vector<std::int16_t> from_start = plain_samples(path, 0, kHeard);
  const std::vector<std::int16_t> from_two = plain_samples(path, 2, kHeard);
  ASSERT_EQ(from_start.size(), kHeard * 2);
  ASSERT_NE(from_start, from_two);
  const std::vector<std::int16_t> silence(2'000, 0);

  std::unique_ptr<XmModule> module = xm_fixture_play(path, offline_config(kRate, true));
  ASSERT_NE(module, nullptr);
  // Every way of ending a run, several times over, each while the worker is mixing ahead.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::size_t heard = 7'001 + 999 * static_cast<std::size_t>(round);
    ASSERT_NE(module_play(*module), 0);
    render(heard);
    ASSERT_GT(music_host_rendered(), heard) << "mixed ahead";
    const std::uint16_t position = music_position();
    ASSERT_EQ(music_timer(), timer_after(heard, kRate)) << "only what was handed out is played";

    music_stop();
    EXPECT_EQ(music_timer(), timer_after(heard, kRate));
    EXPECT_EQ(music_position(), position);
    EXPECT_EQ(render(1'000), silence);
    ASSERT_NE(module_play(*module), 0);
    EXPECT_EQ(music_position(), 0);
    EXPECT_EQ(music_timer(), 0u);
    EXPECT_EQ(render(kHeard), from_start) << "played again after a stop";

    ASSERT_NE(module_play_from(*module, 2), 0) << "without a stop";
    EXPECT_EQ(music_position(), 2 << 8);
    EXPECT_EQ(render(kHeard), from_two) << "played from order 2 mid-run";
    ASSERT_NE(module_play(*module), 0);
    EXPECT_EQ(render(kHeard), from_start) << "played again without a stop";

    ASSERT_NE(module_upload_samples(*module), 0);
    EXPECT_EQ(render(1'000), silence) << "uploading the playing module stops it";
    ASSERT_NE(module_play(*module), 0);
    render(heard);
    module.reset();  // frees the playing module
    EXPECT_EQ(music_timer(), timer_after(heard, kRate));
    EXPECT_EQ(render(1'000), silence);
    module = xm_fixture_play(path, offline_config(kRate, true));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(render(kHeard), from_start) << "a new kit and module after the old were freed";
  }
  render(1'234);
  music_close();  // while the worker mixes
  EXPECT_EQ(render(1'000), silence);
  module.reset();
}

}  // namespace
