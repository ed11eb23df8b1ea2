// Every working buffer and picture of the run, read from the data library at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"

// Sizes are those the pictures of the library have; the effects that use them know the geometry.
struct Pictures {
  std::vector<std::uint8_t> blob;        // 256 x 256 intensity
  std::vector<std::uint8_t> intensity;   // 640 x 400, the glow effect's plane
  std::vector<Pixel32> intro, skyb, hda, pbak, esso, bar, sinobj, huset;  // 640 x 400 backgrounds
  std::vector<Pixel32> logo;     // 100 x 35
  std::vector<Pixel32> name;     // 266 x 66
  std::vector<Pixel32> greets;   // 640 x 1000, sixteen pages of 640 x 54
  std::vector<std::uint8_t> kina;  // 48 x 750 intensity
  std::vector<Pixel32> credits;  // rows of 640, pages of 640 x 42, at most 163 rows
  std::vector<Pixel32> scroll1;  // 32 rows of 2096
  std::vector<Pixel32> scroll2, scroll3;  // 64 rows of 1024
  std::vector<std::uint8_t> barnet;  // 640 x 400 intensity, the dissolve map
  Palette palette{};  // receives the palettes of the two indexed pictures
};
