#include "video/present.h"

#include <cstring>

void convert_to_24(std::span<const Pixel32> source, std::uint8_t* destination) {
  for (const Pixel32 p : source) {
    destination[0] = pixel_blue(p);
    destination[1] = pixel_green(p);
    destination[2] = pixel_red(p);
    destination += 3;
  }
}

void convert_to_565(std::span<const Pixel32> source, std::uint8_t* destination) {
  for (const Pixel32 p : source) {
    const std::uint32_t word = (p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F);
    destination[0] = static_cast<std::uint8_t>(word);
    destination[1] = static_cast<std::uint8_t>(word >> 8);
    destination += 2;
  }
}

void present_frame(Presentation& presentation, const FrameBuffer& frame) {
  switch (presentation.display_bits) {
    case 32: std::memcpy(presentation.destination, frame.data(), sizeof frame); break;
    case 24: convert_to_24(frame, presentation.destination); break;
    case 16: convert_to_565(frame, presentation.destination); break;
    default: break;
  }
  ++presentation.presented_frames;
}
