// Deterministic randomness of the artwork generator: a seeded generator and lattice value noise,
// so that every run paints the same pictures bit for bit (no clock, no system entropy).
#pragma once

#include <cstdint>

// splitmix64: tiny, fast and with no weak seeds; one record per picture keeps pictures independent.
struct Rng {
  std::uint64_t state;
};

std::uint64_t rng_next(Rng& rng);
float rng_unit(Rng& rng);                      // 0 <= value < 1
float rng_range(Rng& rng, float low, float high);
int rng_int(Rng& rng, int count);              // 0 <= value < count

// A well-mixed 32-bit hash of a lattice point.
std::uint32_t hash_lattice(int x, int y, std::uint32_t seed);

// Smooth value noise in 0 to 1, one lattice cell per unit. With `period` above 0 the noise repeats
// every `period` units along x (for horizontally repeating strips).
float value_noise(float x, float y, std::uint32_t seed, int period = 0);

// Octaves of value noise, each twice the frequency and `gain` times the amplitude of the previous
// one, normalised to 0 to 1. A period along x is kept by every octave.
float fbm(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5f, int period = 0);

// 1 - |2 n - 1| per octave: sharp crests, for clouds' billows, aurora curtains and lightning.
float ridged_fbm(float x, float y, std::uint32_t seed, int octaves, int period = 0);
