#include "ims/mix_ahead.h"

#include <algorithm>

namespace {

constexpr std::size_t kChannels = 2;

std::size_t ring_offset(std::uint64_t sample) {
  return static_cast<std::size_t>(sample % kMixAheadSamples);
}

std::int16_t* ring_at(MixAhead& ahead, std::uint64_t sample) {
  return ahead.ring.get() + ring_offset(sample) * kChannels;
}

// Sleeps until a good part of the ring is free, then fills all of it, publishing each piece up to
// the ring's end as soon as it is mixed. The host never reads past what is published, so the
// mixing itself runs without the lock.
void mix_ahead_run(MixAhead& ahead) {
  std::unique_lock held(ahead.lock);
  for (;;) {
    ahead.space.wait(held, [&ahead] {
      return ahead.stop || kMixAheadSamples - (ahead.mixed - ahead.taken) >= kMixAheadRefill;
    });
    while (!ahead.stop && ahead.mixed - ahead.taken < kMixAheadSamples) {
      const std::uint64_t first = ahead.mixed;
      const std::size_t free = kMixAheadSamples - static_cast<std::size_t>(first - ahead.taken);
      const std::size_t n = std::min(free, kMixAheadSamples - ring_offset(first));
      held.unlock();
      mixer_render(*ahead.mixer, std::span(ring_at(ahead, first), n * kChannels));
      held.lock();
      const bool was_empty = ahead.mixed == ahead.taken;
      ahead.mixed += n;
      if (was_empty) ahead.filled.notify_one();
    }
    if (ahead.stop) return;
  }
}

}  // namespace

void mix_ahead_start(MixAhead& ahead, Mixer& mixer) {
  if (mix_ahead_running(ahead)) return;
  if (!ahead.ring) ahead.ring = std::make_unique<std::int16_t[]>(kMixAheadSamples * kChannels);
  ahead.mixer = &mixer;
  ahead.mixed = 0;
  ahead.taken = 0;
  ahead.stop = false;
  ahead.worker = std::thread(mix_ahead_run, std::ref(ahead));
}

void mix_ahead_stop(MixAhead& ahead) {
  if (!mix_ahead_running(ahead)) return;
  {
    const std::lock_guard held(ahead.lock);
    ahead.stop = true;
  }
  ahead.space.notify_one();
  ahead.worker.join();
  ahead.mixer = nullptr;
}

bool mix_ahead_running(const MixAhead& ahead) { return ahead.worker.joinable(); }

void mix_ahead_take(MixAhead& ahead, std::span<std::int16_t> interleaved_stereo) {
  std::int16_t* out = interleaved_stereo.data();
  std::size_t wanted = interleaved_stereo.size() / kChannels;
  std::unique_lock held(ahead.lock);
  const auto available = [&ahead] { return ahead.mixed > ahead.taken; };
  while (wanted > 0) {
    ahead.filled.wait(held, available);
    const std::uint64_t first = ahead.taken;
    const std::size_t n = std::min({wanted, static_cast<std::size_t>(ahead.mixed - first),
                                    kMixAheadSamples - ring_offset(first)});
    // The worker writes only past `mixed`, so these samples stay put without the lock.
    held.unlock();
    out = std::copy_n(ring_at(ahead, first), n * kChannels, out);
    held.lock();
    const bool was_short = kMixAheadSamples - (ahead.mixed - ahead.taken) < kMixAheadRefill;
    ahead.taken += n;
    wanted -= n;
    if (was_short && kMixAheadSamples - (ahead.mixed - ahead.taken) >= kMixAheadRefill)
      ahead.space.notify_one();
  }
  ahead.filled.wait(held, available);
}
