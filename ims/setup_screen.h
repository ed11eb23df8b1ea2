// The kit's set-up screen in the terminal: the banner, the sound devices to choose from, Enter to
// start, Escape, q, Ctrl-C or Ctrl-D to quit. The key handling and the text are separate from the
// terminal so that both can be exercised without one.
#pragma once

#include <string>
#include <vector>

#include "ims/ims.h"

struct SetupEntry {
  std::string label;
  MusicDevice device = MusicDevice::kNoSound;
  int sdl_output = -1;  // index of the SDL output; -1: SDL's default
};

struct SetupScreen {
  std::vector<SetupEntry> entries;
  int selected = 0;
};

enum class SetupAction { kNone, kStart, kQuit };

// Keys as the terminal gives them, with the arrow keys' escape sequences already decoded.
enum SetupKey : int {
  kSetupKeyUp = 0x100,
  kSetupKeyDown = 0x101,
  kSetupKeyEnter = '\n',
  kSetupKeyEscape = 27,
  kSetupKeyInterrupt = 3,   // Ctrl-C
  kSetupKeyEndOfInput = 4,  // Ctrl-D
};

// With SDL audio: SDL's default output, each named output, and no sound, the default output
// selected. Without it: no sound alone.
SetupScreen setup_screen_create(bool sdl_audio, const std::vector<std::string>& sdl_outputs);
// Moves the selection (arrows, or a digit picks an entry) or ends the screen.
SetupAction setup_screen_key(SetupScreen& screen, int key);
// The whole screen as it is drawn: banner, entries with the selection marked, the keys.
std::string setup_screen_text(const SetupScreen& screen);
// Runs the screen on the terminal of standard input and output. kStart with the selected entry,
// or kQuit; kQuit too when the terminal cannot be put into raw mode or input ends.
SetupAction setup_screen_ask(SetupScreen& screen);
