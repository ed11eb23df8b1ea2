// PCX pictures: reads run-length encoded PCX files of version 5 or later with 8 bits per plane,
// either one plane (8-bit paletted, 256-entry palette after the data) or three (24-bit, each scan
// line's red, green and blue samples one after the other). Output rows are bytes-per-line long.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "core/types.h"
#include "image/library.h"

// The format's constants, shared by the readers and the asset tool's writer.
inline constexpr int kPcxHeaderSize = 128;
inline constexpr std::uint8_t kPcxManufacturer = 10;
inline constexpr std::uint8_t kPcxMinVersion = 5;      // the first version with a 256-colour palette
inline constexpr std::uint8_t kPcxBitsPerPixel = 8;    // per plane
inline constexpr std::uint8_t kPcxRunFlag = 0xC0;      // both top bits set: a run of the next byte
inline constexpr std::uint8_t kPcxRunCountMask = 0x3F;  // run length 0 to 63
inline constexpr std::uint8_t kPcxPaletteMarker = 12;  // before the palette; readers skip it

// Decodes the picture at the stream's position into Pixel32 pixels (an 8-bit one through its
// palette); the fourth byte of every pixel is left as it was. Fails with kErrorNotPcx for a file
// that is not such a PCX, kErrorBitplanes for a plane count but 1 or 3, and with a text naming
// the sizes for a picture that does not fit `picture`, before a pixel is written. A truncated file
// leaves the pixels it does not reach as they were.
Failure pcx_read(std::FILE* stream, PictureBuffer picture);

// Decodes an 8-bit one-plane picture into one byte per pixel and reads its palette as stored.
// Fails like pcx_read; any plane count but 1 is refused.
Failure pcx_read_indexed(std::FILE* stream, std::span<std::uint8_t> pixels, Palette& palette);

// library_find, then the reader on the library's stream; fails as either.
Failure library_read_pcx(DataLibrary& library, const char* name, PictureBuffer picture);
Failure library_read_pcx_indexed(DataLibrary& library, const char* name,
                                 std::span<std::uint8_t> pixels, Palette& palette);
