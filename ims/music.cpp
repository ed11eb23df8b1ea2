// The kit's state and its operations: device set-up, starting and stopping the player, and the
// audible position and timer.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ims/device_clock.h"
#include "ims/ims.h"
#include "ims/mix_ahead.h"
#include "ims/mixer.h"
#include "ims/module.h"
#include "ims/output.h"
#include "ims/setup_screen.h"
#include "ims/tick_log.h"

namespace {

constexpr int kDefaultRate = 44'100;
constexpr int kDefaultBufferBytes = 8192;
constexpr int kBytesPerStereoSample = 4;
constexpr int kPercent = 100;
constexpr std::uint32_t kSmallestChunk = 256;
constexpr std::uint32_t kLargestChunk = 1 << 15;
constexpr int kTimerUnitsPerSecond = 1 << 16;

// The one kit of the process: like the sound card it stands for, there is one. Reached only
// through the operations below.
struct Kit {
  bool ready = false;  // music_init succeeded, music_close not yet called
  MusicConfig config;
  MusicDevice device = MusicDevice::kNoSound;
  std::uint32_t rate = kDefaultRate;
  std::uint32_t chunk = 0;  // stereo samples per device request
  int sdl_output = -1;          // the output opened, by index, or
  std::string sdl_output_name;  // by name
  std::string failure;          // why music_init last failed
  std::string notice;           // what music_init or music_resume last went on without

  XmModule* module = nullptr;  // the module playing, between module_play and music_stop
  std::atomic<bool> playing{false};
  std::atomic<bool> paused{false};  // the device is stopped; the timer answers frozen_played
  Mixer mixer;
  MixAhead ahead;  // the offline device's worker, when the configuration asks for it
  std::atomic<std::uint64_t> offline_played{0};  // stereo samples the offline device handed out
  TickLog log;
  DeviceClock clock;
  std::atomic<std::uint64_t> frozen_played{0};  // the played count at music_stop, answered after

  std::thread silent_thread;  // the no-sound device's stand-in for an audio interrupt
  std::atomic<bool> silent_run{false};
  std::vector<std::int16_t> silent_buffer;
};

// Never destroyed: the program may end from anywhere (a failure exit) with the music running, a
// static XmModule may be released after every other static is gone, and the device's thread may
// still mix while the process ends. All of them find the kit intact.
Kit& kit() {
  static Kit* const instance = new Kit;
  return *instance;
}

// The device asks for the next chunk: note the request, then mix it.
void device_fill(Kit& k, std::span<std::int16_t> interleaved_stereo) {
  device_clock_request(k.clock, k.mixer.rendered.load(std::memory_order_relaxed), steady_now_ns());
  mixer_render(k.mixer, interleaved_stereo);
}

void output_callback(void* user, std::span<std::int16_t> interleaved_stereo) {
  device_fill(*static_cast<Kit*>(user), interleaved_stereo);
}

// Asks for chunks at the pace a sound card would, and throws them away.
void silent_device_run(Kit& k) {
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t n = 0; k.silent_run.load(std::memory_order_acquire); ++n) {
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(n * k.chunk * 1'000'000'000ull /
                                                                    k.rate));
    device_fill(k, k.silent_buffer);
  }
}

std::uint32_t chunk_for(int buffer_bytes) {
  // SDL wants a power of two; the largest that fits in the buffer setting.
  const std::uint32_t wanted =
      static_cast<std::uint32_t>(std::max(buffer_bytes, 0)) / kBytesPerStereoSample;
  std::uint32_t chunk = kSmallestChunk;
  while (chunk * 2 <= wanted && chunk < kLargestChunk) chunk *= 2;
  return chunk;
}

bool config_supported(const MusicConfig& c) {
  return c.mixing_rate >= XMP_MIN_SRATE && c.mixing_rate <= XMP_MAX_SRATE && c.bits == 16 &&
         c.stereo && c.amplification == kPercent && c.panning >= 0 && c.panning <= kPercent &&
         !c.reverb && !c.chorus && !c.surround;
}

