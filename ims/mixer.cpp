/*
 * Pulls music from libxmp a tick at a time and hands it out in slices of the caller's size.
 * Rendering uses up the pending tick before fetching another; prefetching fetches one early into
 * the same place. Starting comes first, since it sets the context and log.
 */
#include "ims/mixer.h"

#include <algorithm>

namespace {

constexpr std::size_t kChannels = 2;

void mixer_next_tick(Mixer& mixer) {
  if (mixer.ended) return;
  if (xmp_play_frame(mixer.context) != 0) {
    mixer.ended = true;
    return;
  }
  xmp_get_frame_info(mixer.context, &mixer.info);
  // Bytes to stereo samples: 3,528 / 4 = 882. A negative size counts as 0 and ends the music.
  const std::size_t samples =
      static_cast<std::size_t>(std::max(mixer.info.buffer_size, 0)) / (kChannels * 2);
  if (samples == 0 || mixer.info.buffer == nullptr) {
    mixer.ended = true;
    return;
  }
  // Logged before mixed grows, so the entry holds the tick's first sample.
  tick_log_append(*mixer.log, mixer.mixed, static_cast<std::uint8_t>(mixer.info.pos),
                  static_cast<std::uint8_t>(mixer.info.row));
  // Points into libxmp's own buffer, which the next xmp_play_frame overwrites.
  mixer.pending = static_cast<const std::int16_t*>(mixer.info.buffer);
  mixer.pending_samples = samples;
  mixer.mixed += samples;
}

}  // namespace

void mixer_start(Mixer& mixer, xmp_context context, TickLog& log) {
  mixer.context = context;
  mixer.log = &log;
  mixer.pending = nullptr;
  mixer.pending_samples = 0;
  mixer.mixed = 0;
  mixer.rendered.store(0, std::memory_order_release);
  mixer.ended = false;
  tick_log_reset(log);
}

void mixer_render(Mixer& mixer, std::span<std::int16_t> interleaved_stereo) {
  std::int16_t* out = interleaved_stereo.data();
  std::size_t wanted = interleaved_stereo.size() / kChannels;
  const std::size_t total = wanted;
  while (wanted > 0) {
    if (mixer.pending_samples == 0) mixer_next_tick(mixer);
    if (mixer.pending_samples == 0) {
      // After the player's end the clock goes on over silence; the last tick stays the position.
      std::fill(out, out + wanted * kChannels, std::int16_t{0});
      // Silence counts too, so mixed stays equal to rendered plus pending_samples after each call.
      mixer.mixed += wanted;
      break;
    }
    const std::size_t n = std::min(wanted, mixer.pending_samples);
    out = std::copy_n(mixer.pending, n * kChannels, out);
    mixer.pending += n * kChannels;
    mixer.pending_samples -= n;
    wanted -= n;
  }
  mixer.rendered.fetch_add(total, std::memory_order_release);
}

void mixer_prefetch(Mixer& mixer) {
  if (mixer.pending_samples == 0) mixer_next_tick(mixer);
}
