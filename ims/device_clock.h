// How many samples a real-time device has played: built from the samples it has asked for, so it
// stays consistent with what was heard even when the device runs slightly fast or slow. Written
// by the device's thread at every request, read by any thread without waiting (a sequence lock).
#pragma once

#include <atomic>
#include <cstdint>

struct DeviceClock {
  std::atomic<std::uint32_t> sequence{0};  // odd while a request is being recorded
  std::atomic<std::uint64_t> requested{0}; // samples handed to the device before this request
  std::atomic<std::int64_t> request_ns{0}; // steady-clock time of the request
  std::atomic<std::uint64_t> highest{0};   // highest value ever answered: keeps it monotonic
  std::uint32_t chunk = 0;                 // samples per request
  std::uint32_t rate = 0;                  // samples per second
};

void device_clock_reset(DeviceClock& clock, std::uint32_t chunk, std::uint32_t rate);
// Called by the device when it asks for the chunk that starts at sample `requested`.
void device_clock_request(DeviceClock& clock, std::uint64_t requested, std::int64_t now_ns);
// Samples played at steady-clock time now_ns. The device plays the previous chunk while it asks
// for the next, so the estimate runs one chunk behind the request and advances with the wall clock
// inside that chunk, never past its end. Never smaller than an earlier answer.
std::uint64_t device_clock_played(DeviceClock& clock, std::int64_t now_ns);

std::int64_t steady_now_ns();
