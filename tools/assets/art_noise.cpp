/*
 * Turns seeds into repeatable numbers in two separate ways. The generator functions advance the
 * caller's Rng, so the order of calls decides what each one gets; the noise functions keep no
 * state and hash lattice points, so they can be sampled in any order. value_noise blends four
 * hashed corners, and the two octave sums build on it.
 */
#include "tools/assets/art_noise.h"

#include <cmath>

std::uint64_t rng_next(Rng& rng) {
  std::uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float rng_unit(Rng& rng) {
  // The top 24 bits: exactly representable in a float, so the result never rounds up to 1.
  return static_cast<float>(rng_next(rng) >> 40) * (1.0f / 16777216.0f);
}

float rng_range(Rng& rng, float low, float high) { return low + (high - low) * rng_unit(rng); }

int rng_int(Rng& rng, int count) {
  // `count` must be positive, as zero would divide by zero. The shift leaves 31 bits.
  return static_cast<int>((rng_next(rng) >> 33) % static_cast<std::uint64_t>(count));
}

std::uint32_t hash_lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x27D4EB2Du;
  h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
  h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
  h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
  h = (h ^ (h >> 12)) * 0x297A2D39u;
  return h ^ (h >> 15);
}

namespace {

float lattice_value(int x, int y, std::uint32_t seed, int period) {
  // The remainder of a negative number is negative in C++: with period 4, x = -1 gives -1, then 3.
  if (period > 0) x = ((x % period) + period) % period;
  return static_cast<float>(hash_lattice(x, y, seed) >> 8) * (1.0f / 16777215.0f);
}

// Its slope is zero at 0 and 1, so neighbouring cells join without a crease.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

float value_noise(float x, float y, std::uint32_t seed, int period) {
  // Floor rather than truncation: -0.25 lies in cell -1 at offset 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = fade(x - fx), ty = fade(y - fy);
  const float a = lattice_value(ix, iy, seed, period);
  const float b = lattice_value(ix + 1, iy, seed, period);
  const float c = lattice_value(ix, iy + 1, seed, period);
  const float d = lattice_value(ix + 1, iy + 1, seed, period);
  const float top = a + (b - a) * tx;
  const float bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

float fbm(float x, float y, std::uint32_t seed, int octaves, float gain, int period) {
  float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    // A separate seed per octave keeps their lattices from lining up.
    sum += amplitude * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u, period);
    total += amplitude;
    amplitude *= gain;
    x *= 2.0f;
    y *= 2.0f;
    // Coordinates doubled, so the period in cells must double too; 0 stays 0.
    period *= 2;
  }
  return sum / total;
}

float ridged_fbm(float x, float y, std::uint32_t seed, int octaves, int period) {
  float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    const float n = value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 131u, period);
    // n = 0.5 gives a crest of 1, n = 0.25 gives 0.5, squared to 0.25 below.
    const float ridge = 1.0f - std::fabs(2.0f * n - 1.0f);
    sum += amplitude * ridge * ridge;
    total += amplitude;
    amplitude *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
    period *= 2;
  }
  return sum / total;
}
