// Mixes a module tick by tick into 16-bit stereo and logs where each tick begins, so that the
// order and row of any sample handed out can be found again later.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include <xmp.h>

#include "ims/tick_log.h"

struct Mixer {
  xmp_context context = nullptr;
  TickLog* log = nullptr;
  const std::int16_t* pending = nullptr;  // rest of the last mixed tick, not handed out yet
  std::size_t pending_samples = 0;        // stereo samples left in pending
  std::uint64_t mixed = 0;                // stereo samples of every tick mixed so far
  std::atomic<std::uint64_t> rendered{0}; // stereo samples handed out so far
  bool ended = false;                     // the player stopped giving ticks: silence follows
  xmp_frame_info info{};                  // large: kept here, off the audio thread's stack
};

// Starts from the module's first tick, on a context whose player has been started.
void mixer_start(Mixer& mixer, xmp_context context, TickLog& log);
// Fills interleaved stereo samples (the size must be even), mixing further ticks as needed.
void mixer_render(Mixer& mixer, std::span<std::int16_t> interleaved_stereo);
// Mixes the next tick when nothing is pending, so that the log already knows the tick of the
// next sample to be handed out.
void mixer_prefetch(Mixer& mixer);
