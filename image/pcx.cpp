#include "image/pcx.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/bytes.h"
#include "core/fatal.h"

namespace {

constexpr Pixel32 kFourthByte = 0xFF000000u;

// The header fields the readers use; the rest of the 128 bytes is skipped.
struct PcxHeader {
  std::uint8_t manufacturer = 0;
  std::uint8_t version = 0;
  std::uint8_t bits_per_pixel = 0;
  std::int64_t width = 0;   // Xmax - Xmin + 1; zero or less for a header with Xmax below Xmin
  std::int64_t height = 0;  // Ymax - Ymin + 1
  int planes = 0;
  std::int64_t bytes_per_line = 0;  // per plane
};

// A file that ends inside the header reads as zeros there, which no check below accepts unless
// the fields that matter were all present.
PcxHeader pcx_read_header(std::FILE* stream) {
  std::array<std::uint8_t, kPcxHeaderSize> raw{};
  (void)std::fread(raw.data(), 1, raw.size(), stream);
  PcxHeader header;
  header.manufacturer = raw[0];
  header.version = raw[1];
  header.bits_per_pixel = raw[3];
  header.width = std::int64_t{bytes_read_u16(&raw[8])} - bytes_read_u16(&raw[4]) + 1;
  header.height = std::int64_t{bytes_read_u16(&raw[10])} - bytes_read_u16(&raw[6]) + 1;
  header.planes = raw[65];
  header.bytes_per_line = bytes_read_u16(&raw[66]);
  return header;
}

Failure pcx_check_format(const PcxHeader& header) {
  if (header.manufacturer != kPcxManufacturer || header.version < kPcxMinVersion ||
      header.bits_per_pixel != kPcxBitsPerPixel) {
    return failure_code(kErrorNotPcx);
  }
  return {};
}

// Bytes of run-length data the picture holds: all planes of every line. Never negative.
std::int64_t pcx_total(const PcxHeader& header) {
  return std::max<std::int64_t>(0, header.planes * header.bytes_per_line * header.height);
}

// The readers are given the size of their destination and refuse a header that claims more.
Failure pcx_check_fits(const PcxHeader& header, std::int64_t needed, std::size_t available) {
  if (needed <= static_cast<std::int64_t>(available)) return {};
  return failure_text(
      "PCX picture of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
      " with " + std::to_string(header.bytes_per_line) + " bytes per line and " +
      std::to_string(header.planes) + " planes needs " + std::to_string(needed) +
      " entries; its buffer holds " + std::to_string(available) + ".\n");
}

// Runs the packets of the data until `total` bytes are produced, handing each byte to `put` with
// its position in the decoded sequence. A packet that crosses the total is still delivered in
// full, as the format's readers have always done; `put` drops what lies past its buffer. The end
// of the stream ends the data.
template <typename Put>
void pcx_decode(std::FILE* stream, std::int64_t total, Put put) {
  std::int64_t produced = 0;
  while (produced < total) {
    int value = getc_unlocked(stream);
    if (value == EOF) return;
    int count = 1;
    if ((value & kPcxRunFlag) == kPcxRunFlag) {
      count = value & kPcxRunCountMask;  // may be 0: the value byte is consumed all the same
      value = getc_unlocked(stream);
      if (value == EOF) return;
    }
    for (int i = 0; i < count; ++i) put(produced++, static_cast<std::uint8_t>(value));
  }
}

// Marker byte, then 768 palette bytes; what a truncated file lacks stays as it was.
void pcx_read_palette(std::FILE* stream, Palette& palette) {
  (void)getc_unlocked(stream);
  (void)std::fread(palette.data(), 1, palette.size(), stream);
}

Failure pcx_read_paletted(std::FILE* stream, const PcxHeader& header, PictureBuffer picture) {
  const std::int64_t total = pcx_total(header);
  const std::int64_t converted =
      header.width > 0 && header.height > 0 ? header.width * header.height : 0;
  if (Failure failure = pcx_check_fits(header, std::max(total, converted), picture.size())) {
    return failure;
  }

  // The index waits in the pixel's red byte until the palette, stored after the data, is known.
  const std::int64_t size = static_cast<std::int64_t>(picture.size());
  pcx_decode(stream, total, [picture, size](std::int64_t k, std::uint8_t index) {
    if (k < size) picture[k] = (picture[k] & 0xFF00FFFFu) | Pixel32{index} << 16;
  });

  Palette palette{};
  pcx_read_palette(stream, palette);
  for (std::int64_t k = 0; k < converted; ++k) {
    const int i = pixel_red(picture[k]) * 3;
    picture[k] = (picture[k] & kFourthByte) | pixel_rgb(palette[i], palette[i + 1], palette[i + 2]);
  }
  return {};
}

// Each scan line holds bytes-per-line red samples, then green, then blue.
Failure pcx_read_planar(std::FILE* stream, const PcxHeader& header, PictureBuffer picture) {
  const std::int64_t total = pcx_total(header);
  const std::int64_t line = header.bytes_per_line;
  if (Failure failure =
          pcx_check_fits(header, line * std::max<std::int64_t>(0, header.height), picture.size())) {
    return failure;
  }

  // Three counters deal the samples out, as the format's readers always have: a line's bytes past
  // its three planes start the next row.
  const std::int64_t size = static_cast<std::int64_t>(picture.size());
  std::int64_t row_start = 0, red = 0, green = 0, blue = 0;
  auto store = [picture, size](std::int64_t at, int shift, std::uint8_t sample) {
    if (at < size) picture[at] = (picture[at] & ~(Pixel32{0xFF} << shift)) | Pixel32{sample} << shift;
  };
  pcx_decode(stream, total, [&](std::int64_t, std::uint8_t sample) {
    if (red < line) {
      store(row_start + red++, 16, sample);
    } else if (green < line) {
      store(row_start + green++, 8, sample);
    } else {
      store(row_start + blue++, 0, sample);
      if (blue == line) {
        red = green = blue = 0;
        row_start += line;
      }
    }
  });
  return {};
}

}  // namespace

Failure pcx_read(std::FILE* stream, PictureBuffer picture) {
  const PcxHeader header = pcx_read_header(stream);
  if (Failure failure = pcx_check_format(header)) return failure;
  if (header.planes == 1) return pcx_read_paletted(stream, header, picture);
  if (header.planes == 3) return pcx_read_planar(stream, header, picture);
  return failure_code(kErrorBitplanes);
}

Failure pcx_read_indexed(std::FILE* stream, std::span<std::uint8_t> pixels, Palette& palette) {
  const PcxHeader header = pcx_read_header(stream);
  if (Failure failure = pcx_check_format(header)) return failure;
  if (header.planes != 1) return failure_code(kErrorBitplanes);
  const std::int64_t total = pcx_total(header);
  if (Failure failure = pcx_check_fits(header, total, pixels.size())) return failure;
  const std::int64_t size = static_cast<std::int64_t>(pixels.size());
  pcx_decode(stream, total, [pixels, size](std::int64_t k, std::uint8_t index) {
    if (k < size) pixels[k] = index;
  });
  pcx_read_palette(stream, palette);
  return {};
}

Failure library_read_pcx(DataLibrary& library, const char* name, PictureBuffer picture) {
  if (Failure failure = library_find(library, name)) return failure;
  return pcx_read(library.stream.get(), picture);
}

Failure library_read_pcx_indexed(DataLibrary& library, const char* name,
                                 std::span<std::uint8_t> pixels, Palette& palette) {
  if (Failure failure = library_find(library, name)) return failure;
  return pcx_read_indexed(library.stream.get(), pixels, palette);
}
