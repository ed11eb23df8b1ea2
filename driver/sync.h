// The music clock and the cue lists: the playing position and timer read once per frame, and the
// row thresholds at which captions step with the music.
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
  std::int32_t cursor = 0;                   // index of the next threshold
  std::int32_t order = 0;                    // the order the cursor belongs to
  std::array<std::int32_t, 9> thresholds{};  // sync-row values ending with -1
};

// The list the greetings scene copies as it begins; the stars scene goes on with that copy.
inline constexpr CueList kCueListInitial{0, 0, {0, 8, 16, 22, 32, 40, 48, 54, -1}};
inline constexpr std::int32_t kCueEnd = -1;

// Takes the kit's position (row in bits 0 to 7, order in bits 8 to 15) and timer into the clock.
void sync_read(MusicClock& clock, std::uint16_t position, std::uint32_t timer);

// True when the list steps to its next threshold in this frame. The first poll in a new order
// only re-arms the list, and at most one threshold is passed per call.
bool cue_poll(CueList& list, const MusicClock& clock);
