#include "driver/pictures.h"

#include <span>

#include "driver/blobs.h"
#include "image/jpeg.h"
#include "image/pcx.h"

namespace {

using PixelBuffer = std::vector<Pixel32> Pictures::*;
using ByteBuffer = std::vector<std::uint8_t> Pictures::*;

struct PictureMember {
  const char* name;
  PixelBuffer buffer;
};

struct IndexedMember {
  const char* name;
  ByteBuffer buffer;
};

// The reading order is part of the start-up's behaviour: a missing member is reported by name,
// and the first one missing in this order is the one reported.
constexpr PictureMember kBackgrounds[] = {
    {"intro.jpg", &Pictures::intro}, {"skyb.jpg", &Pictures::skyb},
    {"hda.jpg", &Pictures::hda},     {"pbak.jpg", &Pictures::pbak},
    {"esso.jpg", &Pictures::esso},   {"bar.jpg", &Pictures::bar},
    {"sinobj.jpg", &Pictures::sinobj}, {"huset.jpg", &Pictures::huset},
};

constexpr PictureMember kPcxPictures[] = {
    {"logo.pcx", &Pictures::logo},       {"name.pcx", &Pictures::name},
    {"greets.pcx", &Pictures::greets},   {"credits.pcx", &Pictures::credits},
    {"scroll1.pcx", &Pictures::scroll1}, {"scroll2.pcx", &Pictures::scroll2},
    {"scroll3.pcx", &Pictures::scroll3},
};

// Both write the shared palette; the last one read, "barnet.pcx", is what it holds afterwards.
constexpr IndexedMember kIndexedPictures[] = {
    {"kina.pcx", &Pictures::kina},
    {"barnet.pcx", &Pictures::barnet},
};

}  // namespace

void pictures_allocate(Pictures& pictures, const char* library_file_name) {
  library_open(pictures.library, library_file_name);
  pictures.blob.assign(kBlobPixels, 0);
  blob_table_build(BlobPicture(pictures.blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
  pictures.intensity.assign(kFramePixels, 0);
  pictures.intro.assign(kFramePixels, 0);
  pictures.skyb.assign(kFramePixels, 0);
  pictures.logo.assign(kLogoPixels, 0);
  pictures.hda.assign(kFramePixels, 0);
  pictures.name.assign(kNamePixels, 0);
  pictures.pbak.assign(kFramePixels, 0);
  pictures.esso.assign(kFramePixels, 0);
  pictures.greets.assign(kGreetsPixels, 0);
  pictures.bar.assign(kFramePixels, 0);
  pictures.kina.assign(kKinaPixels, 0);
  pictures.credits.assign(kCreditsPixels, 0);
  pictures.sinobj.assign(kFramePixels, 0);
  pictures.huset.assign(kFramePixels, 0);
  pictures.scroll1.assign(kScroll1Pixels, 0);
  pictures.scroll2.assign(kScrollPixels, 0);
  pictures.scroll3.assign(kScrollPixels, 0);
  pictures.barnet.assign(kFramePixels, 0);
  pictures.palette.fill(0);
}

void pictures_read(Pictures& pictures) {
  for (const PictureMember& member : kBackgrounds) {
    library_read_jpeg(pictures.library, member.name, pictures.*member.buffer);
  }
  for (const PictureMember& member : kPcxPictures) {
    library_read_pcx(pictures.library, member.name, pictures.*member.buffer);
  }
  for (const IndexedMember& member : kIndexedPictures) {
    library_read_pcx_indexed(pictures.library, member.name, pictures.*member.buffer,
                             pictures.palette);
  }
}
