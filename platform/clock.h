// The run-time clock in hundredths of a second: a steady clock from the moment the clock was made,
// or, for the capture tool, a value the host drives from the music's time.
#pragma once

#include <chrono>
#include <cstdint>

struct Clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool driven = false;           // true once clock_drive was called
  std::int32_t driven_value = 0; // hundredths, while driven
};

std::int32_t clock_hundredths(const Clock& clock);
// From now on the clock reads the given value until the next call.
void clock_drive(Clock& clock, std::int32_t hundredths);
