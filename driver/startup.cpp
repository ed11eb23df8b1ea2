#include "driver/startup.h"

#include <cstdio>
#include <new>

#include "core/fatal.h"
#include "driver/demo.h"
#include "driver/pictures.h"
#include "driver/scenes.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr const char* kModuleFileName = "shadow.xm";
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kDepthsInOrder[] = {32, 24, 16};  // the first the adapter offers is used
constexpr int kHundredthsPerSecond = 100;

// The kit's messages carry their own line ends and go straight to the console.
[[noreturn]] void kit_failure(const char* line) {
  for (const char* c = line; *c; ++c) console_write_char(*c);
  program_exit(1);
}

void start_music(DemoRun& run, MusicDevice device) {
  music_config_defaults(run.music);
  if (device != MusicDevice::kDefault) {
    run.music.device = device;
    run.music.setup_screen = false;
  }
  if (!music_init(run.music)) kit_failure("could not init\r\n");
  run.module_file = module_file_create();
  if (!module_file_open(*run.module_file, kModuleFileName))
    kit_failure("[IMS ERROR]: could not open\r\n");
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
    program_exit(1);
  }
  run.mode->frame_buffer += present_top_offset(bits);
  run.presentation.destination = run.mode->frame_buffer;
  run.presentation.display_bits = bits;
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
  if (!module_play(*run.module)) kit_failure("[IMS ERROR]: could not play\r\n");
  fps_begin(run.stats, run.presentation.presented_frames, clock_hundredths(run.machine->clock));
  set_display_mode(run);
  scene_intro_build(*run.demo);
}

TimelineIo demo_timeline_io(DemoRun& run) {
  TimelineIo io;
  io.music_position = music_position;
  io.music_timer = music_timer;
  io.key_waiting = [&run] { return console_key_waiting(*run.machine); };
  io.read_key = [&run] { return console_read_key(*run.machine); };
  io.present = [&run](const Demo& demo) {
    present_frame(run.presentation, demo.frame);
    return true;
  };
  io.save_screenshot = [&run](const FrameBuffer& frame) {
    save_screenshot(run.screenshots, frame);
  };
  return io;
}

void demo_shutdown(DemoRun& run) {
  vbe_restore_text_mode(run.vbe);
  music_stop();
  module_free(*run.module);
  music_close();
  run.demo.reset();
  std::set_new_handler(nullptr);
  std::printf("fps::%.2f\n", fps_end(run.stats, run.presentation.presented_frames,
                                     clock_hundredths(run.machine->clock)));
  std::fflush(stdout);
  run.module_file.reset();
}

int demo_main(std::unique_ptr<Machine> machine) {
  DemoRun run;
  run.machine = std::move(machine);
  demo_start(run);
  timeline_run(*run.demo, kTimeline, demo_timeline_io(run));
  demo_shutdown(run);
  return 0;
}
