/*
 * Builds the instruments that the song's patterns play, synthesising every sample from the numbers
 * written here. A signal passes through one_shot, which turns it into PCM and sets its tuning;
 * looped_tone adds a loop for tones that must last, and instrument wraps the sample with its level
 * and panning. On top of that, drum leaves the note to run out with its sample, while held and
 * struck add a volume envelope and a fadeout. song_kit calls these in turn and adjusts a few
 * results afterwards, so the order of its steps matters.
 */
#include "tools/assets/song_kit.h"

#include <string>
#include <utility>

#include "tools/assets/synth.h"

namespace {

// Samples are scaled a little below full scale so that interpolation never overshoots.
constexpr double kSamplePeak = 0.95;
// The written pitch of every tonal sample: one cycle in this many frames at the synthesis rate.
constexpr int kTonePeriod = 128;
constexpr std::uint8_t kCentre = 128;
// The arpeggio sits left, across from the hats; the lead a little left of the centre, across from
// its second voice.
constexpr std::uint8_t kPluckPanning = 0x30;
// Heard on the lead channel only: write_lead sets a panning of its own on every note of the second
// voice, which plays the same instrument.
constexpr std::uint8_t kLeadPanning = 0x60;
// The fade counts down from 32768, so 32768 / 2048 = 16 ticks, or under three rows at six ticks a
// row.
constexpr std::uint16_t kBellFadeout = 2048;  // silent 16 ticks after its key is released

// Every sample gets the same relative note, so tonal signals agree in pitch only if they are
// synthesised with the same period. Level and panning are left for instrument to fill in.
XmSample one_shot(const char* name, const SynthSignal& signal) {
  XmSample sample;
  sample.name = name;
  sample.data = synth_to_pcm(signal, kSamplePeak);
  sample.relative_note = kSynthRelativeNote;
  return sample;
}

// The PCM data and both loop points must come from the same recipe: a loop that does not match the
// data it was computed for would click or drift in pitch on held notes.
XmSample looped_tone(const char* name, const ToneSpec& recipe) {
  XmSample sample = one_shot(name, synth_tone(recipe));
  sample.loop = XmLoop::kForward;
  sample.loop_start = static_cast<std::uint32_t>(synth_tone_loop_start(recipe));
  sample.loop_length = static_cast<std::uint32_t>(synth_tone_loop_length(recipe));
  return sample;
}

// Sets volume and panning after the move, so whatever the sample carried in those two fields is
// replaced.
XmInstrument instrument(const char* name, XmSample sample, std::uint8_t volume,
                        std::uint8_t panning) {
  XmInstrument inst;
  inst.name = name;
  inst.sample = std::move(sample);
  inst.sample.volume = volume;
  inst.sample.panning = panning;
  return inst;
}

XmInstrument drum(const char* name, const SynthSignal& signal, std::uint8_t volume,
                  std::uint8_t panning) {
  return instrument(name, one_shot(name, signal), volume, panning);
}

// A held tone: rises over `attack` ticks, settles to `level` by `settle`, holds until the key is
// released, then fades by `fadeout` per tick.
XmInstrument held(const char* name, const ToneSpec& recipe, std::uint8_t volume,
                  std::uint16_t attack, std::uint16_t settle, std::uint16_t level,
                  std::uint16_t fadeout) {
  XmInstrument inst = instrument(name, looped_tone(name, recipe), volume, kCentre);
  // Times are in ticks and must rise, so attack has to stay below settle; levels run from 0 to 64.
  inst.volume_envelope.points = {{0, 0}, {attack, 64}, {settle, level}};
  // A zero-based index, here the third and last point. Nothing follows it, so after a release the
  // envelope stays at level and the fadeout alone brings the note to silence.
  inst.volume_envelope.sustain = 2;
  inst.fadeout = fadeout;
  return inst;
}

// A struck tone: dies away by itself along the envelope, whether or not the key is held.
XmInstrument struck(const char* name, const ToneSpec& recipe, std::uint8_t volume,
                    std::vector<XmEnvelopePoint> envelope) {
  XmInstrument inst = instrument(name, looped_tone(name, recipe), volume, kCentre);
  // The envelope has to end at 0: the sample loops for ever and the patterns send no key off on
  // the arpeggio and accent channels, so nothing else would end the note.
  inst.volume_envelope.points = std::move(envelope);
  // Acts only after a key off, and then silences the note in 32768 / 4096 = 8 ticks, wherever the
  // envelope stands.
  inst.fadeout = 4096;
  return inst;
}

// The whole chord is one sample, so a pattern writes only the root and picks the minor or the
// major instrument. A third of 4 gives 24 / 20 = 6/5, the minor third; 5 gives 25 / 20 = 5/4, the
// major.
ToneSpec stab_chord(int third) {
  // Just intonation over a loop of twenty cycles of the root: 20 : 24 (or 25) : 30 : 40 gives
  // root, minor (or major) third, fifth and octave, each a whole number of cycles.
  ToneSpec recipe;
  recipe.wave = SynthWave::kSaw;
  recipe.period = kTonePeriod;
  recipe.loop_cycles = 20;
  // Cycles each voice adds to the loop's twenty, not cents. Whole numbers keep every voice in
  // phase where the loop joins.
  recipe.detune = {0, third, 10, 20};
  recipe.harmonics = 24;
  recipe.cutoff_start = 24.0;
  recipe.cutoff_loop = 6.0;
  recipe.attack_frames = 6000;
  return recipe;
}

}  // namespace

