// The music kit: sound-device set-up, XM loading and playing, the playing position and timer.
// Plays on libxmp and outputs through SDL audio; the driver sees only these records and calls.
#pragma once

#include <cstdint>
#include <memory>

// Which device plays the music. Chosen on the set-up screen, or given by the host.
enum class MusicDevice : std::uint8_t {
  kDefault,  // the set-up screen's choice, or SDL audio when no terminal can ask
  kSdlAudio,
  kNoSound,  // no output; the music's clock still runs in real time
  kOffline,  // time advances only when the host renders the next slice (capture, tests)
};

struct MusicConfig {
  int mixing_rate = 0;       // Hz
  int bits = 0;              // 8 or 16
  bool stereo = false;
  bool interpolation = false;
  int amplification = 0;     // percent
  int panning = 0;           // percent of full stereo separation
  bool reverb = false;
  bool chorus = false;
  bool surround = false;
  int buffer_setting = 0;    // the device's buffer in bytes
  bool setup_screen = false; // ask the user for the device before starting
  MusicDevice device = MusicDevice::kDefault;
  int sdl_output = -1;       // index of the SDL output device; -1: SDL's default
};

// The module file, open between module_file_open and module_file_close.
struct ModuleFile;
// The loaded module with its samples.
struct XmModule;

void music_config_defaults(MusicConfig& config);
int music_init(const MusicConfig& config);  // non-zero when a device is ready

std::unique_ptr<ModuleFile> module_file_create();
int module_file_open(ModuleFile& file, const char* name);  // non-zero when open
void module_file_close(ModuleFile& file);

std::unique_ptr<XmModule> xm_module_create();
int xm_load(XmModule& module, ModuleFile& file);  // 0 on success
int module_upload_samples(XmModule& module);      // non-zero when the device holds the samples
int module_play(XmModule& module);                // non-zero when playing from order 0, row 0
void module_free(XmModule& module);

// Row in bits 0 to 7, order index in bits 8 to 15, of the music that is audible now.
std::uint16_t music_position();
// Time in 1/65,536 s since the kit's timer started; rises steadily, never jumps back.
std::uint32_t music_timer();

void music_stop();
void music_close();
