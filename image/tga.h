// Truevision TGA files: writes uncompressed 24-bit true-colour and 8-bit colour-mapped pictures
// (origin bottom left, rows stored bottom row first), reads the same two variants back, and saves
// the frame as numbered screenshots "dezaza1.tga", "dezaza2.tga", ...
// The reader accepts any pixel size (8 selects the colour-mapped path, anything else 24-bit
// pixels), ignores the image type, the colour map fields, an ID field and the descriptor, and
// refuses a file shorter than its header says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/types.h"

inline constexpr int kTgaHeaderBytes = 18;
inline constexpr int kTgaPaletteEntries = 256;

struct TgaImage {
  std::array<std::uint8_t, kTgaHeaderBytes> header{};  // as read, or as built by tga_write
  // Planes of width x height bytes, row-major, row 0 at the top.
  std::vector<std::uint8_t> red, green, blue;
  std::vector<std::uint8_t> index;  // colour indices, 8-bit pictures only
  // Red, green, blue of each entry, 6 bits each (0-63).
  std::array<std::uint8_t, 3 * kTgaPaletteEntries> palette{};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t bits_per_pixel = 0;  // 8 or 24
};

// Fails with "[Error]: Unable to open TGA file." on standard output (and what the file is when it
// is no regular file), or "Read error, NAME file appears truncated." on the error stream.
Failure tga_read(const char* file_name, TgaImage& image);
// Fails with an "[Error]: " line on standard output when the file cannot be created or written,
// or the planes are smaller than width x height (nothing is then written).
Failure tga_write(const char* file_name, TgaImage& image);

// Screenshots of a run: numbered from 1, the planes allocated at the first one and kept.
struct Screenshots {
  std::int32_t count = 0;  // the last number used
  TgaImage image;
  std::string directory;  // where the files go; empty for the current directory
  std::string written;    // the absolute path of the last screenshot written
};

// Writes the frame as the first free "dezaza%d.tga" after the last number this run used (1 in a
// folder without any), never replacing a file, and keeps its path in `written`. Fails as
// tga_write, or when no free name is left; a failed write still uses up its number.
Failure save_screenshot(Screenshots& shots, const FrameBuffer& frame);
