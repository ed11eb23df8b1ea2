// The music-synchronised frame loop: keys, the music clock, a scene's frame and presentation, for
// each scene of a list in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/types.h"
#include "driver/sync.h"

struct Demo;

inline constexpr std::uint8_t kKeySkipScene = 27;
inline constexpr std::uint8_t kKeyScreenshot = 's';  // lower case only
inline constexpr std::uint8_t kKeyPause = ' ';       // as is 'p'
inline constexpr std::uint8_t kKeyPauseLetter = 'p';

// Scene time: one unit is five seconds of music timer since the scene began (s0).
float scene_time(const MusicClock& clock, float s0);

// One scene of the timeline. Its loop runs while the order is below end_order; a scene with a
// final order also ends right after composing the first frame of that order whose sync_row is
// above final_sync_row, and that frame is never presented.
struct SceneEntry {
  void (*begin)(Demo& demo);  // null when the scene needs no set-up
  void (*frame)(Demo& demo, float t);
  std::uint8_t end_order;
  std::int16_t final_order = -1;  // -1: no final order
  std::uint8_t final_sync_row = 0;
};

// What the frame loop reads and drives each frame. The demo and the capture bind the music kit,
// the console and presentation; tests bind fakes.
struct TimelineIo {
  std::function<std::uint16_t()> music_position;
  std::function<std::uint32_t()> music_timer;
  std::function<bool()> key_waiting;
  std::function<std::uint8_t()> read_key;
  // Shows demo.frame and counts it. False ends the timeline after this frame: a host that has
  // all it wants (a capture of a few moments) stops there.
  std::function<bool(const Demo&)> present;
  std::function<void(const FrameBuffer&)> save_screenshot;  // the frame on the screen
  // Space or p pauses and resumes music and pictures together; a host without these ignores the
  // keys. While paused no frame is composed: idle waits a little, then the keys are read again.
  // Escape while paused resumes, then ends the scene as usual.
  std::function<void(bool paused)> pause;
  std::function<void()> idle;
};

// Runs the scenes in order, each at most once; returns when the last one ends.
void timeline_run(Demo& demo, std::span<const SceneEntry> scenes, const TimelineIo& io);
