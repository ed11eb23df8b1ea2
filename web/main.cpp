// The demo in a browser page. Without arguments it plays: the native driver and timeline on the
// canvas display and the kit's host-fed device, whose samples the page plays through Web Audio.
// The frame loop is the native one; the browser gets control back once per frame, after the frame
// is presented (Asyncify unwinds and rewinds the loop around that one call).
//
// With dimsk-capture's options --at TIMES and --digest FILE it composes offline instead, on the
// memory display and the offline device, exactly as dimsk-capture does at its default 60 frames
// a second: the frames composed nearest to those music times go to the page as raw RGB, the
// digest of the whole run into the file. The page hands both to tests and reports the frame rate.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/scenes.h"
#include "driver/startup.h"
#include "platform/display.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/digest.h"

namespace {

constexpr int kShownWidth = 640;
constexpr int kShownHeight = 480;
constexpr std::size_t kShownPixels = static_cast<std::size_t>(kShownWidth) * kShownHeight;
constexpr double kOfflineYieldMs = 200.0;  // the page's progress line is refreshed this often

// clang-format off
// Back to the page's event loop and on again at once: a message to itself, which unlike a timer is
// not clamped to 4 ms and unlike an animation frame does not cap the frame rate.
EM_ASYNC_JS(void, page_yield, (), {
  await new Promise(resume => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resume();
    channel.port2.postMessage(0);
  });
});
EM_JS(void, page_frame_done, (int scene, int order, int sync_row, double seconds), {
  Module.dimsk.frameDone(scene, order, sync_row, seconds);
});
EM_JS(void, page_offline_frame, (const char* at, const void* rgb, int bytes), {
  Module.dimsk.offline.frame(UTF8ToString(at), HEAPU8.slice(rgb, rgb + bytes));
});
EM_JS(void, page_offline_progress, (double seconds, int scene, double frames), {
  Module.dimsk.offline.progress(seconds, scene, frames);
});
EM_JS(void, page_offline_scene_times, (const double* ms, const double* frames, int scenes), {
  Module.dimsk.offline.sceneTimes(HEAPF64.slice(ms >> 3, (ms >> 3) + scenes),
                                  HEAPF64.slice(frames >> 3, (frames >> 3) + scenes));
});
// clang-format on

std::vector<std::int16_t>& mix_buffer() {
  static std::vector<std::int16_t> buffer;
  return buffer;
}

int play() {
  DemoRun run;
  run.machine = machine_create_window();
  demo_start(run, MusicDevice::kHost);
  TimelineIo io = demo_timeline_io(run);
  const auto present = io.present;
  io.present = [&](const Demo& demo) {
    const bool go_on = present(demo);
    page_frame_done(demo.scene, demo.clock.order, demo.clock.sync_row, demo.clock.seconds);
    page_yield();
    return go_on;
  };
  timeline_run(*run.demo, kTimeline, io);
  demo_shutdown(run);
  return 0;
}

struct Offline {
  CaptureOptions options;
  int rate = 0;
  std::int64_t frame = 0;
  std::int64_t last_frame = -1;  // -1: the presentation's end
  std::vector<Pixel32> shown = std::vector<Pixel32>(kShownPixels);
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kShownPixels * 3);
  std::vector<std::int16_t> sound;
  DigestOut digest;
  double last_yield_ms = 0.0;
  // Composing and presenting each scene's frames, in milliseconds, and how many there were:
  // from the end of one frame's capture (after any yield to the page) to the next one's start.
  double frame_start_ms = 0.0;
  std::array<double, kSceneCount + 1> scene_ms{};
  std::array<double, kSceneCount + 1> scene_frames{};
  bool failed = false;
};

std::uint64_t frame_first_sample(const Offline& o, std::int64_t k) {
  return ::frame_first_sample(k, o.rate, o.options.fps);
}

