// The music kit: sound-device set-up, XM loading and playing, the playing position and timer.
// Plays on libxmp and outputs through SDL audio, or through its host's output (a browser's); the
// driver sees only these records and calls.
//
// Supports 16-bit stereo mixing at 4,000 to 49,170 Hz. Reverb, chorus and surround do not exist
// here: music_init refuses a configuration that asks for them, or for 8-bit or mono output.
// Position and timer describe the music that is audible now (samples the device has consumed),
// not the music being mixed ahead, and both answer at once from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Which device plays the music. Chosen on the set-up screen, or given by the host.
enum class MusicDevice : std::uint8_t {
  kDefault,  // the set-up screen's choice; without a terminal, SDL's default output, or no sound
             // when SDL has no output to open
  kSdlAudio,
  kNoSound,  // no output; the music's clock still runs in real time
  kOffline,  // time advances only when the host renders the next slice (capture, tests)
  kHost,     // the host mixes ahead for its own output and reports what that output consumed
};

struct MusicConfig {
  int mixing_rate = 0;       // Hz
  int bits = 0;              // 8 or 16 (only 16 is played)
  bool stereo = false;
  bool interpolation = false;
  int amplification = 0;     // percent; 100 is libxmp's own default amplification
  int panning = 0;           // percent of full stereo separation
  bool reverb = false;
  bool chorus = false;
  bool surround = false;
  int buffer_setting = 0;    // the device's buffer in bytes (4 bytes per stereo sample)
  bool setup_screen = false; // ask the user for the device before starting (only on a terminal)
  MusicDevice device = MusicDevice::kDefault;
  int sdl_output = -1;       // index of the SDL output device; -1: SDL's default
  std::string sdl_output_name; // SDL output device by name (with device kSdlAudio); empty: none
  // The offline device mixes ahead (1.5 s of music at most) on a thread of its own while the
  // host works, as a sound card's interrupt would; the samples, positions and times are the same
  // either way. A build without threads always mixes in the host's call.
  bool offline_mix_ahead = true;
};

struct ModuleFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The module file, open between module_file_open and module_file_close.
struct ModuleFile {
  std::unique_ptr<std::FILE, ModuleFileCloser> file;
};

// The loaded module with its samples. Only the kit sees inside; its users hold it through
// std::unique_ptr, whose deleter is the kit's module_free (it stops the music first when it is
// playing this module) and then the record's release.
struct XmModule;
template <>
struct std::default_delete<XmModule> {
  void operator()(XmModule* module) const;
};

// 44,100 Hz, 16-bit, stereo, interpolation on, amplification 100, panning 100, reverb, chorus
// and surround off, buffer setting 8192, set-up screen on, device chosen there.
void music_config_defaults(MusicConfig& config);
// Non-zero when a device is ready; 0 when the configuration cannot be played, the device asked
// for cannot be opened, or the user quits the set-up screen ("Indoor Music System v0.6", shown
// when setup_screen is on, the device is kDefault and standard input and output are a terminal).
int music_init(const MusicConfig& config);
// Why the last music_init returned 0, in a few words ("" after a success or a quit set-up screen).
const char* music_failure();
// What the last music_init or music_resume gave up and went on without, in a few words ("no
// sound output" when the default device had none; why the output would not reopen after a
// pause), "" when nothing: the music then keeps time with no device, and the caller says so.
const char* music_notice();
// The names of the SDL outputs, as --device-style choices; empty when SDL has no audio.
std::vector<std::string> music_output_names();

std::unique_ptr<ModuleFile> module_file_create();
int module_file_open(ModuleFile& file, const char* name);  // non-zero when open for reading
void module_file_close(ModuleFile& file);

std::unique_ptr<XmModule> xm_module_create();
int xm_load(XmModule& module, ModuleFile& file);  // 0 on success, a non-zero code otherwise
int module_upload_samples(XmModule& module);      // non-zero when the device holds the samples
int module_play(XmModule& module);                // non-zero when playing from order 0, row 0
// module_play from row 0 of `order` on (a place in the order list): position and timer then start
// at that order, row 0, time 0. 0 also when the order is past the end of the list.
int module_play_from(XmModule& module, int order);
// The music's length in milliseconds, and the order that a moment of it lies in (-1 past the end),
// as the player scans the module; both need the samples uploaded (0 and -1 before).
int module_duration_ms(XmModule& module);
int module_order_at(XmModule& module, int milliseconds);
void module_free(XmModule& module);

// Row in bits 0 to 7, order index in bits 8 to 15, of the music that is audible now.
std::uint16_t music_position();
// Time in 1/65,536 s of audible music since module_play; rises steadily, never jumps back.
std::uint32_t music_timer();
// After music_stop both keep the value they had when the music stopped; module_play starts them
// over from order 0, row 0 and time 0.

void music_stop();
void music_close();

// Pausing stops the device (a real output is closed, so nothing is heard or written while paused)
// and with it the timer, which counts played samples; resuming goes on from the same sample.
// Neither does anything unless the music plays; the offline and host-fed devices keep the host's
// pace.
void music_pause();
void music_resume();

// The offline device: hands out the next interleaved_stereo.size() / 2 stereo samples into the
// span (mixed there and then, or ahead: see offline_mix_ahead) and counts them as played. Position
// and timer then stand at the first sample the next call will hand out, so a host that reads them,
// draws, then renders one frame's samples sees each frame at its own start time. The same module
// and calls give the same bytes on every run. Writes silence when the offline device is not
// playing. An odd last element is left silent.
void music_offline_render(std::span<std::int16_t> interleaved_stereo);

// The host-fed device (a browser's audio output, which cannot call into the kit as it plays):
// the host mixes the next samples as its output needs them, exactly as music_offline_render does
// for the offline device, and reports how many stereo samples the output has consumed and how
// many nanoseconds ago that was. Position and timer follow the reports, running on in real time
// for at most one chunk (the buffer setting) past the last one, and never back.
void music_host_render(std::span<std::int16_t> interleaved_stereo);
std::uint64_t music_host_rendered();  // stereo samples mixed since module_play
void music_host_consumed(std::uint64_t samples, std::int64_t age_ns);