bool sdl_device_open(Kit& k) {
  return output_open(k.sdl_output_name, k.sdl_output, k.rate, k.chunk, output_callback, &k,
                     k.failure);
}

// Picks the device: the host's, the user's on the set-up screen, or SDL's default output.
// False when the user quits.
bool device_choose(Kit& k, const MusicConfig& config, int& sdl_output) {
  k.device = config.device;
  sdl_output = config.sdl_output;
  if (k.device != MusicDevice::kDefault) return true;
  k.device = MusicDevice::kSdlAudio;
  if (!config.setup_screen || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return true;
  const bool sdl = output_start(k.failure);
  SetupScreen screen = setup_screen_create(sdl, sdl ? output_names() : std::vector<std::string>{});
  if (setup_screen_ask(screen) != SetupAction::kStart) return false;
  const SetupEntry& entry = screen.entries[static_cast<std::size_t>(screen.selected)];
  k.device = entry.device;
  sdl_output = entry.sdl_output;
  return true;
}

std::uint64_t kit_played(Kit& k) {
  if (!k.playing.load(std::memory_order_acquire) || k.paused.load(std::memory_order_acquire))
    return k.frozen_played.load(std::memory_order_relaxed);
  if (k.device == MusicDevice::kOffline) return k.offline_played.load(std::memory_order_acquire);
  return device_clock_played(k.clock, steady_now_ns());
}

bool player_start(Kit& k, XmModule& module) {
  if (module.player_started) xmp_end_player(module.context);
  module.player_started = xmp_start_player(module.context, static_cast<int>(k.rate), 0) == 0;
  if (!module.player_started) return false;
  // Panning is libxmp's stereo separation; amplification 100 is its default factor, left alone.
  xmp_set_player(module.context, XMP_PLAYER_MIX, k.config.panning);
  xmp_set_player(module.context, XMP_PLAYER_INTERP,
                 k.config.interpolation ? XMP_INTERP_LINEAR : XMP_INTERP_NEAREST);
  return true;
}

}  // namespace

void music_config_defaults(MusicConfig& config) {
  config = MusicConfig{};
  config.mixing_rate = kDefaultRate;
  config.bits = 16;
  config.stereo = true;
  config.interpolation = true;
  config.amplification = kPercent;
  config.panning = kPercent;
  config.reverb = false;
  config.chorus = false;
  config.surround = false;
  config.buffer_setting = kDefaultBufferBytes;
  config.setup_screen = true;
  config.device = MusicDevice::kDefault;
  config.sdl_output = -1;
}

int music_init(const MusicConfig& config) {
  Kit& k = kit();
  music_close();
  k.failure.clear();
  k.notice.clear();
  if (!config_supported(config)) {
    k.failure = "the sound configuration cannot be played";
    return 0;
  }
  k.config = config;
  k.rate = static_cast<std::uint32_t>(config.mixing_rate);
  k.chunk = chunk_for(config.buffer_setting);
  if (!device_choose(k, config, k.sdl_output)) {
    output_quit();
    return 0;
  }
  k.sdl_output_name = config.sdl_output_name;
  if (k.device == MusicDevice::kSdlAudio && !sdl_device_open(k)) {
    output_quit();
    if (config.device != MusicDevice::kDefault) return 0;
    // Nothing to play on: the music still keeps time, so the pictures still follow it.
    k.notice = "no sound output";
    k.device = MusicDevice::kNoSound;
    k.failure.clear();
  }
  if (k.device != MusicDevice::kSdlAudio) output_quit();
  k.ready = true;
  return 1;
}

int module_upload_samples(XmModule& module) {
  Kit& k = kit();
  if (!k.ready || !module.loaded) return 0;
  if (k.module == &module) music_stop();  // the player is restarted under the device's feet
  return player_start(k, module) ? 1 : 0;
}

