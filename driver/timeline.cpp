#include "driver/timeline.h"

#include "driver/demo.h"
#include "driver/scenes.h"

namespace {

// 2^-16 as the single-precision multiplier that turns timer ticks into seconds.
constexpr float kSecondsPerTick = 1.52587890625e-05f;
constexpr float kSceneTimeScale = 0.2f;

}  // namespace

// The order a scene ends at is the place in the module's order list, so the end orders below
// follow the song's arrangement; the last scene ends on row 50 of order 17.
const std::array<SceneEntry, kSceneCount> kTimeline = {{
    {nullptr, scene_intro_frame, 6},
    {nullptr, scene_sky_frame, 8},
    {nullptr, scene_house_frame, 9},
    {nullptr, scene_blobs_frame, 10},
    {nullptr, scene_depth_frame, 11},
    {scene_greets_begin, scene_greets_frame, 14},
    {scene_stars_begin, scene_stars_frame, 15},
    {nullptr, scene_normals_frame, 16},
    {scene_torus_begin, scene_torus_frame, 159, 17, 52},
}};

void sync_read(MusicClock& clock, std::uint16_t position, std::uint32_t timer) {
  const auto p = static_cast<std::int16_t>(position);
  clock.ticks = static_cast<std::int32_t>(timer);
  clock.seconds = static_cast<float>(clock.ticks) * kSecondsPerTick;
  clock.order = static_cast<std::uint8_t>(p >> 8);
  // sync_row runs ahead of the row by one for every 16 rows passed; every row threshold of the
  // timeline is written against this value, not the row.
  clock.sync_row = static_cast<std::uint8_t>((p & 255) + ((p >> 4) & 15));
}

bool cue_poll(CueList& list, const MusicClock& clock) {
  if (list.order != clock.order) {
    list.cursor = 0;
    list.order = clock.order;
    return false;
  }
  const std::int32_t threshold = list.thresholds[static_cast<std::size_t>(list.cursor)];
  if (threshold == kCueEnd || clock.sync_row < threshold) return false;
  ++list.cursor;
  return true;
}

float scene_time(const MusicClock& clock, float s0) {
  return kSceneTimeScale * (clock.seconds - s0);
}

namespace {

// Every waiting key is taken before the frame is composed. Returns false when escape was read.
bool take_keys(const Demo& demo, const TimelineIo& io) {
  bool run = true;
  while (io.key_waiting()) {
    const std::uint8_t key = io.read_key();
    if (key == kKeySkipScene) run = false;
    if (key == kKeyScreenshot) io.save_screenshot(demo.frame);
  }
  return run;
}

bool at_final_row(const SceneEntry& scene, const MusicClock& clock) {
  return scene.final_order >= 0 && clock.order == scene.final_order &&
         clock.sync_row > scene.final_sync_row;
}

// Returns false when the scene ended the whole timeline.
bool scene_run(Demo& demo, const SceneEntry& scene, const TimelineIo& io) {
  bool run = true;
  // s0 is the clock the previous frame left: time spent before this scene's first sync_read
  // already counts into its t.
  const float s0 = demo.clock.seconds;
  if (scene.begin) scene.begin(demo);
  while (run && demo.clock.order < scene.end_order) {
    run = take_keys(demo, io);
    sync_read(demo.clock, io.music_position(), io.music_timer());
    scene.frame(demo, scene_time(demo.clock, s0));
    if (at_final_row(scene, demo.clock)) return false;
    if (!io.present(demo)) return false;
  }
  return true;
}

}  // namespace

void timeline_run(Demo& demo, std::span<const SceneEntry> scenes, const TimelineIo& io) {
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    demo.scene = static_cast<int>(i) + 1;
    if (!scene_run(demo, scenes[i], io)) break;
  }
  demo.scene = 0;
}
