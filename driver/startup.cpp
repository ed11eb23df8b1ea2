#include "driver/startup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "core/fatal.h"
#include "core/open_failure.h"
#include "core/stop_signal.h"
#include "driver/demo.h"
#include "driver/pictures.h"
#include "driver/scenes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"

namespace {

constexpr const char* kModuleFileName = "shadow.xm";
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kDepthsInOrder[] = {32, 24, 16};  // the first the adapter offers is used
constexpr int kHundredthsPerSecond = 100;
constexpr auto kPausedPoll = std::chrono::milliseconds(10);  // keys answer at once, the CPU rests

// The kit's messages carry their own line ends and go straight to the console.
void kit_line(const char* line) {
  std::fflush(stdout);
  for (const char* c = line; *c; ++c) console_write_char(*c);
  std::fflush(stdout);
}

[[noreturn]] void kit_failure(const char* line) {
  kit_line(line);
  program_exit(1);
}

// The kit's line, then what went wrong and what to try, on the error stream.
[[noreturn]] void init_failure(const DemoRun& run) {
  kit_line("could not init\r\n");
  const std::string why = music_failure();
  if (!why.empty()) {
    std::string line = "no sound: " + why;
    if (!run.options.device.empty()) {
      std::string outputs;
      for (const std::string& name : music_output_names()) outputs += " \"" + name + "\"";
      line += "; outputs here:" + (outputs.empty() ? std::string(" none") : outputs);
    }
    std::fprintf(stderr, "%s; --mute plays without sound\n", line.c_str());
  }
  program_exit(1);
}

// The kit plays on without a device it could not have; the viewer hears nothing, so is told why.
void tell_music_notice() {
  const std::string notice = music_notice();
  if (!notice.empty()) std::fprintf(stderr, "%s; playing silently\n", notice.c_str());
}

void start_music(DemoRun& run, MusicDevice device) {
  music_config_defaults(run.music);
  if (run.options.mute) device = MusicDevice::kNoSound;
  if (!run.options.device.empty()) {
    device = MusicDevice::kSdlAudio;
    run.music.sdl_output_name = run.options.device;
  }
  if (device != MusicDevice::kDefault) {
    run.music.device = device;
    run.music.setup_screen = false;
  }
  if (!music_init(run.music)) init_failure(run);
  tell_music_notice();
  run.module_file = module_file_create();
  if (!module_file_open(*run.module_file, kModuleFileName)) {
    const int error_number = errno;
    kit_line("[IMS ERROR]: could not open\r\n");
    open_failure_explain(kModuleFileName, error_number);
    program_exit(1);
  }
  run.module = xm_module_create();
  if (xm_load(*run.module, *run.module_file) != 0) kit_failure("[IMS ERROR]: could not load\r\n");
  module_file_close(*run.module_file);
  if (!module_upload_samples(*run.module)) kit_failure("[IMS ERROR]: could not upload\r\n");
}

void load_assets(DemoRun& run) {
  run.demo = std::make_unique<Demo>();
  run.demo->depth.fill(kDepthEmpty);
  pictures_allocate(run.demo->pictures);
  scenes_load(run.demo->scenes, run.demo->pictures.library);
  pictures_read(run.demo->pictures);
}

void set_display_mode(DemoRun& run) {
  run.vbe.machine = run.machine.get();
  int bits = 0;
  for (const int depth : kDepthsInOrder) {
    run.mode =
        vbe_set_mode(run.vbe, kDisplayWidth, kDisplayHeight, static_cast<std::uint8_t>(depth));
    if (run.mode) {
      bits = depth;
      break;
    }
  }
  if (!run.mode) {
    std::fputs("You must have 640x480 in 32,24,16bpp\n\n", stdout);
    std::fflush(stdout);
    if (!run.machine->display_failure.empty())
      std::fprintf(stderr, "no display could be opened: %s\n",
                   run.machine->display_failure.c_str());
    program_exit(1);
  }
  run.mode->frame_buffer += present_top_offset(bits);
  run.presentation.destination = run.mode->frame_buffer;
  run.presentation.display_bits = bits;
}

// The order the music starts at: 0, or where --scene or --start puts it.
int start_order(DemoRun& run) {
  const DemoOptions& options = run.options;
  if (options.scene > 1) return kTimeline[static_cast<std::size_t>(options.scene - 2)].end_order;
  if (options.start_ms < 0) return 0;
  const int order = module_order_at(*run.module, options.start_ms);
  if (order < 0) {
    std::fprintf(stderr, "dimsk: --start %.3f is past the end of the music (%.3f s)\n",
                 options.start_ms / 1000.0, module_duration_ms(*run.module) / 1000.0);
    program_exit(2);
  }
  return order;
}

// The scene that plays at the order: the first whose end order lies beyond it.
int scene_at_order(int order) {
  for (std::size_t i = 0; i < kTimeline.size(); ++i)
    if (order < kTimeline[i].end_order) return static_cast<int>(i) + 1;
  return kSceneCount;
}

}  // namespace