const char* music_failure() { return kit().failure.c_str(); }

const char* music_notice() { return kit().notice.c_str(); }

std::vector<std::string> music_output_names() {
  Kit& k = kit();
  const bool ours = !output_started();
  if (!output_start(k.failure)) return {};
  std::vector<std::string> names = output_names();
  if (ours) output_quit();
  return names;
}

int module_duration_ms(XmModule& module) {
  if (!module.player_started) return 0;
  xmp_module_info info{};
  xmp_get_module_info(module.context, &info);
  return info.num_sequences > 0 && info.seq_data ? info.seq_data[0].duration : 0;
}

int module_order_at(XmModule& module, int milliseconds) {
  if (!module.player_started || milliseconds < 0 || milliseconds >= module_duration_ms(module))
    return -1;
  // Seeking only moves the player's place in the order list; module_play_from sets it again.
  const int order = xmp_seek_time(module.context, milliseconds);
  return order >= 0 ? order : -1;
}

int module_play(XmModule& module) { return module_play_from(module, 0); }

int module_play_from(XmModule& module, int order) {
  Kit& k = kit();
  if (!k.ready || !module.loaded) return 0;
  music_stop();
  // music_stop ends the player: a second play starts the module over from its first order.
  if (!module.player_started && !player_start(k, module)) return 0;
  if (order != 0 && xmp_set_position(module.context, order) != order) return 0;
  k.module = &module;
  k.frozen_played.store(0, std::memory_order_relaxed);
  k.offline_played.store(0, std::memory_order_relaxed);
  mixer_start(k.mixer, module.context, k.log);
  device_clock_reset(k.clock, k.chunk, k.rate);
  // The first tick is logged before anything is heard, so the position is order 0, row 0.
  mixer_prefetch(k.mixer);
  k.playing.store(true, std::memory_order_release);
  switch (k.device) {
    case MusicDevice::kSdlAudio:
      output_resume();
      break;
    case MusicDevice::kNoSound:
      k.silent_buffer.assign(static_cast<std::size_t>(k.chunk) * 2, 0);
      k.silent_run.store(true, std::memory_order_release);
      k.silent_thread = std::thread(silent_device_run, std::ref(k));
      break;
    case MusicDevice::kOffline:
      if (kMixAheadAvailable && k.config.offline_mix_ahead) mix_ahead_start(k.ahead, k.mixer);
      break;
    case MusicDevice::kHost:
    case MusicDevice::kDefault:
      break;
  }
  return 1;
}

namespace {

// The mix of a device that the host drives, offline or fed; false, and silence, when that device
// does not play.
bool host_driven_render(MusicDevice device, std::span<std::int16_t> interleaved_stereo) {
  Kit& k = kit();
  if (!k.playing.load(std::memory_order_acquire) || k.device != device) {
    std::fill(interleaved_stereo.begin(), interleaved_stereo.end(), std::int16_t{0});
    return false;
  }
  // An odd element would be half a stereo sample: it stays silent.
  if (interleaved_stereo.size() % 2 != 0) interleaved_stereo.back() = 0;
  if (mix_ahead_running(k.ahead)) {
    mix_ahead_take(k.ahead, interleaved_stereo);
  } else {
    mixer_render(k.mixer, interleaved_stereo);
    mixer_prefetch(k.mixer);
  }
  return true;
}

}  // namespace

void music_offline_render(std::span<std::int16_t> interleaved_stereo) {
  // Counted once handed out: what the worker has mixed ahead is not played yet.
  if (host_driven_render(MusicDevice::kOffline, interleaved_stereo))
    kit().offline_played.fetch_add(interleaved_stereo.size() / 2, std::memory_order_release);
}

void music_host_render(std::span<std::int16_t> interleaved_stereo) {
  host_driven_render(MusicDevice::kHost, interleaved_stereo);
}

std::uint64_t music_host_rendered() {
  return kit().mixer.rendered.load(std::memory_order_acquire);
}

