// A 16-bit stereo PCM WAV file written as the sound is rendered. The sizes in its header follow
// every append, written after the samples they count have reached the file, so the file is a
// valid WAV of what it holds at every moment, also when the program ends half way.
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
