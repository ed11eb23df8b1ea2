/*
 * Serves the steady time since start until clock_drive switches to the driven value; nothing here
 * switches back.
 */
#include "platform/clock.h"

std::int32_t clock_hundredths(const Clock& clock) {
  if (clock.driven) return clock.driven_value;
  using Hundredths = std::chrono::duration<std::int64_t, std::ratio<1, 100>>;
  // Truncated, not rounded: 1239 ms reads as 123.
  const auto elapsed =
      std::chrono::duration_cast<Hundredths>(std::chrono::steady_clock::now() - clock.start);
  return static_cast<std::int32_t>(elapsed.count());
}

void clock_drive(Clock& clock, std::int32_t hundredths) {
  clock.driven = true;
  clock.driven_value = hundredths;
}