// Pattern cells name instruments by number, so the pushes must follow the numbering of the kInst
// constants; inserting or swapping one makes every later number play the wrong sound. The levels
// come from kInstLevel, the table by which play in song.cpp also scales its velocities.
std::vector<XmInstrument> song_kit() {
  std::vector<XmInstrument> kit;
  // Only saves reallocations; it does not check that the number of pushes matches.
  kit.reserve(kInstCount);

  kit.push_back(drum("kick", synth_kick({}), kInstLevel[kInstKick], kCentre));
  kit.push_back(drum("snare",
                     synth_noise_hit({.body_hz = 185.0,
                                      .body_decay = 0.05,
                                      .body_weight = 0.8,
                                      .noise_decay = 0.09,
                                      .highpass_hz = 1200.0,
                                      .lowpass_hz = 14000.0,
                                      .length = 0.35,
                                      .seed = 2}),
                     kInstLevel[kInstSnare], 120));
  kit.push_back(drum("closed hat",
                     synth_noise_hit({.noise_decay = 0.045,
                                      .highpass_hz = 7500.0,
                                      .lowpass_hz = 15000.0,
                                      .metal_weight = 0.5,
                                      .metal_hz = 420.0,
                                      .length = 0.12,
                                      .seed = 3}),
                     kInstLevel[kInstClosedHat], 200));
  // In the groove and the drive, a closed hat on row 15 of every second bar cuts off the open one
  // struck on row 14, because both play on the hat channel.
  kit.push_back(drum("open hat",
                     synth_noise_hit({.noise_decay = 0.16,
                                      .highpass_hz = 6500.0,
                                      .lowpass_hz = 15000.0,
                                      .metal_weight = 0.5,
                                      .metal_hz = 420.0,
                                      .length = 0.6,
                                      .seed = 5}),
                     kInstLevel[kInstOpenHat], 200));
  kit.push_back(drum("crash",
                     synth_noise_hit({.noise_decay = 0.55,
                                      .highpass_hz = 4000.0,
                                      .lowpass_hz = 15500.0,
                                      .metal_weight = 0.35,
                                      .metal_hz = 350.0,
                                      .length = 2.5,
                                      .seed = 11}),
                     kInstLevel[kInstCrash], 70));
  kit.push_back(drum("tom",
                     synth_sweep({.start_hz = 220.0,
                                  .end_hz = 110.0,
                                  .sweep_time = 0.06,
                                  .decay_time = 0.16,
                                  .drive = 1.3,
                                  .length = 0.6}),
                     kInstLevel[kInstTom], 110));
  kit.push_back(drum("zap",
                     synth_sweep({.start_hz = 1600.0,
                                  .end_hz = 80.0,
                                  .sweep_time = 0.03,
                                  .decay_time = 0.08,
                                  .drive = 2.0,
                                  .length = 0.3}),
                     kInstLevel[kInstZap], 160));
  // Over the last bar of a 90 bpm order (2.67 s), ending just before the next order's first row.
  kit.push_back(drum("riser", synth_riser({.start_hz = 300.0, .end_hz = 9600.0, .length = 2.45}),
                     kInstLevel[kInstRiser], kCentre));

  // With a fadeout of 2400, the key off at row 36 of the last order leaves the bass silent after
  // 14 ticks, a little over two rows.
  kit.push_back(held("bass",
                     {.wave = SynthWave::kSaw,
                      .period = kTonePeriod,
                      .loop_cycles = 2,
                      .harmonics = 48,
                      .cutoff_start = 24.0,
                      .cutoff_loop = 8.0,
                      .attack_frames = 6000,
                      .sub_octave = 0.25},
                     kInstLevel[kInstBass], 1, 12, 44, 2400));
  // The voices run 128, 129 and 127 cycles in a loop of 128 x 128 = 16384 frames, about 13 cents
  // apart, and their slow beating repeats exactly once per loop.
  kit.push_back(held("pad",
                     {.wave = SynthWave::kSaw,
                      .period = kTonePeriod,
                      .loop_cycles = 128,
                      .detune = {0, 1, -1},
                      .harmonics = 60,
                      .cutoff_start = 16.0,
                      .cutoff_loop = 16.0},
                     kInstLevel[kInstPad], 24, 48, 52, 700));
  kit.push_back(held("dark pad",
                     {.wave = SynthWave::kTriangle,
                      .period = kTonePeriod,
                      .loop_cycles = 128,
                      .detune = {0, 1},
                      .harmonics = 24,
                      .cutoff_start = 4.0,
                      .cutoff_loop = 4.0},
                     kInstLevel[kInstDarkPad], 48, 64, 64, 500));
  XmInstrument lead = held("lead",
                           {.wave = SynthWave::kPulse,
                            .period = kTonePeriod,
                            .loop_cycles = 256,
                            .detune = {0, 1},
                            .harmonics = 18,
                            .cutoff_start = 12.0,
                            .cutoff_loop = 12.0},
                           kInstLevel[kInstLead], 2, 14, 50, 1400);
  // The instrument's own vibrato, which deepens over the first 48 ticks (eight rows) of a note;
  // write_lead adds the pattern's vibrato to long notes on top of it.
  lead.vibrato_type = 0;
  lead.vibrato_sweep = 48;
  lead.vibrato_depth = 3;
  lead.vibrato_rate = 12;
  // held always centres its instrument, so the panning is changed here, before the move into the
  // kit.
  lead.sample.panning = kLeadPanning;
  kit.push_back(std::move(lead));
  kit.push_back(struck("pluck",
                       {.wave = SynthWave::kSquare,
                        .period = kTonePeriod,
                        .loop_cycles = 2,
                        .harmonics = 30,
                        .cutoff_start = 30.0,
                        .cutoff_loop = 6.0,
                        .attack_frames = 4000},
                       kInstLevel[kInstPluck], {{0, 64}, {6, 36}, {24, 14}, {60, 0}}));
  // Must directly follow its push, since back() means whichever instrument was added last; the
  // same goes for the bell's changes below.
  kit.back().sample.panning = kPluckPanning;
  // The base frequency is the one the looped tones have, which keeps the bell in tune with them;
  // the cast keeps the division from dropping its fraction.
  kit.push_back(drum("bell",
                     synth_bell(static_cast<double>(kSynthRate) / kTonePeriod,
                                {{1.0, 1.0, 0.9},
                                 {2.0, 0.5, 0.6},
                                 {2.76, 0.45, 0.4},
                                 {5.4, 0.25, 0.25},
                                 {8.93, 0.12, 0.15}},
                                2.0),
                     kInstLevel[kInstBell], 200));
  // Without an envelope a released key silences a note at once; with a flat one held at its
  // sustain point the bell fades out instead.
  kit.back().volume_envelope.points = {{0, 64}, {1, 64}};
  kit.back().volume_envelope.sustain = 1;
  // Needed between orders 1 and 2: the first plays its lead and echo on the bell, and the second
  // opens with a key off on both channels.
  kit.back().fadeout = kBellFadeout;
  // The 80 ticks last 13 rows and a third, so the stab struck at row 32 of the last order dies
  // during row 45, just before the held voices are released at row 46.
  kit.push_back(struck("stab minor", stab_chord(4), kInstLevel[kInstStabMinor],
                       {{0, 64}, {8, 40}, {36, 16}, {80, 0}}));
  kit.push_back(struck("stab major", stab_chord(5), kInstLevel[kInstStabMajor],
                       {{0, 64}, {8, 40}, {36, 16}, {80, 0}}));
  // The peak's lead: three saws a few cents apart, brighter and wider than the pulse.
  XmInstrument bright = held("bright lead",
                             {.wave = SynthWave::kSaw,
                              .period = kTonePeriod,
                              .loop_cycles = 128,
                              .detune = {0, 1, -1},
                              .harmonics = 20,
                              .cutoff_start = 14.0,
                              .cutoff_loop = 14.0},
                             kInstLevel[kInstBrightLead], 2, 14, 50, 1400);
  bright.vibrato_sweep = 48;
  bright.vibrato_depth = 3;
  bright.vibrato_rate = 12;
  // Same place as the pulse lead, so the melody does not jump sideways when a section changes its
  // lead sound.
  bright.sample.panning = kLeadPanning;
  kit.push_back(std::move(bright));
  return kit;
}
