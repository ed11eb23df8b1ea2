#include "driver/pictures.h"

#include <span>

#include "image/jpeg.h"
#include "image/pcx.h"

void pictures_allocate(Pictures& pictures, const char* library_file_name) {
  library_open(pictures.library, library_file_name);
  for (const PictureEntry& entry : kPictureTable) {
    const auto size = static_cast<std::size_t>(picture_entries(entry));
    if (entry.pixels) (pictures.*entry.pixels).assign(size, 0);
    if (entry.bytes) (pictures.*entry.bytes).assign(size, 0);
  }
  blob_table_build(BlobPicture(pictures.blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
  pictures.palette.fill(0);
}

void pictures_read(Pictures& pictures) {
  for (const PictureEntry& entry : kPictureTable) {
    switch (entry.kind) {
      case PictureKind::kBuilt:
      case PictureKind::kPlane: break;
      case PictureKind::kJpeg:
        library_read_jpeg(pictures.library, entry.member, pictures.*entry.pixels);
        break;
      case PictureKind::kPcx:
        library_read_pcx(pictures.library, entry.member, pictures.*entry.pixels);
        break;
      case PictureKind::kIndexed:
        library_read_pcx_indexed(pictures.library, entry.member, pictures.*entry.bytes,
                                 pictures.palette);
        break;
    }
  }
}
