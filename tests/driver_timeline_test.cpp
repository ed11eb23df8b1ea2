#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "driver/demo.h"
#include "driver/scenes.h"
#include "driver/timeline.h"

namespace {

// The kit's playing position: row in bits 0 to 7, order in bits 8 to 15.
std::uint16_t position_of(int order, int row) {
  return static_cast<std::uint16_t>(order << 8 | row);
}

// ---- the frame loop over a fake music kit, console and display -------------------------------

// A song as the kit reports it: orders of given row counts, played a fixed number of rows per
// presented frame, each row lasting ticks_per_row timer ticks.
struct FakeSong {
  std::vector<int> rows;  // rows of each order
  int rows_per_frame = 4;
  std::uint32_t ticks_per_row = 65536 / 8;  // an eighth of a second
  std::uint32_t start_ticks = 0;
  long played = 0;  // rows played so far

  std::uint16_t position() const {
    long left = played;
    for (std::size_t order = 0; order < rows.size(); ++order) {
      if (left < rows[order]) return position_of(static_cast<int>(order), static_cast<int>(left));
      left -= rows[order];
    }
    return position_of(255, 0);  // past the song: an order beyond every end, so no loop hangs
  }
  std::uint32_t timer() const {
    return start_ticks + static_cast<std::uint32_t>(played) * ticks_per_row;
  }
};

struct Composed {
  int scene;
  int order, sync_row;
  float t;
  std::uint32_t id;  // the frame's number, written into its first pixel
};

struct Harness {
  FakeSong song;
  std::map<int, std::vector<std::uint8_t>> keys_after;  // presented-frame count -> keys pressed
  int stop_after = -1;  // presented-frame count at which the host ends the timeline
  std::deque<std::uint8_t> waiting;
  std::vector<Composed> composed;
  std::vector<std::uint32_t> presented;    // ids of presented frames
  std::vector<std::uint32_t> screenshots;  // ids of frames saved
  std::map<int, std::vector<std::uint8_t>> keys_after_idle;  // idle count -> keys pressed
  std::vector<bool> pauses;                                  // what the loop asked of the host
  int idles = 0;
  std::unique_ptr<Demo> demo = std::make_unique<Demo>();

  TimelineIo io() {
    TimelineIo io;
    io.music_position = [this] { return song.position(); };
    io.music_timer = [this] { return song.timer(); };
    io.key_waiting = [this] { return !waiting.empty(); };
    io.read_key = [this] {
      const std::uint8_t key = waiting.front();
      waiting.pop_front();
      return key;
    };
    io.present = [this](const Demo& d) {
      presented.push_back(d.frame[0]);
      song.played += song.rows_per_frame;
      const auto keys = keys_after.find(static_cast<int>(presented.size()));
      if (keys != keys_after.end())
        waiting.insert(waiting.end(), keys->second.begin(), keys->second.end());
      return static_cast<int>(presented.size()) != stop_after;
    };
    io.save_screenshot = [this](const FrameBuffer& frame) { screenshots.push_back(frame[0]); };
    io.pause = [this](bool paused) { pauses.push_back(paused); };
    io.idle = [this] {
      ++idles;
      const auto keys = keys_after_idle.find(idles);
      if (keys != keys_after_idle.end())
        waiting.insert(waiting.end(), keys->second.begin(), keys->second.end());
    };
    return io;
  }

