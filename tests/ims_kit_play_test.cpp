/*
 * Drives the music kit through its offline device, where music moves on as samples are rendered,
 * so position and timer can be predicted from a sample count. An OfflineRun builds the kit around
 * one fixture module and takes it down again; render then pulls samples, and the tests compare
 * music_position and music_timer, or the samples themselves, with sums worked out from speed,
 * tempo and rows. The music_ functions take no handle, so the tests share one player and keep a
 * single OfflineRun alive at a time. The position packs the order in the high byte and the row in
 * the low byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <xmp.h>

#include "ims/ims.h"
#include "tests/ims_xm_fixture.h"

namespace {

// Tick lengths follow from this rate: a tick lasts 2.5 / bpm seconds, so 44,100 * 2.5 / 125 = 882
// samples, and 735 at 150 bpm.
constexpr int kRate = 44'100;

// The kit set up on the offline device with one module loaded, uploaded and playing.
struct OfflineRun {
  // Must stay declared before ok: members are initialised in declaration order, and the
  // initialiser of ok reads module.
  std::unique_ptr<XmModule> module;
  bool ok = false;

  explicit OfflineRun(const std::vector<std::uint8_t>& bytes)
      : module(xm_fixture_play(xm_fixture_write("ims_offline.xm", bytes), MusicDevice::kOffline)),
        ok(module != nullptr) {}
  // Playback stops before the module it reads is freed, and the device closes last. After a failed
  // set-up module is null, but the stop and close still run.
  ~OfflineRun() {
    music_stop();
    if (module) module_free(*module);
    music_close();
  }
};

std::vector<std::int16_t> render(std::size_t stereo_samples) {
  // Two values per stereo sample, left and right interleaved, so sizes compared with this result
  // are twice the sample count.
  std::vector<std::int16_t> out(stereo_samples * 2);
  music_offline_render(out);
  return out;
}

TEST(ImsKitPlay, PositionStartsAtTheFirstRowAndFollowsEveryTick) {
  // speed 3, 125 bpm: 882 samples a tick, 2,646 a row, 16 rows a pattern.
  XmFixture fixture;
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(music_position(), 0);
  EXPECT_EQ(music_timer(), 0u);
  std::uint64_t played = 0;
  // Uneven slices, one sample up to more than a row, land everywhere inside and between ticks.
  const std::size_t slices[] = {1, 881, 882, 883, 1, 2645, 7, 1470, 735, 4000, 3, 1000};
  // One pass is 12,508 samples, so eight passes give 100,064 and run past the 84,672 samples of
  // the two orders. The % 2 below covers that wrap back to order 0.
  for (int pass = 0; pass < 8; ++pass) {
    for (std::size_t n : slices) {
      render(n);
      played += n;
      // The position changes exactly on the boundary: after 1 + 881 samples tick 1 has begun, and
      // after 2,647 samples tick 3 has, which is row 1.
      const std::uint64_t tick = played / 882;
      const std::uint64_t row_in_song = tick / 3;
      const int order = static_cast<int>(row_in_song / 16 % 2);
      const int row = static_cast<int>(row_in_song % 16);
      ASSERT_EQ(music_position(), order << 8 | row) << "after " << played << " samples";
      // The timer counts 65,536ths of a second, rounded down: 882 samples give 1,310. It is
      // derived from the running total, so rounding does not add up over the slices.
      ASSERT_EQ(music_timer(), static_cast<std::uint32_t>(played * 65536 / kRate));
    }
  }
}


std::vector<std::int16_t> render_in_slices(const std::vector<std::uint8_t>& bytes,
                                           std::size_t total, std::size_t slice) {
  // Lives for this call alone, so each call sets the kit up afresh and two results share no
  // playing state.
  OfflineRun run(bytes);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(run.ok);
  std::vector<std::int16_t> all;
  for (std::size_t done = 0; done < total; done += slice) {
    // The last slice is cut to what remains: 88,200 samples in slices of 1,001 end with one of
    // 112. A slice of 0 would never finish.
    const std::vector<std::int16_t> part = render(std::min(slice, total - done));
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(ImsKitPlay, PositionFollowsATempoChange) {
  // Order 1 sets 150 bpm on its first row: from there a tick is 735 samples instead of 882.
  XmFixture fixture;
  fixture.patterns = {{16, 0}, {16, 150}};
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  constexpr std::uint64_t kFirstOrderSamples = 16 * 3 * 882;
  std::uint64_t played = 0;
  // The step of 97 divides neither tick length, so checks fall at shifting places within ticks.
  // The final one, at 77,697 samples, is 81 past the end of the song and expects order 0, row 0
  // again.
  while (played < kFirstOrderSamples + 16 * 3 * 735) {
    render(97);
    played += 97;
    // Order 0 holds 16 * 3 = 48 ticks of 882 samples; later ticks are counted from its end. At
    // 42,389 samples this gives 48 + 53 / 735 = 48, so order 1, row 0.
    const std::uint64_t tick = played < kFirstOrderSamples
                                   ? played / 882
                                   : 48 + (played - kFirstOrderSamples) / 735;
    const int order = static_cast<int>(tick / 48 % 2);
    const int row = static_cast<int>(tick / 3 % 16);
    ASSERT_EQ(music_position(), order << 8 | row) << "after " << played << " samples";
  }
}

TEST(ImsKitPlay, OfflineStreamIsTheSameWhateverTheSliceAndEqualsLibxmpsOwn) {
  XmFixture fixture;
  const std::vector<std::uint8_t> bytes = xm_fixture_build(fixture);
  constexpr std::size_t kSamples = 2 * kRate;
  const std::vector<std::int16_t> at_60fps = render_in_slices(bytes, kSamples, kRate / 60);
  const std::vector<std::int16_t> at_25fps = render_in_slices(bytes, kSamples, kRate / 25);
  const std::vector<std::int16_t> odd = render_in_slices(bytes, kSamples, 1001);
  const std::vector<std::int16_t> again = render_in_slices(bytes, kSamples, kRate / 60);
  ASSERT_EQ(at_60fps.size(), kSamples * 2);
  EXPECT_EQ(at_60fps, at_25fps);
  EXPECT_EQ(at_60fps, odd);
  EXPECT_EQ(at_60fps, again);
  int loud = 0;
  // Counts single values rather than stereo pairs: more than 22,050 of the 176,400 must exceed
  // 1,000 in size. Without this, streams of pure silence would pass the comparisons above.
  for (std::int16_t s : at_60fps) loud += s > 1000 || s < -1000;
  EXPECT_GT(loud, static_cast<int>(kSamples / 4)) << "the notes must be heard";

  // libxmp's own buffer rendering with the kit's settings: same samples, none lost or doubled.
  xmp_context context = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())), 0);
  ASSERT_EQ(xmp_start_player(context, kRate, 0), 0);
  // Set after xmp_start_player, since libxmp takes these settings only while a player is running.
  xmp_set_player(context, XMP_PLAYER_MIX, 100);
  xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  std::vector<std::int16_t> reference(kSamples * 2);
  // The size is in bytes, two per value, and the closing 0 turns off libxmp's loop limit so the
  // buffer is filled even if the song wraps.
  ASSERT_EQ(xmp_play_buffer(context, reference.data(), static_cast<int>(reference.size() * 2), 0), 0);
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
  EXPECT_EQ(at_60fps, reference);
}

TEST(ImsKitPlay, StopFreezesPositionAndTimerAndSilencesTheOfflineDevice) {
  XmFixture fixture;
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  // 20,000 samples reach tick 22, which is row 7, so a position frozen at 7 can be told from one
  // reset to 0.
  render(20'000);
  const std::uint16_t position = music_position();
  const std::uint32_t timer = music_timer();
  EXPECT_NE(position, 0);
  music_stop();
  EXPECT_EQ(music_position(), position);
  EXPECT_EQ(music_timer(), timer);
  const std::vector<std::int16_t> after = render(1000);
  EXPECT_EQ(after, std::vector<std::int16_t>(2000, 0));
  EXPECT_EQ(music_timer(), timer);

  // Playing again starts over from order 0, row 0 at time 0.
  ASSERT_NE(module_play(*run.module), 0);
  EXPECT_EQ(music_position(), 0);
  EXPECT_EQ(music_timer(), 0u);
  const std::vector<std::int16_t> replay = render(1000);
  EXPECT_NE(replay, std::vector<std::int16_t>(2000, 0));
}

TEST(ImsKitPlay, TimerKeepsRisingPastTheEndOfTheSong) {
  // libxmp loops a module at its end; whatever it does there, time must go on rising.
  XmFixture fixture;
  fixture.patterns = {{4, 0}};
  fixture.orders = {0};
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  std::uint32_t last = 0;
  // The song is 4 rows of 3 ticks, so 200 ticks carry it past its end 16 times.
  for (int i = 0; i < 200; ++i) {
    render(882);
    const std::uint32_t now = music_timer();
    ASSERT_GT(now, last);
    last = now;
    EXPECT_LT(music_position() & 0xFF, 4);
    EXPECT_EQ(music_position() >> 8, 0);
  }
}

TEST(ImsKitPlay, ReloadingOrUploadingThePlayingModuleStopsItFirst) {
  // Either would pull the player from under the device; afterwards the module plays from the top.
  XmFixture fixture;
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  // Moves to row 11, so that a later start from the top differs from merely carrying on.
  render(30'000);
  ASSERT_NE(module_upload_samples(*run.module), 0);
  EXPECT_EQ(render(100), std::vector<std::int16_t>(200, 0)) << "stopped";
  ASSERT_NE(module_play(*run.module), 0);
  const std::vector<std::int16_t> first = render(5000);

  render(30'000);
  const std::string path = xm_fixture_write("ims_reload.xm", xm_fixture_build(fixture));
  auto file = module_file_create();
  ASSERT_NE(module_file_open(*file, path.c_str()), 0);
  // xm_load reports success with 0, unlike the upload and play calls, which return non-zero.
  ASSERT_EQ(xm_load(*run.module, *file), 0);
  EXPECT_EQ(render(100), std::vector<std::int16_t>(200, 0)) << "stopped";
  ASSERT_NE(module_upload_samples(*run.module), 0);
  ASSERT_NE(module_play(*run.module), 0);
  // Equal samples show that the reloaded module starts from the top with nothing left over from
  // the earlier playback.
  EXPECT_EQ(render(5000), first);
}

TEST(ImsKitPlay, PlayingFromAnOrderStartsThereWithTheTimerAtZero) {
  // Two orders of 16 rows, 2,646 samples a row: each order lasts 42,336 samples, 960 ms.
  XmFixture fixture;
  fixture.patterns = {{16, 0}, {16, 0}, {16, 0}};
  fixture.orders = {0, 1, 2};
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(module_duration_ms(*run.module), 2880);
  struct Case {
    int milliseconds, order;
  };
  // The cases sit on either side of each boundary: 959 ms is still order 0 and 960 ms is order 1.
  // Times before the start or from the full 2,880 ms on give -1. Naming Case in the first element
  // lets the type of the list be deduced.
  for (const Case c : {Case{0, 0}, {959, 0}, {960, 1}, {1500, 1}, {2879, 2}, {2880, -1}, {-1, -1}})
    EXPECT_EQ(module_order_at(*run.module, c.milliseconds), c.order) << c.milliseconds << " ms";

  ASSERT_TRUE(module_play_from(*run.module, 2));
  EXPECT_EQ(music_position(), 2 << 8);
  EXPECT_EQ(music_timer(), 0u);
  render(2646 * 5);
  EXPECT_EQ(music_position(), 2 << 8 | 5);
  // The same samples as order 2 reached by playing from the start.
  const std::vector<std::int16_t> from_two = render(2646);
  ASSERT_TRUE(module_play(*run.module));
  // Two whole orders and five rows, 97,902 samples, lead to the same row that from_two was taken
  // from.
  render(2 * 42336 + 2646 * 5);
  EXPECT_EQ(music_position(), 2 << 8 | 5);
  EXPECT_EQ(render(2646), from_two);
  EXPECT_FALSE(module_play_from(*run.module, 3)) << "past the order list";
}

}  // namespace
