// The pulled output on SDL audio.
#include <SDL.h>

#include "ims/output.h"

namespace {

// Like the sound card it stands for, there is one.
struct SdlOutput {
  bool started = false;  // the SDL audio subsystem is ours to quit
  SDL_AudioDeviceID device = 0;
  OutputFill fill = nullptr;
  void* user = nullptr;
};

// Never destroyed, as the kit that it plays for: its thread may still ask while the process ends.
SdlOutput& sdl_output() {
  static SdlOutput* const instance = new SdlOutput;
  return *instance;
}

void sdl_callback(void* userdata, Uint8* stream, int length) {
  const SdlOutput& o = *static_cast<SdlOutput*>(userdata);
  o.fill(o.user, std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

}  // namespace

bool output_start(std::string& failure) {
  SdlOutput& o = sdl_output();
  if (o.started) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure = std::string("SDL audio: ") + SDL_GetError();
    return false;
  }
  o.started = true;
  return true;
}

bool output_started() { return sdl_output().started; }

std::vector<std::string> output_names() {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    names.emplace_back(name != nullptr ? name : "?");
  }
  return names;
}

bool output_open(const std::string& wanted_name, int index, std::uint32_t rate,
                 std::uint32_t& chunk, OutputFill fill, void* user, std::string& failure) {
  SdlOutput& o = sdl_output();
  if (!output_start(failure)) return false;
  const char* name = !wanted_name.empty() ? wanted_name.c_str()
                     : index >= 0         ? SDL_GetAudioDeviceName(index, 0)
                                          : nullptr;
  if (index >= 0 && name == nullptr) return false;
  o.fill = fill;
  o.user = user;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(chunk);
  want.callback = sdl_callback;
  want.userdata = &o;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts if the hardware differs.
  o.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (o.device == 0) {
    failure = std::string("sound output ") + (name ? "\"" + std::string(name) + "\"" : "") +
              (name ? " " : "") + "cannot be opened: " + SDL_GetError();
    return false;
  }
  chunk = have.samples;
  return true;
}

bool output_opened() { return sdl_output().device != 0; }

void output_resume() { SDL_PauseAudioDevice(sdl_output().device, 0); }

void output_pause() {
  const SDL_AudioDeviceID device = sdl_output().device;
  if (device == 0) return;
  // Locking waits for a callback in progress; once paused, none starts again.
  SDL_LockAudioDevice(device);
  SDL_PauseAudioDevice(device, 1);
  SDL_UnlockAudioDevice(device);
}

void output_close() {
  SdlOutput& o = sdl_output();
  if (o.device != 0) SDL_CloseAudioDevice(o.device);
  o.device = 0;
}

void output_quit() {
  SdlOutput& o = sdl_output();
  output_close();
  if (o.started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  o.started = false;
}