  void run();
  std::vector<const Composed*> of_scene(int scene) const {
    std::vector<const Composed*> frames;
    for (const Composed& c : composed) {
      if (c.scene == scene) frames.push_back(&c);
    }
    return frames;
  }
};

Harness* g_harness = nullptr;  // the scene functions below have no context of their own

template <int kScene>
void record_frame(Demo& demo, float t) {
  Harness& h = *g_harness;
  const auto id = static_cast<std::uint32_t>(h.composed.size()) + 1;
  demo.frame[0] = id;
  h.composed.push_back({kScene, demo.clock.order, demo.clock.sync_row, t, id});
}

constexpr std::array<void (*)(Demo&, float), kSceneCount> kRecorders = {
    record_frame<1>, record_frame<2>, record_frame<3>, record_frame<4>, record_frame<5>,
    record_frame<6>, record_frame<7>, record_frame<8>, record_frame<9>};

void Harness::run() {
  std::array<SceneEntry, kSceneCount> scenes = kTimeline;
  for (int i = 0; i < kSceneCount; ++i)
    scenes[static_cast<std::size_t>(i)].frame = kRecorders[static_cast<std::size_t>(i)];
  g_harness = this;
  timeline_run(*demo, scenes, io());
  g_harness = nullptr;
}

constexpr std::array<int, kSceneCount> kEndOrders = {6, 8, 9, 10, 11, 14, 15, 16, 159};

std::vector<int> song_of(int orders, int rows = 64) {
  return std::vector<int>(static_cast<std::size_t>(orders), rows);
}

TEST(FrameLoop, ScenesFollowTheMusicOrders) {
  for (const int step : {1, 3, 7, 26}) {  // each reaches row 50 or more of order 17
    SCOPED_TRACE(testing::Message() << step << " rows per frame");
    Harness h;
    h.song.rows = song_of(20);
    h.song.rows_per_frame = step;
    h.run();
    ASSERT_FALSE(h.composed.empty());
    EXPECT_EQ(h.composed.front().scene, 1);
    for (std::size_t i = 1; i < h.composed.size(); ++i) {
      const Composed& before = h.composed[i - 1];
      const Composed& now = h.composed[i];
      // The loop checks the order the previous frame read: a scene composes one frame in the
      // order that ends it, and the next scene begins with the frame after.
      const bool ended = before.order >= kEndOrders[static_cast<std::size_t>(before.scene - 1)];
      EXPECT_EQ(now.scene, before.scene + (ended ? 1 : 0)) << "frame " << now.id;
    }
    for (int scene = 1; scene <= kSceneCount; ++scene)
      EXPECT_FALSE(h.of_scene(scene).empty()) << scene;

    // The presentation ends on the first frame of order 17 above sync_row 52, composed but
    // never shown; every earlier frame was shown.
    const Composed& last = h.composed.back();
    EXPECT_EQ(last.scene, 9);
    EXPECT_EQ(last.order, 17);
    EXPECT_GT(last.sync_row, 52);
    EXPECT_EQ(h.presented.size(), h.composed.size() - 1);
    EXPECT_EQ(h.presented.back(), last.id - 1);
  }
}

TEST(FrameLoop, EndsAtRowFiftyOfOrderSeventeen) {
  Harness h;
  h.song.rows = song_of(20);
  h.song.rows_per_frame = 1;
  h.run();
  const Composed& last = h.composed.back();
  EXPECT_EQ(last.order, 17);
  EXPECT_EQ(last.sync_row, 53);  // row 50
  EXPECT_EQ(h.song.position(), position_of(17, 50));
  EXPECT_EQ(h.composed[h.composed.size() - 2].sync_row, 52);  // row 49 was still shown
}

TEST(FrameLoop, ShortOrderSeventeenRunsOnToOrder159) {
  Harness h;
  h.song.rows = song_of(170);
  h.song.rows[17] = 40;  // never reaches row 50
  h.song.rows_per_frame = 16;
  h.run();
  const Composed& last = h.composed.back();
  EXPECT_EQ(last.scene, 9);
  EXPECT_EQ(last.order, 159);
  EXPECT_EQ(h.presented.size(), h.composed.size());
}

TEST(FrameLoop, SceneWhoseEndOrderHasPassedShowsNoFrame) {
  Harness h;
  h.song.rows = song_of(170);
  h.song.rows_per_frame = 128;  // two orders a frame: orders 0, 2, 4, ...
  h.run();
  EXPECT_TRUE(h.of_scene(4).empty());  // begins at order 10, its end
  EXPECT_TRUE(h.of_scene(8).empty());  // begins at order 16
  for (int scene : {1, 2, 3, 5, 6, 7, 9}) EXPECT_FALSE(h.of_scene(scene).empty()) << scene;
  EXPECT_EQ(h.composed.back().order, 160);  // order 17 was skipped: scene 9 ran to its end order
}

TEST(FrameLoop, SceneTimeCountsFromTheClockThePreviousFrameLeft) {
  Harness h;
  h.song.rows = song_of(20);
  h.song.start_ticks = 3 * 65536;  // the kit's timer ran for 3 s before the first frame
  h.run();                         // 4 rows of 1/8 s per frame: half a second a frame
  const auto first = h.of_scene(1);
  EXPECT_FLOAT_EQ(first[0]->t, 0.2f * 3.0f);  // scene 1 counts from the kit's timer start
  EXPECT_FLOAT_EQ(first[1]->t, 0.2f * 3.5f);
  for (int scene = 2; scene <= kSceneCount; ++scene) {
    const auto frames = h.of_scene(scene);
    EXPECT_FLOAT_EQ(frames[0]->t, 0.2f * 0.5f) << scene;
    EXPECT_FLOAT_EQ(frames[1]->t, 0.2f * 1.0f) << scene;
  }
}

TEST(FrameLoop, EscapeInSceneOneStartsSceneTwoAfterShowingThatFrame) {
  Harness h;
  h.song.rows = song_of(20);
  h.keys_after[2] = {kKeySkipScene};  // pressed while frame 2 is on the screen
  h.run();
  const auto intro = h.of_scene(1);
  ASSERT_EQ(intro.size(), 3u);  // frame 3 read the key, was composed and shown
  EXPECT_EQ(h.presented[2], 3u);
  const auto sky = h.of_scene(2);
  ASSERT_FALSE(sky.empty());
  EXPECT_EQ(sky.front()->id, 4u);
  EXPECT_EQ(sky.front()->order, 0);  // the music played on from where it was
  EXPECT_EQ(sky.back()->order, 8);   // and scene 2 still runs to its own end order
  EXPECT_EQ(h.composed.back().scene, 9);
}

TEST(FrameLoop, EscapeInSceneNineEndsThePresentation) {
  Harness h;
  h.song.rows = song_of(20);
  h.run();
  const std::uint32_t ninth = h.of_scene(9).front()->id;  // same music, same frames

  Harness pressed;
  pressed.song.rows = song_of(20);
  pressed.keys_after[static_cast<int>(ninth)] = {kKeySkipScene};
  pressed.run();
  EXPECT_EQ(pressed.composed.back().id, ninth + 1);
  EXPECT_EQ(pressed.composed.back().scene, 9);
  EXPECT_EQ(pressed.presented.back(), ninth + 1);  // shown before the end
  EXPECT_LT(pressed.composed.back().order, 17);
}

TEST(FrameLoop, EveryWaitingKeyActsBeforeTheFrameIsComposed) {
  Harness h;
  h.song.rows = song_of(20);
  // While frame 5 is on the screen: two screenshots, keys that do nothing, then escape.
  h.keys_after[5] = {kKeyScreenshot, 'S', 'x', kKeyScreenshot, kKeySkipScene};
  h.keys_after[9] = {kKeyScreenshot};
  h.run();
  ASSERT_EQ(h.screenshots.size(), 3u);
  EXPECT_EQ(h.screenshots[0], 5u);  // the frame that was on the screen
  EXPECT_EQ(h.screenshots[1], 5u);
  EXPECT_EQ(h.screenshots[2], 9u);
  EXPECT_EQ(h.of_scene(1).size(), 6u);  // frame 6 was still composed by scene 1
  EXPECT_EQ(h.of_scene(2).front()->id, 7u);
}

TEST(FrameLoop, HostCanEndTheTimelineAfterAPresentedFrame) {
  Harness h;
  h.song.rows = song_of(20);
  h.stop_after = 12;
  h.run();
  EXPECT_EQ(h.composed.size(), 12u);
  EXPECT_EQ(h.presented.size(), 12u);
}

TEST(FrameLoop, PauseComposesNothingUntilResumed) {
  Harness plain;
  plain.song.rows = song_of(20);
  plain.run();

  Harness h;
  h.song.rows = song_of(20);
  h.keys_after[3] = {kKeyPause};  // while frame 3 is on the screen
  // Paused, a screenshot still saves the frame on the screen; p resumes.
  h.keys_after_idle[5] = {kKeyScreenshot, kKeyPauseLetter};
  h.run();
  EXPECT_EQ(h.pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(h.idles, 5);
  EXPECT_EQ(h.screenshots, std::vector<std::uint32_t>{3});
  // The music stood still with the pictures: the same frames at the same music times follow.
  ASSERT_EQ(h.composed.size(), plain.composed.size());
  for (std::size_t i = 0; i < h.composed.size(); ++i) {
    EXPECT_EQ(h.composed[i].scene, plain.composed[i].scene) << i;
    EXPECT_EQ(h.composed[i].t, plain.composed[i].t) << i;
  }
}

TEST(FrameLoop, EscapeWhilePausedResumesAndEndsTheScene) {
  Harness h;
  h.song.rows = song_of(20);
  h.keys_after[2] = {kKeyPause};
  h.keys_after_idle[2] = {kKeySkipScene};
  h.run();
  EXPECT_EQ(h.pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(h.of_scene(1).size(), 3u);  // the frame that read the keys is still shown
  EXPECT_EQ(h.of_scene(2).front()->id, 4u);
}

TEST(FrameLoop, PauseKeysDoNothingForAHostWithoutPause) {
  Harness h;
  h.song.rows = song_of(20);
  h.keys_after[2] = {kKeyPause, kKeyPauseLetter, kKeyPause};
  g_harness = &h;
  std::array<SceneEntry, kSceneCount> scenes = kTimeline;
  for (int i = 0; i < kSceneCount; ++i)
    scenes[static_cast<std::size_t>(i)].frame = kRecorders[static_cast<std::size_t>(i)];
  TimelineIo io = h.io();
  io.pause = nullptr;
  timeline_run(*h.demo, scenes, io);
  g_harness = nullptr;
  EXPECT_EQ(h.idles, 0);
  EXPECT_EQ(h.composed.back().scene, 9);
}

}  // namespace
