// Presentation: the 640 x 400 frame converted to the display's 32-, 24- or 16-bit pixels and
// written as one block into the linear frame buffer, 40 display lines down, and counted.
#pragma once

#include <cstdint>
#include <span>

#include "core/types.h"

inline constexpr int kPresentTopLines = 40;  // display lines above (and below) the picture

struct Presentation {
  // Where the picture's first line goes: the mode's frame buffer moved down by kPresentTopLines
  // lines. It must have room for 400 lines of 640 pixels at display_bits.
  std::uint8_t* destination = nullptr;
  int display_bits = 32;               // 32, 24 or 16; any other value presents nothing
  std::int32_t presented_frames = 0;   // for the frame-rate report
};

// Bytes of kFrameWidth display pixels at a depth, and the centring offset that goes with it.
constexpr std::int32_t present_line_bytes(int display_bits) {
  return display_bits / 8 * kFrameWidth;
}
constexpr std::int32_t present_top_offset(int display_bits) {
  return kPresentTopLines * present_line_bytes(display_bits);
}

void present_frame(Presentation& presentation, const FrameBuffer& frame);

// Blue, green, red of each pixel into 3 bytes; destination must hold 3 bytes per source pixel.
void convert_to_24(std::span<const Pixel32> source, std::uint8_t* destination);
// Each pixel to a little-endian 5:6:5 word (low bits dropped); destination must hold 2 bytes per
// source pixel.
void convert_to_565(std::span<const Pixel32> source, std::uint8_t* destination);