void fps_begin(FrameStats& stats, std::int32_t& presented_frames, std::int32_t now_hundredths) {
  presented_frames = 0;
  stats.begin_hundredths = now_hundredths;
}

double fps_end(const FrameStats& stats, std::int32_t presented_frames,
               std::int32_t now_hundredths) {
  return static_cast<double>(presented_frames) * kHundredthsPerSecond /
         static_cast<double>(now_hundredths - stats.begin_hundredths);
}

void out_of_memory() {
  std::fputs("out of memory\n", stdout);
  program_exit(1);
}

void demo_start(DemoRun& run, MusicDevice device) {
  std::fputs("quorvel dimsk\n", stdout);
  std::fputs("installing microwave owens..\n", stdout);
  std::fflush(stdout);
  std::set_new_handler(out_of_memory);
  start_music(run, device);
  load_assets(run);
  const int order = start_order(run);
  if (!module_play_from(*run.module, order)) kit_failure("[IMS ERROR]: could not play\r\n");
  if (order > 0) {
    // The scenes before it end at once: the loop sees an order already past their end.
    sync_read(run.demo->clock, music_position(), music_timer());
    std::fprintf(stderr, "starting at scene %d: music order %d\n", scene_at_order(order),
                 run.demo->clock.order);
  }
  fps_begin(run.stats, run.presentation.presented_frames, clock_hundredths(run.machine->clock));
  set_display_mode(run);
  scene_intro_build(*run.demo);
}

TimelineIo demo_timeline_io(DemoRun& run) {
  TimelineIo io;
  io.music_position = music_position;
  io.music_timer = music_timer;
  // Asked for at least once a frame and while paused: where a signal ends the run cleanly.
  io.key_waiting = [&run] {
    if (stop_signal_pending()) {
      demo_release(run);
      stop_signal_exit();
    }
    return console_key_waiting(*run.machine);
  };
  io.read_key = [&run] { return console_read_key(*run.machine); };
  io.present = [&run](const Demo& demo) {
    // Into the adapter's memory, then onto the display at once: the window shows the frame here,
    // not when the next frame asks for keys.
    present_frame(run.presentation, demo.frame);
    display_show(*run.machine);
    if (run.options.max_fps > 0) frame_cap_wait(run.frame_cap, run.options.max_fps);
    return true;
  };
  io.pause = [&run](bool paused) {
    if (paused) {
      music_pause();
    } else {
      music_resume();
      tell_music_notice();
    }
    display_set_title(*run.machine, paused ? "dimsk - paused" : "dimsk");
  };
  // While paused the window keeps showing the frame, again after it is resized or exposed.
  io.idle = [&run] {
    display_show(*run.machine);
    std::this_thread::sleep_for(kPausedPoll);
  };
  // A screenshot that cannot be written is told, and the run goes on.
  io.save_screenshot = [&run](const FrameBuffer& frame) {
    if (const Failure failure = save_screenshot(run.screenshots, frame)) {
      failure_print(failure);
    } else {
      std::fprintf(stderr, "screenshot: %s\n", run.screenshots.written.c_str());
    }
  };
  return io;
}

void demo_release(DemoRun& run) {
  vbe_restore_text_mode(run.vbe);
  music_stop();
  if (run.module) module_free(*run.module);
  music_close();
  run.demo.reset();
  std::set_new_handler(nullptr);
  run.module_file.reset();
}

void demo_shutdown(DemoRun& run) {
  demo_release(run);
  std::printf("fps::%.2f\n", fps_end(run.stats, run.presentation.presented_frames,
                                     clock_hundredths(run.machine->clock)));
  std::fflush(stdout);
}

void frame_cap_wait(FrameCap& cap, int max_fps) {
  const auto period = std::chrono::nanoseconds(1'000'000'000 / max_fps);
  const auto now = std::chrono::steady_clock::now();
  // A frame that took longer than the period starts the count over instead of rushing after it.
  if (cap.next < now) cap.next = now;
  std::this_thread::sleep_until(cap.next);
  cap.next += period;
}

int demo_main(std::unique_ptr<Machine> machine, const DemoOptions& options) {
  DemoRun run;
  run.machine = std::move(machine);
  run.options = options;
  demo_start(run);
  std::fputs(kDemoKeysLine, stderr);
  timeline_run(*run.demo, kTimeline, demo_timeline_io(run));
  demo_shutdown(run);
  return 0;
}
