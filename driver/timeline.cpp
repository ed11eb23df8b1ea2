#include "driver/timeline.h"

#include "driver/demo.h"

namespace {

constexpr float kSceneTimeScale = 0.2f;

}  // namespace

float scene_time(const MusicClock& clock, float s0) {
  return kSceneTimeScale * (clock.seconds - s0);
}

namespace {

void pause_set(bool& paused, bool wanted, const TimelineIo& io) {
  if (paused == wanted || !io.pause) return;
  paused = wanted;
  io.pause(paused);
}

// Every waiting key is taken before the frame is composed. Returns false when escape was read.
bool take_keys(const Demo& demo, const TimelineIo& io, bool& paused) {
  bool run = true;
  while (io.key_waiting()) {
    const std::uint8_t key = io.read_key();
    if (key == kKeySkipScene) run = false;
    if (key == kKeyScreenshot) io.save_screenshot(demo.frame);
    if (key == kKeyPause || key == kKeyPauseLetter) pause_set(paused, !paused, io);
  }
  return run;
}

// Waits while paused; the music stands still too, so the scene takes up where it stopped.
bool take_keys_and_pauses(const Demo& demo, const TimelineIo& io) {
  bool paused = false;
  bool run = take_keys(demo, io, paused);
  while (paused && run) {
    io.idle();
    run = take_keys(demo, io, paused);
  }
  pause_set(paused, false, io);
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
    run = take_keys_and_pauses(demo, io);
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
