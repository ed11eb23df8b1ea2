#include "tools/assets/synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kLn2 = 0.693147180559945309417232121458;
constexpr double kPcmFull = 32767.0;
// The classic cymbal of analogue drum machines: six square waves at these ratios.
constexpr double kMetalRatios[6] = {1.0, 1.4829, 1.8003, 2.5461, 2.6303, 3.8966};
// Butterworth damping: a resonance-free corner.
constexpr double kFlatDamping = 1.4142135623730951;
constexpr double kKickDrive = 1.6;
constexpr double kClickHalving = 0.002;  // seconds
constexpr double kClickCorner = 4000.0;  // Hz
constexpr std::uint32_t kClickSeed = 0x2545F491u;
constexpr double kHitAttack = 0.001;   // seconds
constexpr double kBellAttack = 0.002;  // seconds

double seconds_to_frames(double seconds) { return seconds * kSynthRate; }

int frame_count(double seconds) { return static_cast<int>(seconds_to_frames(seconds)); }

// The factor by which a level multiplied every frame halves in `seconds`.
double halving_factor(double seconds) { return synth_exp2(-1.0 / seconds_to_frames(seconds)); }

// xorshift32: the same noise on every machine, from the seed alone.
struct Noise {
  std::uint32_t state;
};

double noise_next(Noise& noise) {
  std::uint32_t x = noise.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noise.state = x;
  return static_cast<double>(static_cast<std::int32_t>(x)) / 2147483648.0;
}

// A state-variable filter in its zero-delay form, stable for every corner below half the rate.
struct Filter {
  double a1 = 0, a2 = 0, a3 = 0, damping = kFlatDamping;
  double s1 = 0, s2 = 0;
};

struct FilterOut {
  double low, band, high;
};

void filter_tune(Filter& filter, double corner_hz, double damping) {
  const double half_turns = std::min(corner_hz / kSynthRate, 0.49) * 0.5;
  const double g = synth_sine(half_turns) / synth_sine(half_turns + 0.25);  // tan(π f / rate)
  filter.damping = damping;
  filter.a1 = 1.0 / (1.0 + g * (g + damping));
  filter.a2 = g * filter.a1;
  filter.a3 = g * filter.a2;
}

FilterOut filter_step(Filter& f, double in) {
  const double v3 = in - f.s2;
  const double v1 = f.a1 * f.s1 + f.a2 * v3;
  const double v2 = f.s2 + f.a2 * f.s1 + f.a3 * v3;
  f.s1 = 2.0 * v1 - f.s1;
  f.s2 = 2.0 * v2 - f.s2;
  return {v2, v1, in - f.damping * v1 - v2};
}

// A hit cut off while still sounding clicks: every one ends in a fade to silence over its last
// fifth.
void fade_tail(SynthSignal& signal) {
  const std::size_t fade = signal.size() / 5;
  const std::size_t start = signal.size() - fade;
  for (std::size_t i = 0; i < fade; ++i) {
    const double left = 1.0 - static_cast<double>(i + 1) / static_cast<double>(fade);
    signal[start + i] *= left * left;
  }
}

// The linear rise over a hit's first `attack` frames that keeps it from clicking in.
double attack_rise(int i, int attack) { return i < attack ? static_cast<double>(i) / attack : 1.0; }

// One frame further along a cycle at `hz`, the phase kept in [0, 1).
void phase_step(double& phase, double hz) {
  phase += hz / kSynthRate;
  phase -= std::floor(phase);
}

// tanh by its Padé form: soft saturation without the C library.
double soft_clip(double x) {
  const double c = std::clamp(x, -3.0, 3.0);
  return c * (27.0 + c * c) / (27.0 + 9.0 * c * c);
}

double harmonic_weight(SynthWave wave, int k) {
  switch (wave) {
    case SynthWave::kSaw:
      return 1.0 / k;
    case SynthWave::kSquare:
      return k % 2 == 1 ? 1.0 / k : 0.0;
    case SynthWave::kPulse:
      return synth_sine(k * 0.125) / k;  // a quarter duty cycle
    case SynthWave::kTriangle:
      return k % 2 == 1 ? (k % 4 == 1 ? 1.0 : -1.0) / (static_cast<double>(k) * k) : 0.0;
    case SynthWave::kSine:
      return k == 1 ? 1.0 : 0.0;
  }
  return 0.0;
}

