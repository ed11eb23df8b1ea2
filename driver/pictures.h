// Every working buffer and picture of the run: the data library stays open in here, the buffers
// are allocated once at start-up and the pictures read from the library into them, never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "image/library.h"

inline constexpr const char* kLibraryFileName = "auto";

// Buffer sizes, in entries, are those the pictures of the library have.
inline constexpr int kLogoPixels = 100 * 35;
inline constexpr int kNamePixels = 266 * 66;
inline constexpr int kGreetsPixels = 640 * 1000;   // pages of 640 x 54 from the top
inline constexpr int kKinaPixels = 48 * 750;       // bytes: 48 per row
inline constexpr int kCreditsPixels = 640 * 163;   // pages of 640 x 42 from the top
inline constexpr int kScroll1Pixels = 2096 * 32;
inline constexpr int kScrollPixels = 1024 * 64;    // scroll2 and scroll3

struct Pictures {
  DataLibrary library;  // "auto", open for the whole run; the scene loader reads from it too
  std::vector<std::uint8_t> blob;        // 256 x 256 intensity
  std::vector<std::uint8_t> intensity;   // 640 x 400, the glow effect's plane
  std::vector<Pixel32> intro, skyb, hda, pbak, esso, bar, sinobj, huset;  // 640 x 400 backgrounds
  std::vector<Pixel32> logo;     // 100 x 35
  std::vector<Pixel32> name;     // 266 x 66
  std::vector<Pixel32> greets;   // 640 x 1000, pages of 640 x 54
  std::vector<std::uint8_t> kina;  // 48 x 750 intensity
  std::vector<Pixel32> credits;  // rows of 640, pages of 640 x 42, at most 163 rows
  std::vector<Pixel32> scroll1;  // 32 rows of 2096
  std::vector<Pixel32> scroll2, scroll3;  // 64 rows of 1024
  std::vector<std::uint8_t> barnet;  // 640 x 400 intensity, the dissolve map
  Palette palette{};  // receives the palettes of the two indexed pictures; nothing reads it
};

// Opens the library (a missing one ends the program), allocates every buffer, builds the blob
// picture and reads no picture yet, so that the scenes can be loaded from the library in between.
void pictures_allocate(Pictures& pictures, const char* library_file_name = kLibraryFileName);

// Reads the eight JPEG backgrounds, then the seven PCX pictures and the two indexed ones, each
// exactly once, in a fixed order whatever the order of the library's members. A missing member or
// a picture that does not fit its buffer ends the program.
void pictures_read(Pictures& pictures);
