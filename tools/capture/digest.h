// The digest of a run: one line per presented frame (frame, music seconds, scene, a hash of the
// 640 x 480 picture as shown) and a last line with a hash of the whole sound. Two runs that show
// the same pictures and play the same samples write the same file, so a change that must not alter
// what is seen or heard is checked by comparing two digests; no picture is encoded on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/pixel.h"

// FNV-1a over 64-bit words: a frame two pixels to a word, so hashing a whole run costs far less
// than composing it; the sound one value to a word, so its hash does not depend on how the run
// slices it into frames.
struct DigestHash {
  std::uint64_t value = 14695981039346656037ull;  // FNV-1a's offset basis
};

// The colour of each pixel only: the fourth byte carries no colour.
void digest_hash_pixels(DigestHash& hash, std::span<const Pixel32> pixels);
void digest_hash_samples(DigestHash& hash, std::span<const std::int16_t> samples);

struct DigestOut {
  std::FILE* file = nullptr;
  DigestHash sound;
  std::uint64_t samples = 0;  // sound values hashed so far (two per stereo frame)
};

bool digest_open(DigestOut& digest, const std::string& path);
bool digest_frame(DigestOut& digest, std::int64_t frame, double seconds, int scene,
                  std::span<const Pixel32> shown);
void digest_sound(DigestOut& digest, std::span<const std::int16_t> samples);
// Writes the sound line and closes the file; false when anything failed to reach it.
bool digest_close(DigestOut& digest);