void music_host_consumed(std::uint64_t samples, std::int64_t age_ns) {
  Kit& k = kit();
  if (!k.playing.load(std::memory_order_acquire) || k.device != MusicDevice::kHost) return;
  // As though the output had asked for the chunk after them: the clock then runs on from the
  // report in real time, for one chunk at most, as it does between a pulled device's requests.
  device_clock_request(k.clock, samples + k.chunk,
                       steady_now_ns() - std::max<std::int64_t>(age_ns, 0));
}

std::uint16_t music_position() {
  Kit& k = kit();
  return tick_log_position(k.log, kit_played(k));
}

std::uint32_t music_timer() {
  Kit& k = kit();
  const std::uint64_t played = kit_played(k);
  // Wraps after 18 hours, like the 32-bit count it is.
  return static_cast<std::uint32_t>(played * kTimerUnitsPerSecond / k.rate);
}

void music_pause() {
  Kit& k = kit();
  if (!k.playing.load(std::memory_order_acquire) || k.paused.load(std::memory_order_acquire))
    return;
  if (k.device == MusicDevice::kOffline || k.device == MusicDevice::kHost) return;
  k.frozen_played.store(kit_played(k), std::memory_order_relaxed);
  k.paused.store(true, std::memory_order_release);
  if (k.device == MusicDevice::kSdlAudio) {
    // A paused SDL device still plays silence; closed, it holds the output no longer.
    output_close();
  } else {
    k.silent_run.store(false, std::memory_order_release);
    if (k.silent_thread.joinable()) k.silent_thread.join();
  }
}

void music_resume() {
  Kit& k = kit();
  k.notice.clear();
  if (!k.playing.load(std::memory_order_acquire) || !k.paused.load(std::memory_order_acquire))
    return;
  if (k.device == MusicDevice::kSdlAudio && !sdl_device_open(k)) {
    k.notice = k.failure;
    output_quit();
    k.device = MusicDevice::kNoSound;
  }
  // The clock goes on from the sample where it stopped, as though the device had just asked for
  // the chunk after it.
  device_clock_request(k.clock, k.frozen_played.load(std::memory_order_relaxed) + k.chunk,
                       steady_now_ns());
  k.paused.store(false, std::memory_order_release);
  if (k.device == MusicDevice::kSdlAudio) {
    output_resume();
  } else {
    k.silent_buffer.assign(static_cast<std::size_t>(k.chunk) * 2, 0);
    k.silent_run.store(true, std::memory_order_release);
    k.silent_thread = std::thread(silent_device_run, std::ref(k));
  }
}

void music_stop() {
  Kit& k = kit();
  if (!k.playing.load(std::memory_order_acquire)) return;
  const std::uint64_t played = kit_played(k);
  k.paused.store(false, std::memory_order_release);
  switch (k.device) {
    case MusicDevice::kSdlAudio:
      output_pause();
      break;
    case MusicDevice::kNoSound:
      k.silent_run.store(false, std::memory_order_release);
      if (k.silent_thread.joinable()) k.silent_thread.join();
      break;
    case MusicDevice::kOffline:
      mix_ahead_stop(k.ahead);
      break;
    case MusicDevice::kHost:
    case MusicDevice::kDefault:
      break;
  }
  k.frozen_played.store(played, std::memory_order_relaxed);
  k.playing.store(false, std::memory_order_release);
  if (k.module != nullptr && k.module->player_started) {
    xmp_end_player(k.module->context);
    k.module->player_started = false;
  }
  k.mixer.context = nullptr;
  k.module = nullptr;
}

void music_close() {
  Kit& k = kit();
  music_stop();
  output_quit();
  k.ready = false;
}

void module_free(XmModule& module) {
  if (kit().module == &module) music_stop();
  xm_module_release(module);
}

void std::default_delete<XmModule>::operator()(XmModule* module) const {
  module_free(*module);
  delete module;
}
