// The DOS machine the engine runs on: conventional memory and the DPMI host, the video BIOS with
// its adapter memory, the display, the console and the clock, in one record the driver owns.
//
// Usage, the demo (a window that opens when a graphics mode is set and closes at the text mode):
//   std::unique_ptr<Machine> machine = machine_create_window();
//   Vbe vbe{machine.get()};                                      // video/vbe.h
//   VideoMode* mode = vbe_set_mode(vbe, 640, 480, 32);           // then 24, then 16
//   mode->frame_buffer += present_top_offset(bits);              // video/present.h
//   Presentation present{mode->frame_buffer, bits};
//   each frame: console_key_waiting(*machine), console_read_key(*machine) (the window's events
//               on the way), present_frame(present, frame), then display_show(*machine)
//   clock_hundredths(machine->clock); at the end vbe_restore_text_mode(vbe).
// Headless capture (no window; the adapter offers only the chosen depth, 0 for all three):
//   std::unique_ptr<Machine> machine = machine_create_memory(24);
//   console_push_keys(machine->console, "s");                    // scripted keys
//   clock_drive(machine->clock, hundredths_from_music);
//   display_read_picture(*machine, picture_640x480);             // platform/display.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dpmi.h"

struct Machine {
  Dpmi dpmi;
  BiosConfig config;
  BiosState bios;
  std::vector<std::uint8_t> video_memory = std::vector<std::uint8_t>(kVideoMemoryBytes);
  DisplayKind display = DisplayKind::kMemory;
  WindowOptions window_options;
  std::string window_title = "dimsk";
  // Why the window could not open, for the driver to say after its own message; empty otherwise.
  std::string display_failure;
  DisplaySession session;  // outlives the window
  std::unique_ptr<DisplayWindow, DisplayWindowDeleter> window;  // while a mode is set
  Console console;
  Clock clock;
};

// A machine with the given adapter and display; null when the BIOS data does not fit its ROM.
std::unique_ptr<Machine> machine_create(DisplayKind display, BiosConfig config);
// The demo's machine: the usual modes, shown in a window.
std::unique_ptr<Machine> machine_create_window(const WindowOptions& options = {});
// A headless machine; only_bits 16, 24 or 32 makes the adapter offer only that true-colour depth.
std::unique_ptr<Machine> machine_create_memory(int only_bits = 0);
