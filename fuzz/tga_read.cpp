// The input is a TGA file on disk, read into an image of its own.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "image/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzScratchFile file(nullptr, 0, data, size);
  TgaImage image;
  const Failure failure = tga_read(file.path.c_str(), image);
  failure_print(failure);
  if (!failure) {
    // A read that succeeds must have filled planes as large as the picture it claims.
    const std::size_t pixels = static_cast<std::size_t>(image.width) *
                               static_cast<std::size_t>(image.height);
    const std::size_t held = image.bits_per_pixel == 8 ? image.index.size() : image.blue.size();
    if (held < pixels) std::abort();
  }
  return 0;
}
