/*
 * Folds pictures and sound into 64-bit hashes and writes them as text. A frame gets a fresh hash
 * and its own line at once, while the sound hash and its count build up in DigestOut until
 * digest_close writes them last. digest_open must have succeeded first, since the later lines
 * print to its file.
 */
#include "tools/capture/digest.h"

#include <cstring>

namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::uint64_t kColourMask = 0x00FFFFFF00FFFFFFull;

void hash_word(DigestHash& hash, std::uint64_t word) {
  hash.value = (hash.value ^ word) * kFnvPrime;
}

}  // namespace

void digest_hash_pixels(DigestHash& hash, std::span<const Pixel32> pixels) {
  DigestHash h = hash;  // a local copy keeps the running value in a register
  // An odd last pixel is hashed alone, so cutting a picture at an odd pixel across two calls would
  // pair the pixels differently and change the hash.
  const std::size_t pairs = pixels.size() / 2 * 2;
  for (std::size_t i = 0; i < pairs; i += 2) {
    std::uint64_t word;
    std::memcpy(&word, pixels.data() + i, sizeof word);
    hash_word(h, word & kColourMask);
  }
  if (pairs < pixels.size()) hash_word(h, pixels.back() & 0x00FFFFFFu);
  hash = h;
}

void digest_hash_samples(DigestHash& hash, std::span<const std::int16_t> samples) {
  DigestHash h = hash;
  // Going through 16 unsigned bits makes -1 the word 0xFFFF, without sign extension into the upper
  // 48 bits.
  for (const std::int16_t value : samples) hash_word(h, static_cast<std::uint16_t>(value));
  hash = h;
}

bool digest_open(DigestOut& digest, const std::string& path) {
  digest.file = std::fopen(path.c_str(), "w");
  return digest.file != nullptr;
}

bool digest_frame(DigestOut& digest, std::int64_t frame, double seconds, int scene,
                  std::span<const Pixel32> shown) {
  DigestHash picture;
  digest_hash_pixels(picture, shown);
  return std::fprintf(digest.file, "%lld %.6f %d %016llx\n", static_cast<long long>(frame),
                      seconds, scene, static_cast<unsigned long long>(picture.value)) > 0;
}

void digest_sound(DigestOut& digest, std::span<const std::int16_t> samples) {
  digest_hash_samples(digest.sound, samples);
  digest.samples += samples.size();
}

bool digest_close(DigestOut& digest) {
  const bool written =
      std::fprintf(digest.file, "sound %016llx %llu\n",
                   static_cast<unsigned long long>(digest.sound.value),
                   static_cast<unsigned long long>(digest.samples)) > 0;
  // Buffered output may fail only when fclose flushes it, so its result counts too; it runs even
  // after a failed print, so the file is released.
  const bool closed = std::fclose(digest.file) == 0;
  digest.file = nullptr;
  return written && closed;
}
