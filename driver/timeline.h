// The music-synchronised frame loop: the music clock, the cue lists and the nine scenes in order.
#pragma once

#include <array>
#include <cstdint>

// The playing position and timer as the scenes see them, refreshed once per frame by sync_read.
struct MusicClock {
  std::uint8_t order = 0;
  std::uint8_t sync_row = 0;  // row + row / 16, in 8 bits: every row threshold compares with this
  std::int32_t ticks = 0;     // last music_timer value, 1/65,536 s
  float seconds = 0.0f;       // ticks * 2^-16
};

// Row thresholds at which captions step, re-armed whenever the order changes.
struct CueList {
  std::int32_t cursor = 0;  // index of the next threshold
  std::int32_t order = 0;   // the order the cursor belongs to
  std::array<std::int32_t, 9> thresholds{};  // sync-row values ending with -1
};
