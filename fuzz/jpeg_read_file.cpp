// The input is a JPEG file on disk, decoded into a packed buffer that holds 48 x 48 colour
// pixels, so that larger pictures are cut off and smaller ones fit.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzScratchFile file(nullptr, 0, data, size);
  std::vector<std::uint8_t> packed(48 * 48 * 3);
  failure_print(jpeg_read_file(file.path.c_str(), packed));
  return 0;
}
