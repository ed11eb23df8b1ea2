// The synthesizer of the module's instruments: band-limited additive tones that loop seamlessly,
// filtered noise, pitched sweeps and inharmonic bells. Every value comes from IEEE add, multiply,
// divide and square root on doubles in a fixed order and from integer noise, never from the
// C library's transcendental functions, so a build gives the same samples on every machine.
#pragma once

#include <cstdint>
#include <vector>

// Every sample is made to sound its written pitch when played at this rate, which is the rate at
// which an XM player plays C-4 with a relative note of +24 (four times 8363 Hz).
inline constexpr int kSynthRate = 33452;
inline constexpr int kSynthRelativeNote = 24;

// A sound at the synthesis rate, in floating point, before it is scaled to 16 bits.
using SynthSignal = std::vector<double>;

// sin(2π·turns) and 2^x, accurate to about 1e-12.
double synth_sine(double turns);
double synth_exp2(double x);

// 16-bit frames scaled so that the largest magnitude becomes `peak` (0 to 1 of full scale),
// rounded half away from zero.
std::vector<std::int16_t> synth_to_pcm(const SynthSignal& signal, double peak);

enum class SynthWave : std::uint8_t { kSaw, kSquare, kPulse, kTriangle, kSine };

// A periodic tone built from harmonics. Voices are detuned by whole cycles over the loop, so the
// last period × loop_cycles frames repeat exactly and the loop has no seam. Before the loop,
// attack_frames of the same tone open with a brighter or darker low-pass than the loop's.
struct ToneSpec {
  SynthWave wave = SynthWave::kSaw;
  int period = 128;               // frames per cycle at the written pitch
  int loop_cycles = 2;            // cycles of the written pitch in the loop
  std::vector<int> detune = {0};  // each voice's extra cycles over the loop (0 is in tune)
  int harmonics = 32;             // the highest harmonic kept
  double cutoff_start = 32.0;     // low-pass corner, as a harmonic number, at the first frame
  double cutoff_loop = 32.0;      // ... from the loop on
  int attack_frames = 0;
  double sub_octave = 0.0;  // weight of a sine an octave below (bass weight)
};
SynthSignal synth_tone(const ToneSpec& recipe);
// The frame at which the loop of synth_tone(recipe) begins, and its length.
int synth_tone_loop_start(const ToneSpec& recipe);
int synth_tone_loop_length(const ToneSpec& recipe);

// Drums and effects, one hit each at the synthesis rate. Times are in seconds.
struct KickSpec {
  double start_hz = 160.0;   // pitch of the first frame
  double end_hz = 44.0;      // pitch the sweep falls to
  double sweep_time = 0.04;  // time for the distance to the end pitch to halve
  double decay_time = 0.18;  // time for the level to halve
  double click = 0.3;        // weight of the noise click at the start
  double length = 0.6;
};
SynthSignal synth_kick(const KickSpec& recipe);

struct NoiseHitSpec {
  double body_hz = 0.0;      // pitched body under the noise; 0 for none
  double body_decay = 0.05;  // halving time of the body
  double body_weight = 0.0;
  double noise_decay = 0.1;   // halving time of the noise
  double highpass_hz = 2000;  // the noise's filter: high-pass corner ...
  double lowpass_hz = 16000;  // ... and low-pass corner
  double metal_weight = 0.0;  // weight of the six detuned square waves (cymbal shimmer)
  double metal_hz = 400.0;    // their base pitch
  double attack_time = 0.0;   // linear rise at the start (soft hits, swells)
  double length = 0.3;
  std::uint32_t seed = 1;
};
SynthSignal synth_noise_hit(const NoiseHitSpec& recipe);

// A sine whose pitch glides from start_hz to end_hz on an exponential curve (toms, zaps).
struct SweepSpec {
  double start_hz = 300.0;
  double end_hz = 100.0;
  double sweep_time = 0.08;  // time for the distance to the end pitch to halve
  double decay_time = 0.15;
  double drive = 1.0;  // above 1 folds the sine toward a square for a harder tone
  double length = 0.5;
};
SynthSignal synth_sweep(const SweepSpec& recipe);

// Noise through a band-pass whose centre rises from start_hz by whole octaves toward end_hz
// while the level swells: the rush before a new section.
struct RiserSpec {
  double start_hz = 300.0;
  double end_hz = 8000.0;
  double length = 2.5;
  std::uint32_t seed = 7;
};
SynthSignal synth_riser(const RiserSpec& recipe);

// Inharmonic partials, each decaying at its own rate, over a fundamental that sounds the written
// pitch at the synthesis rate.
struct BellPartial {
  double ratio;  // frequency over the fundamental
  double weight;
  double decay_time;  // halving time
};
SynthSignal synth_bell(double fundamental_hz, const std::vector<BellPartial>& partials,
                       double length);
