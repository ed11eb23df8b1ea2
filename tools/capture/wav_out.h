// A 16-bit stereo PCM WAV file written as the sound is rendered; sizes are filled in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

struct WavOut {
  std::FILE* file = nullptr;
  std::uint64_t data_bytes = 0;
  int rate = 0;
};

bool wav_open(WavOut& wav, const std::string& path, int rate);
bool wav_append(WavOut& wav, std::span<const std::int16_t> interleaved_stereo);
// Writes the final sizes and closes the file; false when anything failed to reach it.
bool wav_close(WavOut& wav);
