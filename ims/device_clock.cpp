#include "ims/device_clock.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t kLongestChunkNs = 10'000'000'000;

}  // namespace

void device_clock_reset(DeviceClock& clock, std::uint32_t chunk, std::uint32_t rate) {
  clock.chunk = chunk;
  clock.rate = rate;
  clock.requested.store(0, std::memory_order_relaxed);
  clock.request_ns.store(0, std::memory_order_relaxed);
  clock.highest.store(0, std::memory_order_relaxed);
  clock.sequence.store(0, std::memory_order_release);
}

void device_clock_request(DeviceClock& clock, std::uint64_t requested, std::int64_t now_ns) {
  const std::uint32_t s = clock.sequence.load(std::memory_order_relaxed);
  clock.sequence.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  clock.requested.store(requested, std::memory_order_relaxed);
  clock.request_ns.store(now_ns, std::memory_order_relaxed);
  clock.sequence.store(s + 2, std::memory_order_release);
}

std::uint64_t device_clock_played(DeviceClock& clock, std::int64_t now_ns) {
  std::uint64_t requested = 0;
  std::int64_t request_ns = 0;
  bool seen = false;
  // The writer holds the sequence odd for two stores; a reader that meets it retries, but never
  // blocks it. After a few misses the last answer stands.
  for (int attempt = 0; attempt < 64 && !seen; ++attempt) {
    const std::uint32_t before = clock.sequence.load(std::memory_order_acquire);
    if (before == 0) return clock.highest.load(std::memory_order_relaxed);  // nothing asked yet
    if (before & 1) continue;
    requested = clock.requested.load(std::memory_order_relaxed);
    request_ns = clock.request_ns.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    seen = clock.sequence.load(std::memory_order_relaxed) == before;
  }
  std::uint64_t highest = clock.highest.load(std::memory_order_relaxed);
  if (!seen) return highest;

  // A device that stopped asking has stopped playing: more than a chunk never counts, and the
  // bound keeps the product below far from overflow.
  const std::int64_t elapsed_ns =
      std::clamp<std::int64_t>(now_ns - request_ns, 0, kLongestChunkNs);
  const std::uint64_t into_chunk = std::min<std::uint64_t>(
      static_cast<std::uint64_t>(elapsed_ns) * clock.rate / 1'000'000'000u, clock.chunk);
  const std::uint64_t end = requested + into_chunk;
  const std::uint64_t played = end > clock.chunk ? end - clock.chunk : 0;
  while (played > highest &&
         !clock.highest.compare_exchange_weak(highest, played, std::memory_order_relaxed)) {
  }
  return std::max(played, highest);
}

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
