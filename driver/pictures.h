// Every working buffer and picture of the run: the data library stays open in here, the buffers
// are allocated once at start-up and the pictures read from the library into them, never changed.
// One table, kPictureTable, names each buffer with its member, size and kind: it drives the
// allocation and the reading, and the scenes' layouts, the asset tool and the benchmarks take
// their sizes from its entries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/types.h"
#include "driver/blobs.h"
#include "image/library.h"

inline constexpr const char* kLibraryFileName = "auto";

// Sizes and members in kPictureTable below.
struct Pictures {
  DataLibrary library;  // "auto", open for the whole run; the scene loader reads from it too
  std::vector<std::uint8_t> blob;       // intensity, the blob's shape
  std::vector<std::uint8_t> intensity;  // the glow effect's plane
  std::vector<Pixel32> intro, skyb, hda, pbak, esso, bar, sinobj, huset;  // backgrounds
  std::vector<Pixel32> logo, name;                                        // captions
  std::vector<Pixel32> greets;                     // pages of the greetings caption from the top
  std::vector<std::uint8_t> kina;                  // intensity, the left edge's strip
  std::vector<Pixel32> credits;                    // pages of the credits caption from the top
  std::vector<Pixel32> scroll1, scroll2, scroll3;  // strips
  std::vector<std::uint8_t> barnet;                // intensity, the dissolve map
  Palette palette{};  // receives the palettes of the two indexed pictures; nothing reads it
};

enum class PictureKind {
  kBuilt,    // bytes made at start-up (the blob picture), no member
  kPlane,    // bytes the effects draw into, all zero at start-up, no member
  kJpeg,     // Pixel32 from a JPEG member
  kPcx,      // Pixel32 from a 24-bit PCX member
  kIndexed,  // bytes from an 8-bit PCX member, its palette into Pictures::palette
};

// One buffer of Pictures: pixels for the Pixel32 kinds, bytes for the others (the other null).
// The buffer holds width x height entries; a picture read into it must fit them.
struct PictureEntry {
  const char* member;  // null for the built and working buffers
  std::vector<Pixel32> Pictures::*pixels;
  std::vector<std::uint8_t> Pictures::*bytes;
  int width;
  int height;
  PictureKind kind;
};

constexpr PictureEntry background_entry(const char* member, std::vector<Pixel32> Pictures::*p) {
  return {member, p, nullptr, kFrameWidth, kFrameHeight, PictureKind::kJpeg};
}
constexpr PictureEntry pcx_entry(const char* member, std::vector<Pixel32> Pictures::*p, int width,
                                 int height) {
  return {member, p, nullptr, width, height, PictureKind::kPcx};
}
constexpr PictureEntry indexed_entry(const char* member, std::vector<std::uint8_t> Pictures::*b,
                                     int width, int height) {
  return {member, nullptr, b, width, height, PictureKind::kIndexed};
}

inline constexpr PictureEntry kBlobEntry{nullptr,   nullptr,   &Pictures::blob,
                                         kBlobSide, kBlobSide, PictureKind::kBuilt};
inline constexpr PictureEntry kIntensityEntry{nullptr,     nullptr,      &Pictures::intensity,
                                              kFrameWidth, kFrameHeight, PictureKind::kPlane};

// The eight backgrounds, one frame each.
inline constexpr PictureEntry kIntroEntry = background_entry("intro.jpg", &Pictures::intro);
inline constexpr PictureEntry kSkybEntry = background_entry("skyb.jpg", &Pictures::skyb);
inline constexpr PictureEntry kHdaEntry = background_entry("hda.jpg", &Pictures::hda);
inline constexpr PictureEntry kPbakEntry = background_entry("pbak.jpg", &Pictures::pbak);
inline constexpr PictureEntry kEssoEntry = background_entry("esso.jpg", &Pictures::esso);
inline constexpr PictureEntry kBarEntry = background_entry("bar.jpg", &Pictures::bar);
inline constexpr PictureEntry kSinobjEntry = background_entry("sinobj.jpg", &Pictures::sinobj);
inline constexpr PictureEntry kHusetEntry = background_entry("huset.jpg", &Pictures::huset);

// The captions and strips; the pages of the two paged captions stacked from the top, the credits
// with room for 163 rows.
inline constexpr PictureEntry kLogoEntry = pcx_entry("logo.pcx", &Pictures::logo, 100, 35);
inline constexpr PictureEntry kNameEntry = pcx_entry("name.pcx", &Pictures::name, 266, 66);
inline constexpr PictureEntry kGreetsEntry = pcx_entry("greets.pcx", &Pictures::greets, 640, 1000);
inline constexpr PictureEntry kCreditsEntry =
    pcx_entry("credits.pcx", &Pictures::credits, 640, 163);
inline constexpr PictureEntry kScroll1Entry =
    pcx_entry("scroll1.pcx", &Pictures::scroll1, 2096, 32);
inline constexpr PictureEntry kScroll2Entry =
    pcx_entry("scroll2.pcx", &Pictures::scroll2, 1024, 64);
inline constexpr PictureEntry kScroll3Entry =
    pcx_entry("scroll3.pcx", &Pictures::scroll3, 1024, 64);

// The two indexed pictures: both write the shared palette; the last one read, "barnet.pcx", is
// what it holds afterwards.
inline constexpr PictureEntry kKinaEntry = indexed_entry("kina.pcx", &Pictures::kina, 48, 750);
inline constexpr PictureEntry kBarnetEntry =
    indexed_entry("barnet.pcx", &Pictures::barnet, kFrameWidth, kFrameHeight);

// Every buffer, the pictures in their reading order: it is part of the start-up's behaviour, as
// a missing member is reported by name and the first one missing in this order is the one
// reported.
inline constexpr std::array<PictureEntry, 19> kPictureTable = {
    kBlobEntry,    kIntensityEntry, kIntroEntry,  kSkybEntry,    kHdaEntry,
    kPbakEntry,    kEssoEntry,      kBarEntry,    kSinobjEntry,  kHusetEntry,
    kLogoEntry,    kNameEntry,      kGreetsEntry, kCreditsEntry, kScroll1Entry,
    kScroll2Entry, kScroll3Entry,   kKinaEntry,   kBarnetEntry,
};

// Entries a buffer of the entry holds.
constexpr int picture_entries(const PictureEntry& entry) { return entry.width * entry.height; }
static_assert(picture_entries(kBlobEntry) == kBlobPixels &&
              picture_entries(kIntensityEntry) == kFramePixels);

// Opens the library (a missing one ends the program), allocates every buffer, builds the blob
// picture and reads no picture yet, so that the scenes can be loaded from the library in between.
void pictures_allocate(Pictures& pictures, const char* library_file_name = kLibraryFileName);

// Reads the eight JPEG backgrounds, then the seven PCX pictures and the two indexed ones, each
// exactly once, in the order of the table whatever the order of the library's members. A missing
// member or a picture that does not fit its buffer ends the program.
void pictures_read(Pictures& pictures);
