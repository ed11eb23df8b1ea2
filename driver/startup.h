// Start-up and shutdown of the demo: the music kit, the assets of the run, the display mode, the
// frame-rate report, and the run record that owns all of them from start to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "driver/options.h"
#include "driver/timeline.h"
#include "image/tga.h"
#include "ims/ims.h"
#include "platform/machine.h"
#include "video/present.h"
#include "video/vbe.h"

struct Demo;

// The run-time clock (hundredths of a second) when the frame count was started.
struct FrameStats {
  std::int32_t begin_hundredths = 0;
};

// Starts the presented-frame count over and notes the clock.
void fps_begin(FrameStats& stats, std::int32_t& presented_frames, std::int32_t now_hundredths);
// Presented frames per second since fps_begin, in floating point.
double fps_end(const FrameStats& stats, std::int32_t presented_frames, std::int32_t now_hundredths);

// The allocation-failure handler: prints "out of memory" and ends the program with status 1.
[[noreturn]] void out_of_memory();

// The --max-fps pacing: when the next frame may be shown.
struct FrameCap {
  std::chrono::steady_clock::time_point next{};
};
// Sleeps until the next frame's turn at max_fps frames a second.
void frame_cap_wait(FrameCap& cap, int max_fps);

// Everything the run owns, created by demo_start and taken down by demo_shutdown.
struct DemoRun {
  std::unique_ptr<Machine> machine;  // given by the host: a window, or memory for the capture
  DemoOptions options;               // the command line; the defaults play it all as it always was
  MusicConfig music;
  std::unique_ptr<ModuleFile> module_file;
  std::unique_ptr<XmModule> module;
  std::unique_ptr<Demo> demo;
  Vbe vbe;
  VideoMode* mode = nullptr;  // its frame buffer address moved 40 lines down to centre the picture
  Presentation presentation;  // counts the presented frames
  Screenshots screenshots;    // "dezaza1.tga", ... in the current directory
  FrameStats stats;
  FrameCap frame_cap;
};

// Brings the run up in its fixed order: start-up lines, the music kit with the module loaded, the
// assets, the music playing, the display mode, the intro's ray-cast scene. `device` other than
// kDefault replaces the kit's set-up screen (the capture plays on the offline device), as do
// --mute and --device. With --scene or --start the music starts at that order, and the clock is
// read once before the timeline so that the scenes that end before it show no frame. Every
// failure prints its message and ends the program with status 1.
void demo_start(DemoRun& run, MusicDevice device = MusicDevice::kDefault);

// The kit's position and timer, the machine's console, presentation of the frame and the
// screenshot writer: what the timeline reads and drives in the demo.
TimelineIo demo_timeline_io(DemoRun& run);

// Text mode, music stopped and closed, buffers released.
void demo_release(DemoRun& run);
// demo_release, then "fps::N.NN".
void demo_shutdown(DemoRun& run);

// The whole program on the machine given; returns the exit status of a normal end.
int demo_main(std::unique_ptr<Machine> machine, const DemoOptions& options = {});
