// The pulled sound output under the kit: a device that asks for its next chunk from its own
// thread, as a sound card's interrupt would. SDL audio on the desktop; a build without one (a
// browser, where the host feeds the kit instead) links an output that offers no device.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Called from the output's thread with the next chunk to fill, interleaved stereo.
using OutputFill = void (*)(void* user, std::span<std::int16_t> interleaved_stereo);

// Starts the output subsystem (nothing when it runs); false with the reason when there is none.
bool output_start(std::string& failure);
bool output_started();
// The names of the outputs; after output_start.
std::vector<std::string> output_names();
// Opens the output named `name`, or else number `index`, or else (empty name, index -1) the
// default one, for 16-bit stereo at `rate`, paused. `chunk` is the stereo samples per request
// wanted, and on success the ones granted. The device takes the samples as mixed: the output
// converts when the hardware differs, so the clock counts them one for one.
bool output_open(const std::string& name, int index, std::uint32_t rate, std::uint32_t& chunk,
                 OutputFill fill, void* user, std::string& failure);
bool output_opened();
void output_resume();
// Returns once no fill is running; none starts again until output_resume.
void output_pause();
// Closes the device; output_quit closes the subsystem too.
void output_close();
void output_quit();
