// The log of mixed ticks: which order and row each tick of music plays, from which sample on.
// One writer (the mixer) appends; any thread maps a sample index back to its position without
// waiting, because each record is a single atomic word.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Enough ticks for twenty seconds of music at the fastest tempo: far more than any device
// buffers ahead of what it plays.
inline constexpr std::size_t kTickLogSize = 1 << 13;

struct TickLog {
  // Each record packs the tick's first sample (bits 16 to 63), order (8 to 15) and row (0 to 7).
  std::array<std::atomic<std::uint64_t>, kTickLogSize> records{};
  std::atomic<std::uint64_t> count{0};  // records ever appended
};

void tick_log_reset(TickLog& log);
// Appends a tick; first_sample must not be below the previous tick's.
void tick_log_append(TickLog& log, std::uint64_t first_sample, std::uint8_t order,
                     std::uint8_t row);
// Row in bits 0 to 7 and order in bits 8 to 15 of the last tick that starts at or before sample;
// order 0, row 0 when no tick does yet.
std::uint16_t tick_log_position(const TickLog& log, std::uint64_t sample);