// A second-order low-pass's magnitude at harmonic k for a corner at harmonic `cutoff`.
double lowpass_gain(int k, double cutoff) {
  const double r = k / cutoff;
  return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

}  // namespace

double synth_sine(double turns) {
  double x = turns - std::floor(turns);
  if (x >= 0.5) x -= 1.0;
  if (x > 0.25) x = 0.5 - x;
  if (x < -0.25) x = -0.5 - x;
  const double a = x * kTwoPi;
  const double a2 = a * a;
  double term = a;
  double sum = a;
  for (int n = 1; n <= 8; ++n) {
    term *= -a2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

double synth_exp2(double x) {
  const double whole = std::floor(x);
  const double y = (x - whole) * kLn2;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 20; ++n) {
    term *= y / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(whole));
}

std::vector<std::int16_t> synth_to_pcm(const SynthSignal& signal, double peak) {
  double largest = 0.0;
  for (double v : signal) largest = std::max(largest, std::fabs(v));
  const double scale = largest > 0.0 ? peak * kPcmFull / largest : 0.0;
  std::vector<std::int16_t> pcm(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) {
    const double v = signal[i] * scale;
    const double r = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
    pcm[i] = static_cast<std::int16_t>(std::clamp(r, -kPcmFull, kPcmFull));
  }
  return pcm;
}

int synth_tone_loop_start(const ToneSpec& recipe) { return recipe.attack_frames; }

int synth_tone_loop_length(const ToneSpec& recipe) { return recipe.period * recipe.loop_cycles; }

SynthSignal synth_tone(const ToneSpec& recipe) {
  if (recipe.period < 4 || recipe.loop_cycles < 2 || recipe.loop_cycles % 2 != 0 ||
      recipe.detune.empty() || recipe.attack_frames < 0)
    throw std::invalid_argument("tone: period, loop cycles or attack out of range");
  const int loop = synth_tone_loop_length(recipe);
  // Above half the sample's own rate a harmonic would fold back.
  const int top = std::min(recipe.harmonics, recipe.period / 2 - 1);
  std::vector<double> table(loop);
  for (int i = 0; i < loop; ++i) table[i] = synth_sine(static_cast<double>(i) / loop);

  const int voices = static_cast<int>(recipe.detune.size());
  std::vector<double> weights(top + 1);
  auto set_weights = [&](double cutoff) {
    for (int k = 1; k <= top; ++k)
      weights[k] = harmonic_weight(recipe.wave, k) * lowpass_gain(k, cutoff);
  };
  set_weights(recipe.cutoff_loop);

  const int frames = recipe.attack_frames + loop;
  SynthSignal out(frames);
  for (int i = 0; i < frames; ++i) {
    if (i < recipe.attack_frames) {
      const double left = 1.0 - static_cast<double>(i) / recipe.attack_frames;
      set_weights(recipe.cutoff_loop +
                  (recipe.cutoff_start - recipe.cutoff_loop) * left * left * left);
    } else if (i == recipe.attack_frames) {
      set_weights(recipe.cutoff_loop);
    }
    double sum = 0.0;
    for (int v = 0; v < voices; ++v) {
      const std::int64_t cycles = recipe.loop_cycles + recipe.detune[v];
      // Spread the voices' starting phases so their first cycles do not add up in one peak.
      const std::int64_t offset = static_cast<std::int64_t>(v) * loop / (voices + 1);
      const std::int64_t step = (i * cycles + offset) % loop;
      // A voice above the written pitch folds back at a lower harmonic.
      const int voice_top =
          static_cast<int>(std::min<std::int64_t>(top, (loop - 1) / (2 * cycles)));
      for (int k = 1; k <= voice_top; ++k) sum += weights[k] * table[(step * k) % loop];
    }
    if (recipe.sub_octave > 0.0) {
      const std::int64_t sub = (static_cast<std::int64_t>(i) * (recipe.loop_cycles / 2)) % loop;
      sum += recipe.sub_octave * table[sub];
    }
    out[i] = sum / voices;
  }
  return out;
}

SynthSignal synth_kick(const KickSpec& recipe) {
  // A driven sine sweep, with a burst of filtered noise for the beater's click.
  SynthSignal out = synth_sweep({.start_hz = recipe.start_hz,
                                 .end_hz = recipe.end_hz,
                                 .sweep_time = recipe.sweep_time,
                                 .decay_time = recipe.decay_time,
                                 .drive = kKickDrive,
                                 .length = recipe.length});
  const double click_decay = halving_factor(kClickHalving);
  Noise noise{kClickSeed};
  Filter click_filter;
  filter_tune(click_filter, kClickCorner, kFlatDamping);
  double click_level = recipe.click;
  for (double& v : out) {
    v += filter_step(click_filter, noise_next(noise)).low * click_level;
    click_level *= click_decay;
  }
  return out;
}

SynthSignal synth_noise_hit(const NoiseHitSpec& recipe) {
  const int frames = frame_count(recipe.length);
  SynthSignal out(frames);
  Noise noise{recipe.seed};
  Filter high;
  Filter low;
  filter_tune(high, recipe.highpass_hz, kFlatDamping);
  filter_tune(low, recipe.lowpass_hz, kFlatDamping);
  const double noise_decay = halving_factor(recipe.noise_decay);
  const double body_decay = halving_factor(recipe.body_decay);
  const int attack = frame_count(recipe.attack_time);
  double noise_level = 1.0;
  double body_level = recipe.body_weight;
  double body_phase = 0.0;
  double metal_phase[6] = {};
  for (int i = 0; i < frames; ++i) {
    double source = noise_next(noise);
    if (recipe.metal_weight > 0.0) {
      double metal = 0.0;
      for (int m = 0; m < 6; ++m) {
        metal += metal_phase[m] < 0.5 ? 1.0 : -1.0;
        phase_step(metal_phase[m], recipe.metal_hz * kMetalRatios[m]);
      }
      source = source * (1.0 - recipe.metal_weight) + metal * recipe.metal_weight / 6.0;
    }
    const double shaped = filter_step(low, filter_step(high, source).high).low;
    double v = shaped * noise_level * attack_rise(i, attack);
    if (recipe.body_hz > 0.0) {
      v += synth_sine(body_phase) * body_level;
      // The body sinks a little in pitch as it dies, like a struck skin.
      phase_step(body_phase, recipe.body_hz * (0.85 + 0.15 * body_level / recipe.body_weight));
      body_level *= body_decay;
    }
    out[i] = v;
    noise_level *= noise_decay;
  }
  fade_tail(out);
  return out;
}

SynthSignal synth_sweep(const SweepSpec& recipe) {
  const int frames = frame_count(recipe.length);
  SynthSignal out(frames);
  const double sweep = halving_factor(recipe.sweep_time);
  const double decay = halving_factor(recipe.decay_time);
  const int attack = frame_count(kHitAttack);
  const double norm = soft_clip(recipe.drive);
  double distance = recipe.start_hz - recipe.end_hz;
  double level = 1.0;
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    out[i] = soft_clip(recipe.drive * synth_sine(phase)) / norm * level * attack_rise(i, attack);
    phase_step(phase, recipe.end_hz + distance);
    distance *= sweep;
    level *= decay;
  }
  fade_tail(out);
  return out;
}

