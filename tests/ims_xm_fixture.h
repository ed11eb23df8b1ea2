// A tiny XM writer for the music kit's tests and benchmark: a few patterns of a looping
// square-wave instrument, with the speed, tempo, rows and channels chosen by the caller, so that
// where each tick falls is known.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ims/ims.h"

struct XmFixturePattern {
  int rows = 16;
  int bpm_change = 0;  // when non-zero, an Fxx effect on row 0 sets this tempo
};

struct XmFixture {
  int speed = 3;    // ticks per row
  int bpm = 125;    // 125 bpm at 44,100 Hz gives ticks of exactly 882 samples
  std::vector<XmFixturePattern> patterns{{16, 0}, {16, 0}};
  std::vector<int> orders{0, 1};
  int channels = 2;  // 2 to 32; every channel but the last plays notes
};

namespace xm_fixture_detail {

inline void put8(std::vector<std::uint8_t>& out, int v) { out.push_back(static_cast<std::uint8_t>(v)); }
inline void put16(std::vector<std::uint8_t>& out, int v) {
  put8(out, v & 0xFF);
  put8(out, (v >> 8) & 0xFF);
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<int>(v & 0xFFFF));
  put16(out, static_cast<int>(v >> 16));
}
inline void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) put8(out, i < text.size() ? text[i] : ' ');
}

}  // namespace xm_fixture_detail

// The module's bytes, one instrument; every pattern starts a note in each playing channel on row 0
// and another in its middle row. The last channel carries the tempo change.
inline std::vector<std::uint8_t> xm_fixture_build(const XmFixture& fixture) {
  using namespace xm_fixture_detail;
  const int channels = fixture.channels;
  constexpr int kHeaderSize = 276;
  constexpr int kSampleLength = 64;
  std::vector<std::uint8_t> out;
  put_text(out, "Extended Module: ", 17);
  put_text(out, "kit test", 20);
  put8(out, 0x1A);
  // libxmp plays by FastTracker 2's rules only for this tracker name.
  put_text(out, "FastTracker v2.00", 20);
  put16(out, 0x0104);
  put32(out, kHeaderSize);
  put16(out, static_cast<int>(fixture.orders.size()));
  put16(out, 0);  // restart position
  put16(out, channels);
  put16(out, static_cast<int>(fixture.patterns.size()));
  put16(out, 1);  // instruments
  put16(out, 1);  // linear frequency table
  put16(out, fixture.speed);
  put16(out, fixture.bpm);
  for (int i = 0; i < 256; ++i)
    put8(out, i < static_cast<int>(fixture.orders.size()) ? fixture.orders[static_cast<std::size_t>(i)] : 0);

  for (const XmFixturePattern& pattern : fixture.patterns) {
    std::vector<std::uint8_t> data;
    for (int row = 0; row < pattern.rows; ++row) {
      for (int channel = 0; channel < channels; ++channel) {
        const bool last = channel == channels - 1;
        const bool note = !last && (row == 0 || row == pattern.rows / 2);
        const bool tempo = last && row == 0 && pattern.bpm_change != 0;
        if (note) {
          put8(data, 0x80 | 0x01 | 0x02);  // note and instrument follow
          put8(data, (row == 0 ? 49 : 56) + 3 * channel);  // C-4, G-4, a chord over the channels
          put8(data, 1);
        } else if (tempo) {
          put8(data, 0x80 | 0x08 | 0x10);  // effect and parameter follow
          put8(data, 0x0F);
          put8(data, pattern.bpm_change);
        } else {
          put8(data, 0x80);  // empty
        }
      }
    }
    put32(out, 9);
    put8(out, 0);
    put16(out, pattern.rows);
    put16(out, static_cast<int>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }

  put32(out, 263);
  put_text(out, "square", 22);
  put8(out, 0);
  put16(out, 1);   // samples
  put32(out, 40);  // sample header size
  for (int i = 0; i < 96; ++i) put8(out, 0);   // every note plays sample 0
  for (int i = 0; i < 96; ++i) put8(out, 0);   // envelopes, unused
  for (int i = 0; i < 10; ++i) put8(out, 0);   // envelope counts, sustain, loops, types
  for (int i = 0; i < 4; ++i) put8(out, 0);    // vibrato
  put16(out, 0);                               // fadeout
  for (int i = 0; i < 22; ++i) put8(out, 0);   // reserved

  put32(out, kSampleLength);
  put32(out, 0);
  put32(out, kSampleLength);  // the whole sample loops
  put8(out, 48);              // volume
  put8(out, 0);               // finetune
  put8(out, 1);               // forward loop, 8-bit
  put8(out, 128);             // panning
  put8(out, 0);               // relative note
  put8(out, 0);
  put_text(out, "square", 22);
  // Delta-coded 8-bit square wave.
  int previous = 0;
  for (int i = 0; i < kSampleLength; ++i) {
    const int value = i < kSampleLength / 2 ? 60 : -60;
    put8(out, (value - previous) & 0xFF);
    previous = value;
  }
  return out;
}

// Writes bytes to a file of that name in the temporary folder and returns its path. The name is
// made unique to the process, since ctest runs tests side by side.
inline std::string xm_fixture_write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The kit's start-up as the demo does it, with the given configuration: the playing module, or
// null when any step fails.
inline std::unique_ptr<XmModule> xm_fixture_play(const std::string& path,
                                                 const MusicConfig& config) {
  if (music_init(config) == 0) return nullptr;
  auto file = module_file_create();
  auto module = xm_module_create();
  if (module_file_open(*file, path.c_str()) == 0 || xm_load(*module, *file) != 0) return nullptr;
  module_file_close(*file);
  if (module_upload_samples(*module) == 0 || module_play(*module) == 0) return nullptr;
  return module;
}

// The same on the given device with the default configuration.
inline std::unique_ptr<XmModule> xm_fixture_play(const std::string& path, MusicDevice device) {
  MusicConfig config;
  music_config_defaults(config);
  config.device = device;
  return xm_fixture_play(path, config);
}
