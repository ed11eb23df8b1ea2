/*
 * Builds PCX files in memory, either as one plane of palette indices with the palette at the end,
 * or as three planes of colour. Both writers check the size against the source, write the header,
 * then run-length encode line by line from the top. The encoder reads its samples through a
 * callable, so one loop serves plain index bytes as well as a single channel of packed pixels.
 * Source data beyond width x height is ignored.
 */
#include "tools/assets/pcx_writer.h"

#include <array>
#include <stdexcept>

#include "core/bytes.h"
#include "image/pcx.h"

namespace {

constexpr int kMaxDimension = 65536;  // Xmax and Ymax are 16-bit
constexpr std::uint16_t kDotsPerInch = 72;
constexpr std::uint8_t kEncodingRle = 1;
constexpr std::uint8_t kPaletteTypeColour = 1;
constexpr int kPlanesOffset = 65;

std::vector<std::uint8_t> pcx_header(int width, int height, std::uint8_t planes) {
  std::vector<std::uint8_t> out(kPcxHeaderSize, 0);
  out[0] = kPcxManufacturer;
  out[1] = kPcxMinVersion;
  out[2] = kEncodingRle;
  out[3] = kPcxBitsPerPixel;
  bytes_write_u16(&out[8], static_cast<std::uint32_t>(width - 1));    // Xmax; Xmin and Ymin stay 0
  bytes_write_u16(&out[10], static_cast<std::uint32_t>(height - 1));  // Ymax
  bytes_write_u16(&out[12], kDotsPerInch);
  bytes_write_u16(&out[14], kDotsPerInch);
  out[kPlanesOffset] = planes;
  bytes_write_u16(&out[66], static_cast<std::uint32_t>(width));  // bytes per line, per plane
  bytes_write_u16(&out[68], kPaletteTypeColour);
  return out;
}

// One plane of one scan line. Runs stop at the line's end, as the format asks; a single byte
// whose top bits are both set must still be written as a run, or it would read as a run header.
template <typename Sample>
void pcx_encode_line(std::vector<std::uint8_t>& out, int width, Sample sample) {
  int x = 0;
  while (x < width) {
    const std::uint8_t value = sample(x);
    // The count shares its byte with the two flag bits, so a run ends at 63: a hundred bytes of 05
    // become FF 05 E5 05.
    int run = 1;
    while (x + run < width && run < kPcxRunCountMask && sample(x + run) == value) ++run;
    // A lone C5 is written as C1 C5, while a lone 05 goes out as it is.
    if (run > 1 || (value & kPcxRunFlag) == kPcxRunFlag) {
      out.push_back(static_cast<std::uint8_t>(kPcxRunFlag | run));
    }
    out.push_back(value);
    x += run;
  }
}

std::size_t checked_pixel_count(std::size_t available, int width, int height) {
  if (width < 1 || width > kMaxDimension || height < 1 || height > kMaxDimension) {
    throw std::invalid_argument("PCX dimensions must be 1 to 65536");
  }
  // Widened before multiplying, since 65536 x 65536 does not fit an int.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (available < count) throw std::invalid_argument("PCX source smaller than width x height");
  return count;
}

}  // namespace

std::vector<std::uint8_t> pcx_write_indexed(std::span<const std::uint8_t> indices, int width,
                                            int height, const Palette& palette) {
  checked_pixel_count(indices.size(), width, height);
  std::vector<std::uint8_t> out = pcx_header(width, height, 1);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
    pcx_encode_line(out, width, [row](int x) { return row[x]; });
  }
  // The palette goes behind the pixel data because the header has no room for 256 colours; the
  // marker byte announces it.
  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

std::vector<std::uint8_t> pcx_write_rgb(std::span<const Pixel32> pixels, int width, int height) {
  checked_pixel_count(pixels.size(), width, height);
  std::vector<std::uint8_t> out = pcx_header(width, height, 3);
  constexpr std::array<std::uint8_t (*)(Pixel32), 3> kPlanes = {pixel_red, pixel_green,
                                                                pixel_blue};
  for (int y = 0; y < height; ++y) {
    const Pixel32* row = pixels.data() + static_cast<std::size_t>(y) * width;
    // Each scan line is stored as all its reds, then its greens, then its blues. Encoding them in
    // separate calls keeps a run from crossing from one plane into the next.
    for (auto channel : kPlanes) {
      pcx_encode_line(out, width, [row, channel](int x) { return channel(row[x]); });
    }
  }
  return out;
}
