#include "video/present.h"
#include "core/vector_clones.h"

#include <bit>
#include <cstring>

// The 32-bit copy and the 16-bit stores put the bytes in the display's little-endian order.
static_assert(std::endian::native == std::endian::little);

// The display memory never overlaps the frame; restrict lets the compiler keep loads and stores
// apart instead of reloading the source after every byte stored.
DIMSK_VECTOR_CLONES void convert_to_24(std::span<const Pixel32> source, std::uint8_t* destination) {
  const Pixel32* __restrict in = source.data();
  std::uint8_t* __restrict out = destination;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Pixel32 p = in[i];
    out[3 * i] = pixel_blue(p);
    out[3 * i + 1] = pixel_green(p);
    out[3 * i + 2] = pixel_red(p);
  }
}

DIMSK_VECTOR_CLONES void convert_to_565(std::span<const Pixel32> source, std::uint8_t* destination) {
  const Pixel32* __restrict in = source.data();
  std::uint8_t* __restrict out = destination;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Pixel32 p = in[i];
    const std::uint16_t word =
        static_cast<std::uint16_t>((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
    std::memcpy(out + 2 * i, &word, 2);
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
