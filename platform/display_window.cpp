// The SDL2 window of the display: it opens when a graphics mode is set and closes at the text
// mode, and shows the adapter memory scaled to the window with square pixels.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/machine.h"

struct DisplayWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;     // of the mode, and so of the texture
  int bits = 0;                  // of the mode
  std::vector<Pixel32> picture;  // 8-bit modes only: their indices as grey levels
  Uint64 last_refresh = 0;       // SDL performance counter at the last refresh
  Uint64 refresh_period = 0;     // performance counts per display refresh
  bool stale = false;            // resized or exposed since it was last shown
  bool fullscreen = false;
  bool fit = false;              // any ratio; otherwise whole multiples only, centred
};

namespace {

constexpr int kDefaultRefreshHz = 60;

void destroy(DisplayWindow* w) {
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->window) SDL_DestroyWindow(w->window);
  delete w;
}

// The largest whole multiple of the mode that fits the screen's usable area (the desktop without
// its panels), so the window opens as large as it can stay sharp.
int first_scale(int width, int height) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 1;
    usable.w = desktop.w;
    usable.h = desktop.h;
  }
  return std::max(1, std::min(usable.w / width, usable.h / height));
}

// Whole multiples stay sharp with the nearest texel, and every picture pixel covers the same
// number of screen pixels; the rest of the window stays black around the centred picture. Fitting
// at any ratio (asked for, or a window smaller than the mode) smooths to avoid uneven rows.
void choose_scale_mode(DisplayWindow& w) {
  int out_width = 0, out_height = 0;
  if (SDL_GetRendererOutputSize(w.renderer, &out_width, &out_height) != 0) return;
  const bool too_small = out_width < w.width || out_height < w.height;
  const bool integer = !w.fit && !too_small;
  SDL_RenderSetIntegerScale(w.renderer, integer ? SDL_TRUE : SDL_FALSE);
  const bool whole = integer || (out_width * w.height >= out_height * w.width
                                     ? out_height % w.height == 0   // height-limited
                                     : out_width % w.width == 0);   // width-limited
  SDL_SetTextureScaleMode(w.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

// The texture takes the adapter memory as it is, in the mode's own pixel format; only 8-bit
// modes, which have no palette here, go through a conversion.
Uint32 texture_format(int bits) {
  switch (bits) {
    case 24: return SDL_PIXELFORMAT_BGR24;   // bytes blue, green, red
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 15: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_RGB888;  // 32 bits: blue, green, red, unused fourth byte
  }
}

bool make_texture(DisplayWindow& w, int width, int height, int bits) {
  if (w.texture) SDL_DestroyTexture(w.texture);
  w.texture = SDL_CreateTexture(w.renderer, texture_format(bits), SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  if (!w.texture) return false;
  w.width = width;
  w.height = height;
  w.bits = bits;
  w.picture.assign(bits == 8 ? static_cast<std::size_t>(width) * height : 0, 0);
  // Logical size keeps the aspect ratio and letterboxes: pixels stay square at any window size.
  SDL_RenderSetLogicalSize(w.renderer, width, height);
  choose_scale_mode(w);
  return true;
}

using WindowHandle = std::unique_ptr<DisplayWindow, DisplayWindowDeleter>;

// SDL's stand-ins for a display (dummy, its evdev variant, offscreen) draw into memory nobody
// sees: they are no window.
bool shows_nothing(const char* video_driver) {
  const std::string name = video_driver != nullptr ? video_driver : "";
  return name == "dummy" || name == "offscreen" || name == "evdev";
}

bool variable_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What a user can do about the usual cause: no desktop session in this terminal.
std::string no_session_hint() {
  if (variable_set("DISPLAY") || variable_set("WAYLAND_DISPLAY")) return "";
  return " (DISPLAY and WAYLAND_DISPLAY are not set: run it in a desktop session, or render it "
         "with dimsk-capture)";
}

bool video_start(Machine& machine) {
  DisplaySession& session = machine.session;
  if (!session.video_ready) {
    // Without WAYLAND_DISPLAY there is no Wayland session to join, and asking libwayland anyway
    // makes it print a complaint of its own about XDG_RUNTIME_DIR.
    if (!variable_set("SDL_VIDEODRIVER") && !variable_set("WAYLAND_DISPLAY"))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      machine.display_failure = SDL_GetError() + no_session_hint();
      return false;
    }
    session.video_ready = true;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (shows_nothing(driver)) {
    machine.display_failure = std::string("SDL found only its \"") + driver +
                              "\" video driver, which shows no window" + no_session_hint();
    return false;
  }
  return true;
}

WindowHandle open_window(Machine& machine, int width, int height, int bits) {
  if (!video_start(machine)) return nullptr;
  const WindowOptions& options = machine.window_options;
  WindowHandle w(new DisplayWindow);
  w->fit = options.scale == kScaleFit;
  const int scale = options.scale > 0 ? options.scale : first_scale(width, height);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->fullscreen = options.fullscreen;
  w->window = SDL_CreateWindow(machine.window_title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width * scale, height * scale, flags);
  if (!w->window) machine.display_failure = SDL_GetError();
  if (w->fullscreen) SDL_ShowCursor(SDL_DISABLE);
  // No vsync: presenting must never hold up the frame loop; refreshes are paced by the clock.
  if (w->window) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED);
  if (w->window && !w->renderer)
    w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  if (w->window && !w->renderer) machine.display_failure = SDL_GetError();
  if (!w->renderer || !make_texture(*w, width, height, bits)) return nullptr;
  SDL_DisplayMode mode;
  const int hz = SDL_GetWindowDisplayMode(w->window, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate : kDefaultRefreshHz;
  w->refresh_period = SDL_GetPerformanceFrequency() / static_cast<Uint64>(hz);
  return w;
}

void refresh(Machine& machine, DisplayWindow& w) {
  DisplayView view;
  if (!display_view(machine, view)) return;
  if (w.bits == 8) {
    if (!display_read_picture(machine, w.picture)) return;
    SDL_UpdateTexture(w.texture, nullptr, w.picture.data(),
                      w.width * static_cast<int>(sizeof(Pixel32)));
  } else {
    SDL_UpdateTexture(w.texture, nullptr, view.first, static_cast<int>(view.pitch));
  }
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
  w.last_refresh = SDL_GetPerformanceCounter();
  w.stale = false;
}

void toggle_fullscreen(DisplayWindow& w) {
  w.fullscreen = !w.fullscreen;
  SDL_SetWindowFullscreen(w.window, w.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(w.fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

// A key as the DOS console reports it: escape 27, enter 13, letters and printable keys ASCII.
int console_byte(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym == SDLK_ESCAPE) return 27;
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return 13;
  if (sym == SDLK_BACKSPACE) return 8;
  if (sym == SDLK_TAB) return 9;
  if (sym >= 'a' && sym <= 'z') {
    const bool upper = ((key.mod & KMOD_SHIFT) != 0) != ((key.mod & KMOD_CAPS) != 0);
    return upper ? static_cast<int>(sym - 'a' + 'A') : static_cast<int>(sym);
  }
  if (sym >= ' ' && sym < 127) return static_cast<int>(sym);
  return -1;
}

}  // namespace

void DisplayWindowDeleter::operator()(DisplayWindow* window) const { destroy(window); }

DisplaySession::~DisplaySession() {
  if (video_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool display_window_set_mode(Machine& machine, const BiosMode& mode) {
  if (machine.window) return make_texture(*machine.window, mode.width, mode.height, mode.bits);
  machine.window = open_window(machine, mode.width, mode.height, mode.bits);
  if (!machine.window) return false;
  machine.display_failure.clear();
  display_show(machine, true);
  return true;
}

void display_set_title(Machine& machine, const char* title) {
  machine.window_title = title;
  if (machine.window) SDL_SetWindowTitle(machine.window->window, title);
}

void display_events(Machine& machine) {
  if (!machine.window) return;
  DisplayWindow& w = *machine.window;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: console_close(machine.console); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) console_close(machine.console);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) choose_scale_mode(w);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED)
          w.stale = true;
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        const bool alt_enter = key.sym == SDLK_RETURN && (key.mod & KMOD_ALT);
        if (alt_enter || key.sym == SDLK_F11) {
          if (!event.key.repeat) toggle_fullscreen(w);
          break;
        }
        const int byte = console_byte(key);
        if (byte >= 0) machine.console.keys.push_back(static_cast<std::uint8_t>(byte));
        break;
      }
      default: break;
    }
  }
}

void display_show(Machine& machine, bool force) {
  if (!machine.window) return;
  DisplayWindow& w = *machine.window;
  if (force || w.stale || SDL_GetPerformanceCounter() - w.last_refresh >= w.refresh_period)
    refresh(machine, w);
}
