// The display in a browser page: the picture on show goes to the page's <canvas> (the page scales
// it with the 4:3 letterbox and nearest-neighbour pixels), and the page's key presses come in as
// the console's bytes. The page's side is `dimsk.canvas` and `dimsk.keys` in dimsk.js.
#include <emscripten.h>

#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/machine.h"

struct DisplayWindow {
  int width = 0, height = 0;
  std::vector<Pixel32> picture;  // the picture on show, read through the display's own view
  double last_shown_ms = -1e9;   // page time when the canvas last took a picture
};

namespace {

// The page shows what the canvas holds at its own refresh; pictures handed over faster are never
// seen, so the canvas takes one a refresh period at most (at 60 Hz, the usual rate).
constexpr double kRefreshPeriodMs = 1000.0 / 60.0;

// clang-format off
EM_JS(void, canvas_open, (int width, int height), { Module.dimsk.canvas.open(width, height); });
EM_JS(void, canvas_show, (const void* pixels, int width, int height), {
  Module.dimsk.canvas.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
EM_JS(void, canvas_close, (), { Module.dimsk.canvas.close(); });
EM_JS(int, page_key_next, (), { return Module.dimsk.keys.next(); });
EM_JS(void, page_set_title, (const char* title), { document.title = UTF8ToString(title); });
// clang-format on

}  // namespace

void DisplayWindowDeleter::operator()(DisplayWindow* window) const {
  canvas_close();
  delete window;
}

DisplaySession::~DisplaySession() = default;

bool display_window_set_mode(Machine& machine, const BiosMode& mode) {
  if (!machine.window) machine.window.reset(new DisplayWindow);
  DisplayWindow& w = *machine.window;
  w.width = mode.width;
  w.height = mode.height;
  w.picture.assign(static_cast<std::size_t>(w.width) * w.height, 0);
  canvas_open(w.width, w.height);
  display_show(machine, true);
  return true;
}

void display_set_title(Machine& machine, const char* title) {
  machine.window_title = title;
  page_set_title(title);
}

void display_events(Machine& machine) {
  if (!machine.window) return;
  for (int key = page_key_next(); key >= 0; key = page_key_next())
    machine.console.keys.push_back(static_cast<std::uint8_t>(key));
}

void display_show(Machine& machine, bool force) {
  if (!machine.window) return;
  DisplayWindow& w = *machine.window;
  const double now = emscripten_get_now();
  if (!force && now - w.last_shown_ms < kRefreshPeriodMs) return;
  if (!display_read_picture(machine, w.picture)) return;
  canvas_show(w.picture.data(), w.width, w.height);
  w.last_shown_ms = now;
}
