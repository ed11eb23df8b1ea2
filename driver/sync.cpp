#include "driver/sync.h"

#include <cstddef>

namespace {

// 2^-16 as the single-precision multiplier that turns timer ticks into seconds.
constexpr float kSecondsPerTick = 1.52587890625e-05f;

}  // namespace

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
