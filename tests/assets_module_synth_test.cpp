// The instrument synthesizer: its own sine and power of two match the C library's, its tones loop
// without a seam, its hits die away, and its 16-bit scaling hits the asked peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/song_kit.h"
#include "tools/assets/synth.h"

namespace {

// Arguments to the sine are in turns, so 0.25 means a quarter circle and gives 1. The negative
// values and 123.456 reach outside one turn, where the reduction to a single cycle has to hold as
// well.
TEST(AssetsModuleSynth, SineAndPowerOfTwoMatchTheLibrary) {
  const double arguments[] = {0.0,   0.125, 0.25, 0.3,  0.5,     0.74,
                              0.999, 1.0,   -0.2, -3.7, 123.456, 1e-9};
  for (double turns : arguments)
    EXPECT_NEAR(synth_sine(turns), std::sin(turns * 6.283185307179586), 1e-11) << turns;
  const double exponents[] = {0.0, 0.5, 1.0, -1.0, 3.25, -7.9, 10.5, -0.001};
  // The ratio makes the tolerance relative. The results run from about 0.004 at -7.9 to about 1448
  // at 10.5, and one absolute limit would be too loose for the small ones or too tight for the
  // large.
  for (double x : exponents) EXPECT_NEAR(synth_exp2(x) / std::exp2(x), 1.0, 1e-12) << x;
}

// The frame after the last one is the loop's first. A seam shows as a jump or a kink there that
// the inside of the loop never has.
void expect_seamless(const ToneSpec& recipe, const char* what) {
  const SynthSignal tone = synth_tone(recipe);
  const int start = synth_tone_loop_start(recipe);
  const int length = synth_tone_loop_length(recipe);
  // The signal must stop exactly where the loop does, because at() below reads up to that frame
  // before it wraps. A failure here leaves this helper, while the test that called it goes on with
  // its next recipe.
  ASSERT_EQ(static_cast<int>(tone.size()), start + length) << what;
  // Continues past the end as a player would: with start 100 and length 50, index 150 reads frame
  // 100. It wraps once, which is enough for the two frames read beyond the end.
  auto at = [&](int i) { return i < start + length ? tone[i] : tone[i - length]; };
  double step = 0.0;
  double bend = 0.0;
  // The bounds keep i + 1 on the last frame of the loop, so these maxima come from inside it and
  // the seam cannot raise its own limit.
  for (int i = start + 1; i < start + length - 1; ++i) {
    step = std::max(step, std::fabs(at(i + 1) - at(i)));
    bend = std::max(bend, std::fabs(at(i + 1) - 2.0 * at(i) + at(i - 1)));
  }
  const int end = start + length;
  EXPECT_LE(std::fabs(at(end) - at(end - 1)), step) << what;
  // Second differences show a kink even where the values meet. Two of them span the seam, centred
  // on the last frame and on the first one after it.
  EXPECT_LE(std::fabs(at(end) - 2.0 * at(end - 1) + at(end - 2)), bend * 1.0001) << what;
  EXPECT_LE(std::fabs(at(end + 1) - 2.0 * at(end) + at(end - 1)), bend * 1.0001) << what;
  // A silent tone would pass every comparison above as 0 <= 0.
  EXPECT_GT(step, 0.0) << what << " is silent";
}

TEST(AssetsModuleSynth, TonesLoopWithoutASeam) {
  expect_seamless({.wave = SynthWave::kSaw,
                   .period = 128,
                   .loop_cycles = 16,
                   .detune = {0, 1, -1},
                   .harmonics = 40,
                   .cutoff_start = 9.0,
                   .cutoff_loop = 9.0},
                  "detuned saws");
  // The cutoff moves from 24 to 5 here, so a loop that began before the filter had settled would
  // show a seam.
  expect_seamless({.wave = SynthWave::kSaw,
                   .period = 128,
                   .loop_cycles = 2,
                   .harmonics = 48,
                   .cutoff_start = 24.0,
                   .cutoff_loop = 5.0,
                   .attack_frames = 3000,
                   .sub_octave = 0.6},
                  "bass with a filter attack and a sub octave");
  expect_seamless({.wave = SynthWave::kPulse,
                   .period = 64,
                   .loop_cycles = 8,
                   .detune = {0, 1},
                   .harmonics = 18,
                   .cutoff_start = 12.0,
                   .cutoff_loop = 12.0},
                  "pulse");
  // Taken as extra cycles per loop, the detunes give 20, 24, 30 and 40 cycles. That is 4:5:6:8, a
  // major triad with its octave, and each voice closes after a whole number of cycles.
  expect_seamless({.wave = SynthWave::kSaw,
                   .period = 128,
                   .loop_cycles = 20,
                   .detune = {0, 4, 10, 20},
                   .harmonics = 24,
                   .cutoff_start = 24.0,
                   .cutoff_loop = 6.0,
                   .attack_frames = 600},
                  "just-tuned chord");
}

TEST(AssetsModuleSynth, ToneRefusesALoopThatCannotClose) {
  EXPECT_THROW(synth_tone({.loop_cycles = 3}), std::invalid_argument);  // the sub octave needs even
  EXPECT_THROW(synth_tone({.period = 2}), std::invalid_argument);
  EXPECT_THROW(synth_tone({.detune = {}}), std::invalid_argument);
}

// Covers the half-open range from `from` up to `to`, which must not be empty, since the sum is
// divided by its length.
double rms(const SynthSignal& s, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(AssetsModuleSynth, HitsDieAway) {
  struct Case {
    const char* what;
    std::function<SynthSignal()> make;
  };
  const Case cases[] = {
      {"kick", [] { return synth_kick({}); }},
      {"snare", [] { return synth_noise_hit({.body_hz = 185.0, .body_weight = 0.8}); }},
      {"cymbal", [] { return synth_noise_hit({.metal_weight = 0.4, .length = 1.0}); }},
      {"tom", [] { return synth_sweep({}); }},
      {"bell",
       [] {
         return synth_bell(440.0, {{1.0, 1.0, 0.3}, {2.76, 0.5, 0.1}}, 1.5);
       }},
  };
  for (const Case& c : cases) {
    const SynthSignal s = c.make();
    // More than 100 frames gives at least 10 in each tenth, so neither RMS below runs over an
    // empty range.
    ASSERT_GT(s.size(), 100u) << c.what;
    const std::size_t tenth = s.size() / 10;
    const double head = rms(s, 0, tenth);
    // The next two limits are relative to the head, so the head needs an absolute floor of its
    // own.
    EXPECT_GT(head, 0.01) << c.what;
    EXPECT_LT(rms(s, s.size() - tenth, s.size()), 0.1 * head) << c.what;
    // A low RMS could still hide a last frame that steps audibly to silence. With a head of 0.2
    // the last frame must lie within 0.0002 of zero.
    EXPECT_LT(std::fabs(s.back()), 1e-3 * head) << c.what << " is cut off while sounding";
  }
}

TEST(AssetsModuleSynth, KickAndSweepFallInPitch) {
  // Count zero crossings in the first and a later stretch of 30 ms.
  auto crossings = [](const SynthSignal& s, int from) {
    const int frames = kSynthRate * 3 / 100;
    int count = 0;
    // Zero counts as positive, so a passage through -1, 0, 1 is one crossing. The signal must
    // reach 30 ms past `from`, which is 230 ms for the later stretch.
    for (int i = from + 1; i < from + frames; ++i) count += (s[i - 1] < 0.0) != (s[i] < 0.0);
    return count;
  };
  const SynthSignal kick = synth_kick({.click = 0.0});
  // The same steady pitch can differ by a crossing depending on where the stretch falls in its
  // cycle; the margin of 2 asks for a real drop.
  EXPECT_GT(crossings(kick, 0), crossings(kick, kSynthRate / 5) + 2);
  const SynthSignal zap = synth_sweep({.start_hz = 1600.0, .end_hz = 80.0, .sweep_time = 0.03});
  // Over 30 ms a steady 1600 Hz crosses zero 96 times and 80 Hz about 5 times. A factor of 3
  // leaves room for the fall that already happens within the first stretch.
  EXPECT_GT(crossings(zap, 0), 3 * crossings(zap, kSynthRate / 5));
}

TEST(AssetsModuleSynth, PcmScalesToTheAskedPeak) {
  const SynthSignal signal = {0.0, 0.5, -2.0, 1.0, -0.25};
  // The largest magnitude is the negative -2.0, so that frame sets the scale: 1.0 becomes 8191.75
  // and rounds to 8192. Truncation would miss these values by one.
  const std::vector<std::int16_t> pcm = synth_to_pcm(signal, 0.5);
  const std::vector<std::int16_t> expected = {0, 4096, -16384, 8192,
                                              -2048};  // 0.5 × 32767 = 16383.5
  EXPECT_EQ(pcm, expected);
  // Silence has no peak to divide by and must stay silence.
  EXPECT_EQ(synth_to_pcm({0.0, 0.0}, 0.9), (std::vector<std::int16_t>{0, 0}));
}

// The kit as the module carries it, in 16 bits: a loop that jumps, or a one-shot sample that
// stops while it still sounds, clicks on every note.
TEST(AssetsModuleSynth, KitSamplesNeverClick) {
  const std::vector<XmInstrument> kit = song_kit();
  ASSERT_EQ(kit.size(), static_cast<std::size_t>(kInstCount));
  for (const XmInstrument& inst : kit) {
    const std::vector<std::int16_t>& d = inst.sample.data;
    ASSERT_GT(d.size(), 2u) << inst.name;
    int step = 0;  // the largest step between neighbours anywhere in the sample
    // The 16-bit values are promoted to int before the subtraction, so even a swing of 65535 fits.
    for (std::size_t i = 1; i < d.size(); ++i) step = std::max(step, std::abs(d[i] - d[i - 1]));
    if (inst.sample.loop == XmLoop::kNone) {
      // 64 of 32767 is about -54 dB, a step to silence too small to matter.
      EXPECT_LE(std::abs(d.back()), 64) << inst.name << " is cut off while sounding";
      continue;
    }
    const std::size_t start = inst.sample.loop_start;
    const std::size_t end = start + inst.sample.loop_length;
    ASSERT_LE(end, d.size()) << inst.name;
    // The loop's end is exclusive: after frame end - 1 the player goes on with frame start. That
    // step may be no larger than one the sample already contains.
    EXPECT_LE(std::abs(d[start] - d[end - 1]), step) << inst.name << " jumps at its loop";
  }
}

}  // namespace