// After present_frame, as dimsk-capture does: the picture on the display, then 1/fps of music.
bool offline_frame(Offline& o, Machine& machine, const Demo& demo) {
  if (demo.scene >= 0 && demo.scene <= kSceneCount) {
    o.scene_ms[static_cast<std::size_t>(demo.scene)] += emscripten_get_now() - o.frame_start_ms;
    o.scene_frames[static_cast<std::size_t>(demo.scene)] += 1;
  }
  if (!display_read_picture(machine, o.shown)) o.failed = true;
  for (const MusicTime& at : o.options.at) {
    if (frame_nearest(at, o.options.fps) != o.frame) continue;
    for (std::size_t i = 0; i < o.shown.size(); ++i) {
      o.rgb[3 * i] = pixel_red(o.shown[i]);
      o.rgb[3 * i + 1] = pixel_green(o.shown[i]);
      o.rgb[3 * i + 2] = pixel_blue(o.shown[i]);
    }
    page_offline_frame(at.text.c_str(), o.rgb.data(), static_cast<int>(o.rgb.size()));
  }
  const double seconds = static_cast<double>(o.frame) / o.options.fps;
  if (o.digest.file && !digest_frame(o.digest, o.frame, seconds, demo.scene, o.shown))
    o.failed = true;
  o.sound.assign((frame_first_sample(o, o.frame + 1) - frame_first_sample(o, o.frame)) * 2, 0);
  music_offline_render(o.sound);
  if (o.digest.file) digest_sound(o.digest, o.sound);
  ++o.frame;
  clock_drive(machine.clock, static_cast<std::int32_t>(frame_first_sample(o, o.frame) * 100 /
                                                       static_cast<std::uint64_t>(o.rate)));
  if (emscripten_get_now() - o.last_yield_ms >= kOfflineYieldMs) {
    page_offline_progress(seconds, demo.scene, static_cast<double>(o.frame));
    page_yield();
    o.last_yield_ms = emscripten_get_now();
  }
  o.frame_start_ms = emscripten_get_now();
  return !o.failed && (o.last_frame < 0 || o.frame <= o.last_frame);
}

int offline(const CaptureOptions& options) {
  Offline o;
  o.options = options;
  DemoRun run;
  run.machine = machine_create_memory();
  clock_drive(run.machine->clock, 0);
  demo_start(run, MusicDevice::kOffline);
  o.rate = run.music.mixing_rate;
  if (!o.options.digest.empty() && !digest_open(o.digest, o.options.digest)) o.failed = true;
  if (o.options.digest.empty()) {
    for (const MusicTime& at : o.options.at)
      o.last_frame = std::max(o.last_frame, frame_nearest(at, o.options.fps));
  }
  o.last_yield_ms = emscripten_get_now();
  o.frame_start_ms = o.last_yield_ms;
  if (!o.failed) {
    TimelineIo io = demo_timeline_io(run);
    const auto present = io.present;
    io.present = [&](const Demo& demo) {
      return present(demo) && offline_frame(o, *run.machine, demo);
    };
    timeline_run(*run.demo, kTimeline, io);
  }
  page_offline_progress(static_cast<double>(o.frame) / o.options.fps, 0,
                        static_cast<double>(o.frame));
  page_offline_scene_times(o.scene_ms.data(), o.scene_frames.data(),
                           static_cast<int>(o.scene_ms.size()));
  if (o.digest.file && !digest_close(o.digest)) o.failed = true;
  for (const MusicTime& at : o.options.at) {
    if (frame_nearest(at, o.options.fps) >= o.frame) o.failed = true;
  }
  demo_shutdown(run);
  if (o.failed) std::fputs("offline: the frames asked for could not be composed\n", stderr);
  return o.failed ? 1 : 0;
}

}  // namespace

// The page's audio feed: mixes the next `samples` stereo samples and returns where they are.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int16_t* dimsk_web_mix(int samples) {
  std::vector<std::int16_t>& buffer = mix_buffer();
  buffer.assign(static_cast<std::size_t>(std::max(samples, 0)) * 2, 0);
  music_host_render(buffer);
  return buffer.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE double dimsk_web_mixed() {
  return static_cast<double>(music_host_rendered());
}

// The page's output has played `samples` stereo samples, `age_ms` milliseconds ago.
extern "C" EMSCRIPTEN_KEEPALIVE void dimsk_web_played(double samples, double age_ms) {
  music_host_consumed(static_cast<std::uint64_t>(std::max(samples, 0.0)),
                      static_cast<std::int64_t>(age_ms * 1e6));
}

int main(int argc, char** argv) {
  // A main that returns after the loop has yielded returns to the event loop, not to the runtime:
  // the page learns of the end only through exit.
  if (argc <= 1) std::exit(play());
  std::string error;
  const std::optional<CaptureOptions> options = capture_options_parse(argc, argv, error);
  if (!options || options->help) {
    std::fputs(error.c_str(), stderr);
    std::exit(2);
  }
  std::exit(offline(*options));
}
