// The monitor behind the virtual adapter: it shows the linear frame buffer of the mode set, either
// in an SDL2 window or nowhere (memory), and lets the host read the picture on show.
#pragma once

#include <cstdint>
#include <span>

#include "core/types.h"

struct BiosMode;
struct Machine;

enum class DisplayKind { kMemory, kWindow };

inline constexpr int kScaleFit = -1;

// How the window shows the 640 x 480 display.
struct WindowOptions {
  bool fullscreen = false;  // open fullscreen on the desktop (F11 and Alt+Enter toggle it)
  // Window size in whole multiples of the mode; 0: the largest that fits the screen. Whatever the
  // size, the picture is shown at the largest whole multiple that fits, centred; kScaleFit scales
  // it to fill the window at any ratio instead.
  int scale = 0;
};

// The SDL video subsystem, initialised with the first window and kept until the machine goes:
// reconnecting to the display server at every mode set is slow and can fail.
struct DisplaySession {
  bool video_ready = false;
  DisplaySession() = default;
  DisplaySession(const DisplaySession&) = delete;
  DisplaySession& operator=(const DisplaySession&) = delete;
  ~DisplaySession();
};

// SDL handles of the window, defined where SDL is used.
struct DisplayWindow;
struct DisplayWindowDeleter {
  void operator()(DisplayWindow* window) const;
};

// The window's title: "dimsk", and what the demo adds to it (" - paused"). Kept for a window that
// opens later.
void display_set_title(Machine& machine, const char* title);

// Called by the BIOS when a graphics mode has been set (opens the window) or the text mode is back
// (closes it). False when the window cannot open; the BIOS then refuses the mode.
bool display_mode_changed(Machine& machine);

// The backend's part of display_mode_changed, defined beside each window backend (SDL, the
// browser's canvas): a graphics mode has been set on a machine that shows a window. Opens the
// window when there is none, fits the open one to the mode otherwise; false when it cannot.
bool display_window_set_mode(Machine& machine, const BiosMode& mode);

// Handles the window's events: keys into the console, resizing, Alt+Enter or F11 for fullscreen,
// closing. A resize or an exposure only marks the picture to be shown again by display_show.
// Never waits. Without a window it does nothing.
void display_events(Machine& machine);

// Shows the adapter memory in the window, as the monitor scans it: at once when force or when the
// window was resized or exposed, otherwise once a refresh period has passed since it was last
// shown (frames presented faster than the display refreshes are not all shown). Never waits.
// Without a window it does nothing.
void display_show(Machine& machine, bool force = false);

// What the monitor scans: the first shown pixel in adapter memory and the distance between lines.
struct DisplayView {
  const std::uint8_t* first = nullptr;
  std::size_t pitch = 0;  // bytes from one shown line to the next
  int width = 0, height = 0, bits = 0;
};
// False in text mode.
bool display_view(const Machine& machine, DisplayView& view);

// The picture on show, as Pixel32, row-major, in the mode's width x height (picture must hold
// exactly that many pixels). Honours the scan line length and the display start; 8-bit modes come
// out as grey levels of their index. False in text mode or when the size does not match.
bool display_read_picture(const Machine& machine, std::span<Pixel32> picture);
