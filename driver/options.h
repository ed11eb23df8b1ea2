// The demo's command line: where the presentation starts, the window, the sound, a frame-rate cap.
// Without arguments the demo plays the whole presentation in its own window, as it always has.
#pragma once

#include <string>

#include "platform/display.h"

struct DemoOptions {
  int scene = 0;        // --scene: 1 to 9, start where that scene begins; 0: from the start
  int start_ms = -1;    // --start: music time in milliseconds; -1: from the start
  WindowOptions window; // --fullscreen, --scale
  int max_fps = 0;      // --max-fps: a cap on presented frames per second; 0: uncapped
  bool mute = false;    // --mute: no sound device; the music keeps time silently
  std::string device;   // --device: the SDL sound output by name; empty: the usual choice
};

enum class OptionsVerdict { kRun, kHelp, kVersion, kError };

// Fills options from argv. kError leaves the reason in `message`, a line.
OptionsVerdict demo_options_parse(int argc, const char* const* argv, DemoOptions& options,
                                  std::string& message);

extern const char* const kDemoUsage;
extern const char* const kDemoVersion;
// The keys, as the line written once the window is up says them.
extern const char* const kDemoKeysLine;
