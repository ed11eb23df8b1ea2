// Mixing ahead for the offline device: a thread of its own mixes the music into a ring of samples,
// as a sound card's interrupt would, while the host composes its frames; the host's render calls
// then only take the samples out, in the order they were mixed. The samples are the mixer's own,
// whatever the slices on either side.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "ims/mixer.h"

// Stereo samples the worker may mix ahead of what the host has taken: 1.5 s of music at
// 44,100 Hz. A capture composes frames a hundred times faster than they play, so a few frames
// of sound would last it well under a millisecond; waking the worker then costs the host more
// than the mixing it hands over, and the ring is sized for the worker to wake a few hundred
// times in a whole run instead. The tick log must outlast it (see below).
inline constexpr std::size_t kMixAheadSamples = 1 << 16;
// The worker sleeps until this much of the ring is free again, then fills it.
inline constexpr std::size_t kMixAheadRefill = kMixAheadSamples / 2;

// The shortest tick a module can have: libxmp plays 2.5 / bpm seconds a tick, and XM tempos stop
// at 255 bpm (the tempo effect's byte; libxmp refuses a header above it), so at the lowest mixing
// rate a tick is 4,000 * 2.5 / 255 = 39.2 samples. Every sample in the ring, plus the mixer's
// pending tick, then lies in ticks the log still holds.
inline constexpr std::size_t kShortestTickSamples = 39;
static_assert(kMixAheadSamples / kShortestTickSamples + 2 < kTickLogSize,
              "the tick log would forget the ticks of samples still waiting in the ring");

// Whether this build can mix on a thread of its own (a browser build without threads cannot).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kMixAheadAvailable = false;
#else
inline constexpr bool kMixAheadAvailable = true;
#endif

struct MixAhead {
  std::unique_ptr<std::int16_t[]> ring;  // kMixAheadSamples interleaved stereo samples
  Mixer* mixer = nullptr;                // the worker's alone while it runs
  std::mutex lock;                       // guards the three fields below
  std::condition_variable space;         // the worker waits for room
  std::condition_variable filled;        // the host waits for samples
  std::uint64_t mixed = 0;               // stereo samples written into the ring
  std::uint64_t taken = 0;               // stereo samples handed to the host
  bool stop = false;
  std::thread worker;
};

// Starts the worker on a mixer that mixer_start has just set up (its first tick may already be
// mixed). Nothing when it runs already.
void mix_ahead_start(MixAhead& ahead, Mixer& mixer);
// Joins the worker; the mixer is the caller's again. Nothing when it does not run.
void mix_ahead_stop(MixAhead& ahead);
bool mix_ahead_running(const MixAhead& ahead);
// Hands out the next interleaved_stereo.size() / 2 stereo samples, waiting for the worker where
// it has not mixed them yet, and returns once the sample after them is mixed too, so that the
// tick log knows the tick the host's next position reading falls in.
void mix_ahead_take(MixAhead& ahead, std::span<std::int16_t> interleaved_stereo);