SynthSignal synth_riser(const RiserSpec& recipe) {
  const int frames = frame_count(recipe.length);
  SynthSignal out(frames);
  Noise noise{recipe.seed};
  Filter band;
  // The corner climbs in equal musical steps: log2(end / start) octaves over the length.
  double octaves = 0.0;
  for (double r = recipe.end_hz / recipe.start_hz; r >= 2.0; r /= 2.0) octaves += 1.0;
  const int fade = frame_count(0.02);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    if (i % 64 == 0) filter_tune(band, recipe.start_hz * synth_exp2(octaves * t), 0.5);
    const double tail = i >= frames - fade ? static_cast<double>(frames - i) / fade : 1.0;
    out[i] = filter_step(band, noise_next(noise)).band * t * t * tail;
  }
  return out;
}

SynthSignal synth_bell(double fundamental_hz, const std::vector<BellPartial>& partials,
                       double length) {
  const int frames = frame_count(length);
  SynthSignal out(frames, 0.0);
  const int attack = frame_count(kBellAttack);
  for (const BellPartial& partial : partials) {
    const double hz = fundamental_hz * partial.ratio;
    if (hz >= 0.5 * kSynthRate) continue;  // above half the rate it would fold back
    const double decay = halving_factor(partial.decay_time);
    double level = partial.weight;
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
      out[i] += synth_sine(phase) * level * attack_rise(i, attack);
      phase_step(phase, hz);
      level *= decay;
    }
  }
  fade_tail(out);
  return out;
}
