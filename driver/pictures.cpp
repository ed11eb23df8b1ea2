/*
 * Both public functions walk kPictureTable and reach each buffer through the entry's member
 * pointer. Allocation must come first, since it opens the library and sizes the buffers that
 * reading fills.
 */
#include "driver/pictures.h"

#include <span>

#include "core/fatal.h"
#include "image/jpeg.h"
#include "image/pcx.h"

void pictures_allocate(Pictures& pictures, const char* library_file_name) {
  exit_on_failure(library_open(pictures.library, library_file_name));
  for (const PictureEntry& entry : kPictureTable) {
    const auto size = static_cast<std::size_t>(picture_entries(entry));
    if (entry.pixels) (pictures.*entry.pixels).assign(size, 0);
    if (entry.bytes) (pictures.*entry.bytes).assign(size, 0);
  }
  // Must follow the loop: the span needs the blob's vector at its full size.
  blob_table_build(BlobPicture(pictures.blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
  pictures.palette.fill(0);
}

namespace {

// The kind decides which member pointer is followed, and the other one is null, so an entry's kind
// and pointer must agree. Buffers without a member return an empty Failure.
Failure picture_read(Pictures& pictures, const PictureEntry& entry) {
  switch (entry.kind) {
    case PictureKind::kBuilt:
    case PictureKind::kPlane: return {};
    case PictureKind::kJpeg:
      return library_read_jpeg(pictures.library, entry.member, pictures.*entry.pixels);
    case PictureKind::kPcx:
      return library_read_pcx(pictures.library, entry.member, pictures.*entry.pixels);
    case PictureKind::kIndexed:
      return library_read_pcx_indexed(pictures.library, entry.member, pictures.*entry.bytes,
                                      pictures.palette);
  }
  return {};
}

}  // namespace

void pictures_read(Pictures& pictures) {
  // A background cut off by a decoding error keeps what was decoded, and the run goes on.
  for (const PictureEntry& entry : kPictureTable) {
    tell_or_exit_on_failure(picture_read(pictures, entry));
  }
}
