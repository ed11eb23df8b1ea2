// The music-synchronised frame loop: the music clock, the cue lists and the nine scenes in order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "core/types.h"

struct Demo;

// The playing position and timer as the scenes see them, refreshed once per frame by sync_read.
struct MusicClock {
  std::uint8_t order = 0;
  std::uint8_t sync_row = 0;  // row + row / 16, in 8 bits: every row threshold compares with this
  std::int32_t ticks = 0;     // last music_timer value, 1/65,536 s
  float seconds = 0.0f;       // ticks * 2^-16
};

// Row thresholds at which captions step, re-armed whenever the order changes.
struct CueList {
  std::int32_t cursor = 0;                   // index of the next threshold
  std::int32_t order = 0;                    // the order the cursor belongs to
  std::array<std::int32_t, 9> thresholds{};  // sync-row values ending with -1
};

// The list the greetings scene copies as it begins; the stars scene goes on with that copy.
inline constexpr CueList kCueListInitial{0, 0, {0, 8, 16, 22, 32, 40, 48, 54, -1}};
inline constexpr std::int32_t kCueEnd = -1;

inline constexpr std::uint8_t kKeySkipScene = 27;
inline constexpr std::uint8_t kKeyScreenshot = 's';  // lower case only

// Takes the kit's position (row in bits 0 to 7, order in bits 8 to 15) and timer into the clock.
void sync_read(MusicClock& clock, std::uint16_t position, std::uint32_t timer);

// True when the list steps to its next threshold in this frame. The first poll in a new order
// only re-arms the list, and at most one threshold is passed per call.
bool cue_poll(CueList& list, const MusicClock& clock);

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

inline constexpr int kSceneCount = 9;
extern const std::array<SceneEntry, kSceneCount> kTimeline;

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
};

// Runs the scenes in order, each at most once; returns when the last one ends.
void timeline_run(Demo& demo, std::span<const SceneEntry> scenes, const TimelineIo& io);
